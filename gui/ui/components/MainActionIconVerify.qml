import QtQuick
import Quorvantis

// Glyph of the main action button for a folder with a baseline: verify.
// White in both schemes; the button's own opacity dims it.
ButtonIconCell {
    objectName: "MainActionIconVerify"

    PlayIcon {
        anchors.fill: parent
        size: 15
        color: Theme.on_accent
    }
}

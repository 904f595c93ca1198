import QtQuick
import Quorvantis

// Glyph of the main action button for a folder without a baseline: create one.
// White in both schemes; the button's own opacity dims it.
ButtonIconCell {
    objectName: "MainActionIconCreate"

    PlusIcon {
        anchors.fill: parent
        size: 15
        color: Theme.on_accent
    }
}

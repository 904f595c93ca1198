import QtQuick
import Quorvantis

// The red note under the Ignore File dialog's path box for a critical file:
// how to undo the ignore.
Rectangle {
    objectName: "IgnoreFileRestoreHint"
    color: Theme.danger_bg
    radius: Theme.radius_box
    StackBox.sizeFrom: row

    StackBox {
        id: row
        anchors.fill: parent
        direction: StackBox.Row
        padding: 10
        spacing: 8

        InfoIcon { size: 15; color: Theme.danger_text }
        DialogParagraph {
            objectName: "hintLabel"
            text: "If the file should be restored later, remove the line from .quorvantisignore."
            wrapWidth: 377
            font.pixelSize: Theme.font_detail
            color: Theme.danger_text
            verticalAlignment: Text.AlignVCenter
            clip: true
        }
    }
}

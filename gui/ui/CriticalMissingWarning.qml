import QtQuick
import Quorvantis

// The red box under the Update Baseline counts: how many of the missing files
// are critical, and some of their paths.
Rectangle {
    id: warning
    objectName: "CriticalMissingWarning"

    required property var root

    function countText(n) {
        return n === 1 ? "1 critical file missing" : n + " critical files missing"
    }

    color: Theme.danger_bg
    radius: 8
    StackBox.sizeFrom: column

    StackBox {
        id: column
        anchors.fill: parent
        padding: 10
        spacing: 4

        StackBox {
            objectName: "warningHeaderRow"
            direction: StackBox.Row
            spacing: 8

            TriangleAlertIcon { size: 15; color: Theme.danger_text }
            DialogText {
                objectName: "countLabel"
                text: warning.countText(warning.root.preview_missing_critical)
                font.pixelSize: 13
                font.weight: Font.Bold
                color: Theme.danger_text
                verticalAlignment: Text.AlignVCenter
            }
        }

        // Paths from the folder: a name too long for a line breaks anywhere
        // rather than running out of the card.
        DialogParagraph {
            objectName: "examplesLabel"
            text: warning.root.preview_critical_examples
            wrapWidth: 400
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.danger_text
            clip: true
        }
    }
}

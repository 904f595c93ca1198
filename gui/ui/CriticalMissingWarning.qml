import QtQuick
import Quorvantis

// The red box under the Update Baseline counts: how many of the missing files
// are critical, and some of their paths.
Rectangle {
    id: warning
    objectName: "CriticalMissingWarning"

    required property int preview_missing_critical
    required property string preview_critical_examples

    function countText(n) {
        return n === 1 ? "1 critical file missing" : n + " critical files missing"
    }

    color: Theme.danger_bg
    radius: Theme.radius_box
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
                text: warning.countText(warning.preview_missing_critical)
                font.pixelSize: Theme.font_body
                font.weight: Font.Bold
                color: Theme.danger_text
                verticalAlignment: Text.AlignVCenter
            }
        }

        // Paths from the folder: a name too long for a line breaks anywhere
        // rather than running out of the card, and paths too long for the
        // lines a card in the smallest window has room for are cut at their end.
        DialogParagraph {
            objectName: "examplesLabel"
            text: warning.preview_critical_examples
            wrapWidth: 400
            wrapMode: Text.Wrap
            maximumLineCount: 8
            elide: Text.ElideRight
            font.pixelSize: Theme.font_detail
            color: Theme.danger_text
            clip: true
        }
    }
}

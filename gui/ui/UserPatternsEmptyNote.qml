import QtQuick
import Quorvantis

// Stands in the Ignore List where the user's patterns would be when the folder
// has none of its own.
Rectangle {
    objectName: "UserPatternsEmptyNote"
    color: Theme.app_background
    radius: Theme.radius_control
    StackBox.sizeFrom: cells
    StackBox.minimumHeight: 38
    StackBox.maximumHeight: 38
    StackBox.preferredHeight: 38

    StackBox {
        id: cells
        anchors.fill: parent
        direction: StackBox.Row
        leftPadding: 10
        topPadding: 3
        bottomPadding: 3
        spacing: 8

        InfoIcon { size: 15; color: Theme.text_subtle }
        DialogText {
            objectName: "noteText"
            text: "No custom patterns. Only the built-in defaults apply."
            font.pixelSize: Theme.font_detail
            color: Theme.text_subtle
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }
}

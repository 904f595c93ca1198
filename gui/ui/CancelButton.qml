import QtQuick
import Quorvantis

// Stops the running create, verify or update; shown while one is busy.
ActionButton {
    id: button
    objectName: "CancelButton"

    required property var root

    label: "Cancel"
    hoverColor: Theme.danger
    onClicked: if (root) root.cancel()

    CloseIcon {
        anchors.fill: parent
        size: 15
        color: button.glyphColor
    }
}

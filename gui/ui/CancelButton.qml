import QtQuick
import Quorvantis

// Stops the running create, verify or update; shown while one is busy.
ActionButton {
    id: button
    objectName: "CancelButton"

    // Asks the running create, verify or update to stop.
    signal cancel()

    label: "Cancel"
    hoverColor: Theme.danger
    onClicked: cancel()

    CloseIcon {
        anchors.fill: parent
        size: 15
        color: button.glyphColor
    }
}

import QtQuick
import Quorvantis

// Re-certifies the folder after a preview; shown while a baseline exists and
// nothing runs.
ActionButton {
    id: button
    objectName: "UpdateBaselineButton"

    required property bool busy
    // Asks for the preview that the Update Baseline dialog shows.
    signal prepare_update_baseline()

    label: "Update Baseline"
    hoverColor: Theme.accent
    enabled: !busy
    onClicked: prepare_update_baseline()

    RefreshIcon {
        anchors.fill: parent
        size: 15
        color: button.glyphColor
    }
}

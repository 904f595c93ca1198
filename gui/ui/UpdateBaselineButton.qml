import QtQuick
import Quorvantis

// Re-certifies the folder after a preview; shown while a baseline exists and
// nothing runs.
ActionButton {
    id: button
    objectName: "UpdateBaselineButton"

    required property var root

    label: "Update Baseline"
    hoverColor: Theme.accent
    // Without its window the button keeps its enabled look and does nothing.
    enabled: !(root && root.busy)
    onClicked: if (root) root.prepare_update_baseline()

    RefreshIcon {
        anchors.fill: parent
        size: 15
        color: button.glyphColor
    }
}

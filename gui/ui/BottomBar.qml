import QtQuick
import Quorvantis

// The bar at the window's foot: Copy Report, Open Folder and Ignore List at
// the left, the status message at the right.
Rectangle {
    id: bottomBar
    objectName: "bottomBar"

    required property int result_kind
    required property string folder_path
    required property int status_kind
    required property string status_text

    signal copy_report()
    signal open_folder()
    signal open_ignore_list()

    readonly property bool open_folder_enabled: folder_path !== ""
    readonly property bool ignore_list_enabled: folder_path !== ""

    color: Theme.app_background
    StackBox.sizeFrom: bottomRow

    StackBox {
        id: bottomRow
        anchors.fill: parent
        direction: StackBox.Row
        leftPadding: Theme.bar_padding
        rightPadding: Theme.bar_padding
        topPadding: 12
        bottomPadding: 12
        spacing: 8

        ActionButton {
            id: copyReportButton
            objectName: "copyReportButton"
            label: "Copy Report"
            enabled: bottomBar.result_kind !== ResultKind.None
            onClicked: bottomBar.copy_report()

            CopyIcon {
                anchors.fill: parent
                size: 15
                color: copyReportButton.glyphColor
            }
        }
        ActionButton {
            id: openFolderButton
            objectName: "openFolderButton"
            label: "Open Folder"
            enabled: bottomBar.open_folder_enabled
            onClicked: bottomBar.open_folder()

            FolderOpenIcon {
                anchors.fill: parent
                size: 15
                color: openFolderButton.glyphColor
            }
        }
        ActionButton {
            id: ignoreListButton
            objectName: "ignoreListButton"
            label: "Ignore List"
            enabled: bottomBar.ignore_list_enabled
            onClicked: bottomBar.open_ignore_list()

            ListIcon {
                anchors.fill: parent
                size: 15
                color: ignoreListButton.glyphColor
            }
        }
        Item { objectName: "bottomBarSpacer" }
        Loader {
            objectName: "StatusMessageSlot"
            sourceComponent: Component {
                StatusMessage {
                    status_kind: bottomBar.status_kind
                    status_text: bottomBar.status_text
                }
            }
            active: bottomBar.status_text !== ""
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The main window. Its properties and signals are the whole interface to the
// controller (see app_window.h); the items only bind to them and raise them.
Window {
    id: root
    objectName: "AppWindow"
    title: "Quorvantis — Fast Offline Game Integrity Verifier"
    minimumWidth: 900
    minimumHeight: 620
    width: 1000
    height: 780

    property string folder_path: ""
    property int findings_filter: 0
    property QtObject finding_rows
    property int association_state: 0
    property string association_text: ""
    property bool auto_association: false
    property int baseline_state: 0
    property string baseline_summary: "Select a game folder to begin"
    property bool builtin_patterns_expanded: false
    property int finding_count: 0
    property int corrupted_count: 0
    property int missing_count: 0
    property int untracked_count: 0
    property string current_file: ""
    property string app_version: ""
    property int preview_added: 0
    property int preview_missing_critical: 0
    property string preview_critical_examples: ""
    property int preview_missing: 0
    property int preview_modified: 0
    property string elapsed_text: "00:00"
    property bool has_baseline: false
    property QtObject builtin_patterns
    property bool ignore_list_open: false
    property bool ignore_dialog_open: false
    property bool ignore_target_critical: false
    property string ignore_target_path: ""
    property int user_pattern_count: 0
    property QtObject user_patterns
    property bool busy: false
    property string main_action_label: "Verify Game"
    property real progress: 0
    property string progress_text: "0 / 0 files"
    property int result_kind: 0
    property string result_title: ""
    property string result_detail: ""
    property bool needs_reverify: false
    property bool settings_open: false
    property string status_text: ""
    property int status_kind: 0
    property string rate_text: ""
    property string update_version: ""
    property bool update_dismissed: false
    property string download_status: ""
    property bool preview_loading: false
    property bool update_dialog_open: false
    property string update_notes: ""

    signal auto_association_toggled(bool checked)
    signal register_this_copy()
    signal remove_association()
    signal browse_folder()
    signal cancel()
    signal check_updates()
    signal copy_report()
    signal filter_changed(int filter)
    signal ignore_finding(string path)
    signal close_ignore_file()
    signal add_ignore_pattern()
    signal remove_pattern(string pattern)
    signal close_ignore_list()
    signal open_ignore_list()
    signal open_ignore_file()
    signal open_folder()
    signal main_action()
    signal reveal_finding(string path)
    signal close_settings()
    signal open_settings()
    signal open_download_page()
    signal prepare_update_baseline()
    signal close_update_baseline()
    signal update_baseline()
    signal update_later()

    // Interim layout: every state shown plainly, every callback reachable.
    component Caption: Label {
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component Action: Button {
        Accessible.role: Accessible.Button
        Accessible.name: text
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        RowLayout {
            Caption { text: root.title; Layout.fillWidth: true; font.bold: true }
            Action { objectName: "versionButton"; text: "v" + root.app_version; onClicked: root.check_updates() }
            Action { objectName: "settingsButton"; text: "Settings"; onClicked: root.open_settings() }
        }
        RowLayout {
            TextField {
                objectName: "folderField"
                Layout.fillWidth: true
                placeholderText: "Click Browse or paste a game folder path..."
                text: root.folder_path
                onTextEdited: root.folder_path = text
                Accessible.role: Accessible.EditableText
                Accessible.name: placeholderText
            }
            Action { objectName: "browseButton"; text: "Browse"; opacity: root.busy ? 0.45 : 1; onClicked: root.browse_folder() }
        }
        Caption { objectName: "baselineSummary"; text: root.baseline_summary }
        RowLayout {
            Action { objectName: "mainActionButton"; text: root.main_action_label; enabled: !root.busy && root.folder_path !== ""; onClicked: root.main_action() }
            Action { objectName: "updateBaselineButton"; text: "Update Baseline"; visible: root.has_baseline && !root.busy; onClicked: root.prepare_update_baseline() }
            Action { objectName: "cancelButton"; text: "Cancel"; visible: root.busy; onClicked: root.cancel() }
        }
        RowLayout {
            visible: root.busy
            Caption { objectName: "progressText"; text: root.progress_text }
            Caption { objectName: "progressPercent"; text: Math.floor(root.progress) + "%" }
            Caption { objectName: "rateText"; text: root.rate_text }
            Caption { objectName: "elapsedText"; text: root.elapsed_text }
            Caption { objectName: "currentFile"; text: root.current_file; Layout.fillWidth: true; elide: Text.ElideMiddle }
        }
        Caption { objectName: "resultTitle"; text: root.result_title; visible: root.result_kind !== 0; font.bold: true }
        Caption { objectName: "resultDetail"; text: root.result_detail; visible: root.result_kind !== 0 && text !== "" }
        RowLayout {
            Repeater {
                model: [["All", root.finding_count], ["Missing", root.missing_count],
                        ["Corrupted", root.corrupted_count], ["Untracked", root.untracked_count]]
                Action {
                    required property var modelData
                    required property int index
                    objectName: "filterTab" + modelData[0]
                    text: modelData[0] + " " + modelData[1]
                    highlighted: root.findings_filter === index
                    onClicked: root.filter_changed(index)
                }
            }
        }
        ListView {
            objectName: "findingsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: root.finding_rows
            delegate: RowLayout {
                required property string path
                required property string kind_label
                required property string detail
                objectName: "findingRow"
                width: ListView.view.width
                Caption { text: kind_label; Layout.preferredWidth: 118 }
                Caption { text: path; Layout.fillWidth: true; elide: Text.ElideMiddle }
                Caption { text: detail }
                Action { objectName: "revealButton"; text: "Reveal"; onClicked: root.reveal_finding(path) }
                Action { objectName: "ignoreButton"; text: "Ignore"; onClicked: root.ignore_finding(path) }
            }
        }
        RowLayout {
            Action { objectName: "copyReportButton"; text: "Copy Report"; onClicked: root.copy_report() }
            Action { objectName: "openFolderButton"; text: "Open Folder"; onClicked: root.open_folder() }
            Action { objectName: "ignoreListButton"; text: "Ignore List"; onClicked: root.open_ignore_list() }
            Item { Layout.fillWidth: true }
            Caption { objectName: "statusLine"; text: root.status_text; visible: root.status_text !== "" }
        }
    }

    // The four dialogs draw over the whole window while their flag holds.
    Loader { objectName: "updateDialogSlot"; anchors.fill: parent; z: 10; active: root.update_dialog_open }
    Loader { objectName: "ignoreDialogSlot"; anchors.fill: parent; z: 10; active: root.ignore_dialog_open }
    Loader { objectName: "settingsDialogSlot"; anchors.fill: parent; z: 10; active: root.settings_open }
    Loader { objectName: "ignoreListDialogSlot"; anchors.fill: parent; z: 10; active: root.ignore_list_open }
}

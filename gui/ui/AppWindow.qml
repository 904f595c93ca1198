import QtQuick
import QtQuick.Controls.Basic
import Quorvantis

// The main window. Its public properties and signals are the whole interface to
// the controller (see app_window.h): the items only bind to them and raise them.
// Every region is a StackBox; a part that exists only under a condition is a
// Loader whose `active` is that condition, and takes no room while it is absent.
Window {
    id: appWindow
    objectName: "AppWindow"
    title: "Quorvantis — Fast Offline Game Integrity Verifier"
    minimumWidth: 900
    minimumHeight: 620
    width: 1000
    height: 780
    color: Theme.background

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
    // Besides the callbacks above: the URL of a local file or folder dropped on the window.
    signal url_dropped(string url)

    // A 1 px line between the window's rows.
    component Separator: Rectangle {
        color: Theme.border
        StackBox.minimumHeight: 1
        StackBox.maximumHeight: 1
        StackBox.preferredHeight: 1
    }

    StackBox {
        id: windowColumn
        objectName: "windowColumn"
        anchors.fill: parent
        direction: StackBox.Column

        HeaderBar {
            app_version: appWindow.app_version
            onCheck_updates: appWindow.check_updates()
            onOpen_settings: appWindow.open_settings()
        }

        Separator { objectName: "headerLine" }

        // Content: the folder card, the progress panel while a run is busy, and the findings card.
        StackBox {
            id: contentArea
            objectName: "contentArea"
            direction: StackBox.Column
            padding: 18
            spacing: 14
            // The progress panel and the findings card share the spare height.
            wholePixels: true
            StackBox.verticalStretch: 1

            FolderCard {
                folder_path: appWindow.folder_path
                busy: appWindow.busy
                baseline_state: appWindow.baseline_state
                baseline_summary: appWindow.baseline_summary
                has_baseline: appWindow.has_baseline
                main_action_label: appWindow.main_action_label
                onFolder_path_edited: path => appWindow.folder_path = path
                onBrowse_folder: appWindow.browse_folder()
                onMain_action: appWindow.main_action()
                onCancel: appWindow.cancel()
                onPrepare_update_baseline: appWindow.prepare_update_baseline()
            }

            Loader {
                objectName: "ProgressPanelSlot"
                sourceComponent: Component {
                    ProgressPanel {
                        progress: appWindow.progress
                        progress_text: appWindow.progress_text
                        rate_text: appWindow.rate_text
                        elapsed_text: appWindow.elapsed_text
                        current_file: appWindow.current_file
                    }
                }
                active: appWindow.busy
                StackBox.verticalStretch: 1
            }

            FindingsCard {
                result_kind: appWindow.result_kind
                result_title: appWindow.result_title
                result_detail: appWindow.result_detail
                needs_reverify: appWindow.needs_reverify
                findings_filter: appWindow.findings_filter
                finding_rows: appWindow.finding_rows
                finding_count: appWindow.finding_count
                missing_count: appWindow.missing_count
                corrupted_count: appWindow.corrupted_count
                untracked_count: appWindow.untracked_count
                onFilter_changed: filter => appWindow.filter_changed(filter)
                onReveal_finding: path => appWindow.reveal_finding(path)
                onIgnore_finding: path => appWindow.ignore_finding(path)
            }
        }

        Separator { objectName: "bannerTopLine" }

        Loader {
            objectName: "UpdateBannerSlot"
            sourceComponent: Component {
                UpdateBanner {
                    update_version: appWindow.update_version
                    update_notes: appWindow.update_notes
                    download_status: appWindow.download_status
                    onUpdate_later: appWindow.update_later()
                    onOpen_download_page: appWindow.open_download_page()
                }
            }
            active: appWindow.update_version !== "" && !appWindow.update_dismissed
        }

        Separator { objectName: "bannerBottomLine" }

        BottomBar {
            result_kind: appWindow.result_kind
            folder_path: appWindow.folder_path
            status_kind: appWindow.status_kind
            status_text: appWindow.status_text
            onCopy_report: appWindow.copy_report()
            onOpen_folder: appWindow.open_folder()
            onOpen_ignore_list: appWindow.open_ignore_list()
        }
    }

    // The four dialogs lie over the whole window while their flag holds; being
    // last, they are drawn above everything else. While one is open the keyboard
    // is the dialog's alone: the layer takes the focus from the covered window,
    // pulls it back whenever it strays there (Tab from the dialog's last control),
    // and swallows every key the dialog leaves alone. When the last dialog closes,
    // the focus goes back to where it was.
    FocusScope {
        id: dialogLayer
        objectName: "dialogLayer"
        anchors.fill: parent

        readonly property bool open: appWindow.update_dialog_open || appWindow.ignore_dialog_open
                                     || appWindow.settings_open || appWindow.ignore_list_open
        property Item focusBefore: null

        function holds(item) {
            for (let it = item; it; it = it.parent) {
                if (it === dialogLayer) return true
            }
            return false
        }
        // Moves the focus to the next (or previous) focusable control inside the layer, if there is one.
        function focusNextInside(forward) {
            const start = appWindow.activeFocusItem
            if (!start) return
            const first = start.nextItemInFocusChain(forward)
            for (let next = first; next && next !== start;) {
                if (holds(next) && next !== dialogLayer) {
                    next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                    return
                }
                next = next.nextItemInFocusChain(forward)
                if (next === first) return
            }
        }

        onOpenChanged: {
            if (open) {
                if (!holds(appWindow.activeFocusItem)) focusBefore = appWindow.activeFocusItem
                forceActiveFocus()
            } else {
                const back = focusBefore
                focusBefore = null
                focus = false
                if (back) back.forceActiveFocus()
            }
        }
        Connections {
            target: appWindow
            // Only keyboard navigation moves the focus while the scrim takes the pointer:
            // the control that had it gets it back as from Tab, focus frame included.
            function onActiveFocusItemChanged() {
                if (dialogLayer.open && !dialogLayer.holds(appWindow.activeFocusItem))
                    dialogLayer.forceActiveFocus(Qt.TabFocusReason)
            }
        }

        Keys.onPressed: (event) => {
            if (!open) return
            if (event.key === Qt.Key_Backtab || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier)))
                focusNextInside(false)
            else if (event.key === Qt.Key_Tab)
                focusNextInside(true)
            event.accepted = true
        }

        Loader {
            objectName: "UpdateBaselineDialogSlot"
            anchors.fill: parent
            sourceComponent: Component {
                UpdateBaselineDialog {
                    preview_loading: appWindow.preview_loading
                    preview_added: appWindow.preview_added
                    preview_modified: appWindow.preview_modified
                    preview_missing: appWindow.preview_missing
                    preview_missing_critical: appWindow.preview_missing_critical
                    preview_critical_examples: appWindow.preview_critical_examples
                    onClose_update_baseline: appWindow.close_update_baseline()
                    onUpdate_baseline: appWindow.update_baseline()
                }
            }
            active: appWindow.update_dialog_open
        }
        Loader {
            objectName: "IgnoreFileDialogSlot"
            anchors.fill: parent
            sourceComponent: Component {
                IgnoreFileDialog {
                    ignore_target_path: appWindow.ignore_target_path
                    ignore_target_critical: appWindow.ignore_target_critical
                    onClose_ignore_file: appWindow.close_ignore_file()
                    onAdd_ignore_pattern: appWindow.add_ignore_pattern()
                }
            }
            active: appWindow.ignore_dialog_open
        }
        Loader {
            objectName: "SettingsDialogSlot"
            anchors.fill: parent
            sourceComponent: Component {
                SettingsDialog {
                    association_state: appWindow.association_state
                    association_text: appWindow.association_text
                    auto_association: appWindow.auto_association
                    onClose_settings: appWindow.close_settings()
                    onRegister_this_copy: appWindow.register_this_copy()
                    onRemove_association: appWindow.remove_association()
                    onAuto_association_toggled: checked => appWindow.auto_association_toggled(checked)
                }
            }
            active: appWindow.settings_open
        }
        Loader {
            objectName: "IgnoreListDialogSlot"
            anchors.fill: parent
            sourceComponent: Component {
                IgnoreListDialog {
                    user_patterns: appWindow.user_patterns
                    user_pattern_count: appWindow.user_pattern_count
                    builtin_patterns: appWindow.builtin_patterns
                    builtin_patterns_expanded: appWindow.builtin_patterns_expanded
                    onOpen_ignore_file: appWindow.open_ignore_file()
                    onClose_ignore_list: appWindow.close_ignore_list()
                    onRemove_pattern: pattern => appWindow.remove_pattern(pattern)
                    onBuiltin_patterns_expanded_requested: expanded => appWindow.builtin_patterns_expanded = expanded
                }
            }
            active: appWindow.ignore_list_open
        }
    }

    // A drag is taken only when it carries a local file or folder; the first
    // one is handed on when it is dropped.
    DropArea {
        objectName: "dropArea"
        anchors.fill: parent
        function firstLocal(urls) {
            for (let i = 0; i < urls.length; ++i) {
                const text = urls[i].toString()
                if (text.startsWith("file:")) return text
            }
            return ""
        }
        onEntered: (drag) => { drag.accepted = firstLocal(drag.urls) !== "" }
        onDropped: (drop) => {
            const url = firstLocal(drop.urls)
            if (url === "") return
            drop.acceptProposedAction()
            appWindow.url_dropped(url)
        }
    }
}

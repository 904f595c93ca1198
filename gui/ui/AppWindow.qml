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

    // What the window's own items compute from the properties.
    readonly property color baseline_color: baseline_state === BaselineState.Certified ? Theme.success_text
                                          : baseline_state === BaselineState.NotFound ? Theme.warning_text
                                          : baseline_state === BaselineState.SaveFailed ? Theme.danger_text
                                          : Theme.text_muted
    readonly property bool main_action_enabled: !busy && folder_path !== ""
    readonly property bool open_folder_enabled: folder_path !== ""
    readonly property bool ignore_list_enabled: folder_path !== ""
    readonly property bool has_finding_rows: finding_rows !== null && finding_rows.count > 0

    // A small caption over a section ("GAME FOLDER", "FINDINGS").
    component SectionCaption: Text {
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: 600
        font.letterSpacing: 0.6
        color: Theme.caption_text
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // A findings filter tab: label and count badge. A click only asks for the
    // filter; the selection follows `findings_filter`.
    component FilterTab: Rectangle {
        id: tab

        property string label: ""
        property int count: 0
        property bool selected: false
        signal clicked()

        radius: 6
        color: selected ? Theme.accent_subtle : tabTouch.containsMouse ? Theme.control : "transparent"
        StackBox.preferredWidth: 0
        StackBox.minimumHeight: 30
        StackBox.maximumHeight: 30

        Text {
            objectName: "tabLabel"
            x: 10
            y: (tab.height - 18) / 2
            width: tab.width - 34
            height: 18
            text: tab.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: tab.selected ? 600 : 400
            color: tab.selected ? Theme.accent : Theme.text_muted
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Rectangle {
            objectName: "tabBadge"
            x: tab.width - 24
            y: (tab.height - 17) / 2
            width: 17
            height: 17
            radius: 9
            color: tab.selected ? Theme.accent : tab.count <= 0 ? Theme.control : Theme.border

            Text {
                objectName: "tabCount"
                width: 17
                height: 17
                text: String(tab.count)
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: 600
                color: tab.selected ? Theme.on_accent : Theme.text_muted
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        MouseArea {
            id: tabTouch
            objectName: "tabTouch"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: tab.clicked()
        }
    }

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

        // Header: logo, name, subtitle, then the version link and the settings button at the right.
        Rectangle {
            objectName: "headerBar"
            color: Theme.app_background
            StackBox.sizeFrom: headerRow

            StackBox {
                id: headerRow
                anchors.fill: parent
                direction: StackBox.Row
                leftPadding: 20
                rightPadding: 20
                topPadding: 16
                bottomPadding: 16
                spacing: 10

                Item {
                    objectName: "headerLogo"
                    StackBox.minimumWidth: 22
                    StackBox.maximumWidth: 22
                    StackBox.minimumHeight: 22
                    StackBox.maximumHeight: 22

                    LogoMark {
                        anchors.fill: parent
                        color: Theme.accent
                    }
                }
                Text {
                    objectName: "headerTitle"
                    text: "Quorvantis"
                    textFormat: Text.PlainText
                    font.pixelSize: 17
                    font.weight: 700
                    color: Theme.text_primary
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "headerSubtitle"
                    text: "Fast Offline Game Integrity Verifier"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: 400
                    color: Theme.text_subtle
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Item { objectName: "headerSpacer" }
                MouseArea {
                    id: versionLink
                    objectName: "versionButton"
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    StackBox.minimumWidth: 52
                    StackBox.maximumWidth: 52
                    StackBox.minimumHeight: 30
                    StackBox.maximumHeight: 30
                    onClicked: appWindow.check_updates()

                    Text {
                        objectName: "versionText"
                        // Its natural size, centred in the link.
                        width: Math.ceil(implicitWidth)
                        height: Math.ceil(implicitHeight)
                        x: (versionLink.width - width) / 2
                        y: (versionLink.height - height) / 2
                        text: "v" + appWindow.app_version
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: 400
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: versionLink.containsMouse ? Theme.accent : Theme.text_subtle
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                MouseArea {
                    id: settingsButton
                    objectName: "settingsButton"
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    StackBox.minimumWidth: 30
                    StackBox.maximumWidth: 30
                    StackBox.minimumHeight: 30
                    StackBox.maximumHeight: 30
                    onClicked: appWindow.open_settings()

                    SettingsIcon {
                        objectName: "settingsGear"
                        anchors.fill: parent
                        size: 16
                        color: settingsButton.containsMouse ? Theme.accent : Theme.text_subtle
                    }
                }
            }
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

            Rectangle {
                objectName: "folderCard"
                color: Theme.surface
                border.width: 1
                border.color: Theme.border
                radius: 10
                StackBox.sizeFrom: folderColumn

                StackBox {
                    id: folderColumn
                    anchors.fill: parent
                    direction: StackBox.Column
                    padding: 16
                    spacing: 10

                    SectionCaption {
                        objectName: "folderCaption"
                        text: "GAME FOLDER"
                    }

                    StackBox {
                        objectName: "folderRow"
                        direction: StackBox.Row
                        spacing: 8

                        TextField {
                            id: folderField
                            objectName: "folderField"
                            placeholderText: "Click Browse or paste a game folder path..."
                            // The field's text is the folder path itself: the controller's writes
                            // show here, and every edit is written back at once.
                            text: appWindow.folder_path
                            onTextChanged: if (text !== appWindow.folder_path) appWindow.folder_path = text
                            enabled: !appWindow.busy
                            implicitHeight: 32
                            rightPadding: clearButtonSlot.item ? 30 : 6
                            StackBox.minimumWidth: 160
                            StackBox.preferredWidth: 160
                            StackBox.minimumHeight: 32
                            Accessible.role: Accessible.EditableText
                            Accessible.description: placeholderText

                            // The standard field follows the colour scheme: the style's own
                            // colours are light-only, so the dark scheme supplies them. The
                            // target is the field itself: a binding on its palette object
                            // would be re-evaluated by its own writes.
                            Binding { target: folderField; property: "palette.base"; value: Theme.control; when: Theme.dark; restoreMode: Binding.RestoreBindingOrValue }
                            Binding { target: folderField; property: "palette.text"; value: Theme.text_primary; when: Theme.dark; restoreMode: Binding.RestoreBindingOrValue }
                            Binding { target: folderField; property: "palette.placeholderText"; value: Theme.text_subtle; when: Theme.dark; restoreMode: Binding.RestoreBindingOrValue }
                            Binding { target: folderField; property: "palette.mid"; value: Theme.border; when: Theme.dark; restoreMode: Binding.RestoreBindingOrValue }
                            Binding { target: folderField; property: "palette.highlight"; value: Theme.accent; when: Theme.dark; restoreMode: Binding.RestoreBindingOrValue }

                            Keys.onPressed: (event) => {
                                if (event.key === Qt.Key_Menu) {
                                    fieldMenu.popup(folderField.cursorRectangle.x, folderField.cursorRectangle.bottom)
                                    event.accepted = true
                                }
                            }

                            // Right click opens the field's editing menu; other buttons go to the field.
                            MouseArea {
                                anchors.fill: parent
                                acceptedButtons: Qt.RightButton
                                cursorShape: Qt.IBeamCursor
                                onClicked: (mouse) => fieldMenu.popup(mouse.x, mouse.y)
                            }

                            // Clears the field while it has text and the keyboard focus.
                            Loader {
                                id: clearButtonSlot
                                objectName: "folderFieldClearSlot"
                                active: folderField.text !== "" && folderField.enabled && !folderField.readOnly
                                        && folderField.activeFocus
                                anchors.right: parent.right
                                anchors.rightMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                width: 24
                                height: 24
                                sourceComponent: Component {
                                    MouseArea {
                                        objectName: "folderFieldClearButton"
                                        cursorShape: Qt.ArrowCursor
                                        onClicked: folderField.clear()

                                        CloseIcon {
                                            anchors.fill: parent
                                            size: 12
                                            color: Theme.text_muted
                                            Accessible.role: Accessible.Graphic
                                        }
                                    }
                                }
                            }

                            Menu {
                                id: fieldMenu
                                objectName: "folderFieldMenu"
                                MenuItem {
                                    text: "Cut"
                                    enabled: folderField.selectedText !== ""
                                    onTriggered: folderField.cut()
                                }
                                MenuItem {
                                    text: "Copy"
                                    enabled: folderField.selectedText !== ""
                                    onTriggered: folderField.copy()
                                }
                                MenuItem {
                                    text: "Paste"
                                    enabled: folderField.canPaste
                                    onTriggered: folderField.paste()
                                }
                                MenuItem {
                                    text: "Select All"
                                    enabled: folderField.text !== ""
                                    onTriggered: folderField.selectAll()
                                }
                            }
                        }

                        ActionButton {
                            id: browseButton
                            objectName: "browseButton"
                            label: "Browse"
                            enabled: !appWindow.busy
                            onClicked: appWindow.browse_folder()

                            FolderSearchIcon {
                                anchors.fill: parent
                                size: 15
                                color: browseButton.glyphColor
                            }
                        }
                    }

                    StackBox {
                        objectName: "summaryRow"
                        direction: StackBox.Row
                        topPadding: 2
                        spacing: 8

                        Loader {
                            objectName: "BaselineStateIconCertifiedSlot"
                            active: appWindow.baseline_state === BaselineState.Certified
                            sourceComponent: Component { BaselineStateIconCertified {} }
                        }
                        Loader {
                            objectName: "BaselineStateIconNotFoundSlot"
                            active: appWindow.baseline_state === BaselineState.NotFound
                            sourceComponent: Component { BaselineStateIconNotFound {} }
                        }
                        Loader {
                            objectName: "BaselineStateIconSaveFailedSlot"
                            active: appWindow.baseline_state === BaselineState.SaveFailed
                            sourceComponent: Component { BaselineStateIconSaveFailed {} }
                        }
                        Loader {
                            objectName: "BaselineStateIconNoFolderSlot"
                            active: appWindow.baseline_state === BaselineState.NoFolder
                            sourceComponent: Component { BaselineStateIconNoFolder {} }
                        }
                        Text {
                            objectName: "baselineSummary"
                            text: appWindow.baseline_summary
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.weight: 400
                            color: appWindow.baseline_color
                            verticalAlignment: Text.AlignVCenter
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }

                    StackBox {
                        objectName: "actionRow"
                        direction: StackBox.Row
                        topPadding: 4
                        spacing: 8

                        Item {
                            id: mainAction
                            objectName: "mainActionButton"
                            opacity: appWindow.main_action_enabled ? 1 : 0.45
                            implicitHeight: 32
                            StackBox.sizeFrom: mainActionContent
                            StackBox.maximumWidth: 220
                            StackBox.horizontalStretch: 0
                            StackBox.minimumHeight: 32
                            StackBox.maximumHeight: 32

                            Rectangle {
                                objectName: "mainActionBody"
                                anchors.fill: parent
                                radius: 6
                                border.width: 0
                                color: appWindow.main_action_enabled ? Theme.accent : Theme.surface

                                StackBox {
                                    id: mainActionContent
                                    anchors.fill: parent
                                    direction: StackBox.Row
                                    leftPadding: 11
                                    rightPadding: 11
                                    spacing: 6

                                    Loader {
                                        objectName: "MainActionIconVerifySlot"
                                        active: appWindow.has_baseline
                                        sourceComponent: Component { MainActionIconVerify {} }
                                    }
                                    Loader {
                                        objectName: "MainActionIconCreateSlot"
                                        active: !appWindow.has_baseline
                                        sourceComponent: Component { MainActionIconCreate {} }
                                    }
                                    Text {
                                        objectName: "mainActionLabel"
                                        text: appWindow.main_action_label
                                        textFormat: Text.PlainText
                                        font.pixelSize: 13
                                        font.weight: 600
                                        color: appWindow.main_action_enabled ? Theme.on_accent : Theme.disabled_label
                                        verticalAlignment: Text.AlignVCenter
                                        elide: Text.ElideRight
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                    }
                                }

                                MouseArea {
                                    objectName: "mainActionTouch"
                                    anchors.fill: parent
                                    enabled: appWindow.main_action_enabled
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: appWindow.main_action()
                                }
                            }
                        }
                        Loader {
                            objectName: "UpdateBaselineButtonSlot"
                            active: appWindow.has_baseline && !appWindow.busy
                            sourceComponent: Component { UpdateBaselineButton { root: appWindow } }
                        }
                        Loader {
                            objectName: "CancelButtonSlot"
                            active: appWindow.busy
                            sourceComponent: Component { CancelButton { root: appWindow } }
                        }
                        Item { objectName: "actionRowSpacer" }
                    }
                }
            }

            Loader {
                objectName: "ProgressPanelSlot"
                sourceComponent: Component { ProgressPanel { root: appWindow } }
                active: appWindow.busy
                StackBox.verticalStretch: 1
            }

            Rectangle {
                objectName: "findingsCard"
                color: Theme.surface
                border.width: 1
                border.color: Theme.border
                radius: 10
                StackBox.sizeFrom: findingsColumn
                StackBox.verticalStretch: 1

                StackBox {
                    id: findingsColumn
                    anchors.fill: parent
                    direction: StackBox.Column
                    padding: 16
                    spacing: 12

                    Loader {
                        objectName: "ResultBannerSlot"
                        sourceComponent: Component { ResultBanner { root: appWindow } }
                        active: appWindow.result_kind !== ResultKind.None
                    }

                    StackBox {
                        objectName: "findingsToolbar"
                        direction: StackBox.Row
                        spacing: 8

                        SectionCaption {
                            objectName: "findingsCaption"
                            text: "FINDINGS"
                        }
                        Item { objectName: "findingsToolbarSpacer" }
                        FilterTab {
                            objectName: "filterTabAll"
                            label: "All"
                            count: appWindow.finding_count
                            selected: appWindow.findings_filter === FindingsFilter.All
                            onClicked: appWindow.filter_changed(FindingsFilter.All)
                        }
                        FilterTab {
                            objectName: "filterTabMissing"
                            label: "Missing"
                            count: appWindow.missing_count
                            selected: appWindow.findings_filter === FindingsFilter.Missing
                            onClicked: appWindow.filter_changed(FindingsFilter.Missing)
                        }
                        FilterTab {
                            objectName: "filterTabCorrupted"
                            label: "Corrupted"
                            count: appWindow.corrupted_count
                            selected: appWindow.findings_filter === FindingsFilter.Corrupted
                            onClicked: appWindow.filter_changed(FindingsFilter.Corrupted)
                        }
                        FilterTab {
                            objectName: "filterTabUntracked"
                            label: "Untracked"
                            count: appWindow.untracked_count
                            selected: appWindow.findings_filter === FindingsFilter.Untracked
                            onClicked: appWindow.filter_changed(FindingsFilter.Untracked)
                        }
                    }

                    Loader {
                        objectName: "FindingsHeaderSlot"
                        sourceComponent: Component { FindingsHeader { root: appWindow } }
                        active: appWindow.has_finding_rows
                        StackBox.minimumHeight: 30
                        StackBox.maximumHeight: 30
                    }
                    Loader {
                        objectName: "FindingsTableSlot"
                        sourceComponent: Component { FindingsTable { root: appWindow } }
                        active: appWindow.has_finding_rows
                        StackBox.verticalStretch: 1
                    }
                    Loader {
                        objectName: "FindingsEmptyStateSlot"
                        sourceComponent: Component { FindingsEmptyState { root: appWindow } }
                        active: !appWindow.has_finding_rows
                        StackBox.verticalStretch: 1
                    }
                }
            }
        }

        Separator { objectName: "bannerTopLine" }

        Loader {
            objectName: "UpdateBannerSlot"
            sourceComponent: Component { UpdateBanner { root: appWindow } }
            active: appWindow.update_version !== "" && !appWindow.update_dismissed
        }

        Separator { objectName: "bannerBottomLine" }

        // Bottom bar: three buttons at the left, the status message at the right.
        Rectangle {
            objectName: "bottomBar"
            color: Theme.app_background
            StackBox.sizeFrom: bottomRow

            StackBox {
                id: bottomRow
                anchors.fill: parent
                direction: StackBox.Row
                leftPadding: 20
                rightPadding: 20
                topPadding: 12
                bottomPadding: 12
                spacing: 8

                ActionButton {
                    id: copyReportButton
                    objectName: "copyReportButton"
                    label: "Copy Report"
                    enabled: appWindow.result_kind !== ResultKind.None
                    onClicked: appWindow.copy_report()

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
                    enabled: appWindow.open_folder_enabled
                    onClicked: appWindow.open_folder()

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
                    enabled: appWindow.ignore_list_enabled
                    onClicked: appWindow.open_ignore_list()

                    ListIcon {
                        anchors.fill: parent
                        size: 15
                        color: ignoreListButton.glyphColor
                    }
                }
                Item { objectName: "bottomBarSpacer" }
                Loader {
                    objectName: "StatusMessageSlot"
                    sourceComponent: Component { StatusMessage { root: appWindow } }
                    active: appWindow.status_text !== ""
                }
            }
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
            sourceComponent: Component { UpdateBaselineDialog { root: appWindow } }
            active: appWindow.update_dialog_open
        }
        Loader {
            objectName: "IgnoreFileDialogSlot"
            anchors.fill: parent
            sourceComponent: Component { IgnoreFileDialog { root: appWindow } }
            active: appWindow.ignore_dialog_open
        }
        Loader {
            objectName: "SettingsDialogSlot"
            anchors.fill: parent
            sourceComponent: Component { SettingsDialog { root: appWindow } }
            active: appWindow.settings_open
        }
        Loader {
            objectName: "IgnoreListDialogSlot"
            anchors.fill: parent
            sourceComponent: Component { IgnoreListDialog { root: appWindow } }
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

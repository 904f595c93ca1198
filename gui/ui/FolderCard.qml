import QtQuick
import QtQuick.Controls.Basic
import Quorvantis

// The game folder card: the path field with Browse, the baseline's state, and
// the main action with Update Baseline or Cancel. An edit of the field is
// raised at once; the field shows `folder_path`, whoever wrote it.
Rectangle {
    id: folderCard
    objectName: "folderCard"

    required property string folder_path
    required property bool busy
    required property int baseline_state
    required property string baseline_summary
    required property bool has_baseline
    required property string main_action_label

    signal folder_path_edited(string path)
    signal browse_folder()
    signal main_action()
    signal cancel()
    signal prepare_update_baseline()

    readonly property color baseline_color: baseline_state === BaselineState.Certified ? Theme.success_text
                                          : baseline_state === BaselineState.NotFound ? Theme.warning_text
                                          : baseline_state === BaselineState.SaveFailed ? Theme.danger_text
                                          : Theme.text_muted
    readonly property bool main_action_enabled: !busy && folder_path !== ""

    color: Theme.surface
    border.width: 1
    border.color: Theme.border
    radius: Theme.radius_card
    StackBox.sizeFrom: folderColumn

    StackBox {
        id: folderColumn
        anchors.fill: parent
        direction: StackBox.Column
        padding: Theme.card_padding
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
                text: folderCard.folder_path
                onTextChanged: if (text !== folderCard.folder_path) folderCard.folder_path_edited(text)
                enabled: !folderCard.busy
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
                enabled: !folderCard.busy
                onClicked: folderCard.browse_folder()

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
                active: folderCard.baseline_state === BaselineState.Certified
                sourceComponent: Component { BaselineStateIconCertified {} }
            }
            Loader {
                objectName: "BaselineStateIconNotFoundSlot"
                active: folderCard.baseline_state === BaselineState.NotFound
                sourceComponent: Component { BaselineStateIconNotFound {} }
            }
            Loader {
                objectName: "BaselineStateIconSaveFailedSlot"
                active: folderCard.baseline_state === BaselineState.SaveFailed
                sourceComponent: Component { BaselineStateIconSaveFailed {} }
            }
            Loader {
                objectName: "BaselineStateIconNoFolderSlot"
                active: folderCard.baseline_state === BaselineState.NoFolder
                sourceComponent: Component { BaselineStateIconNoFolder {} }
            }
            Text {
                objectName: "baselineSummary"
                text: folderCard.baseline_summary
                textFormat: Text.PlainText
                font.pixelSize: Theme.font_body
                font.weight: 400
                color: folderCard.baseline_color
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
                opacity: folderCard.main_action_enabled ? 1 : 0.45
                implicitHeight: 32
                StackBox.sizeFrom: mainActionContent
                StackBox.maximumWidth: 220
                StackBox.horizontalStretch: 0
                StackBox.minimumHeight: 32
                StackBox.maximumHeight: 32

                Rectangle {
                    objectName: "mainActionBody"
                    anchors.fill: parent
                    radius: Theme.radius_control
                    border.width: 0
                    color: folderCard.main_action_enabled ? Theme.accent : Theme.surface

                    StackBox {
                        id: mainActionContent
                        anchors.fill: parent
                        direction: StackBox.Row
                        leftPadding: Theme.button_padding
                        rightPadding: Theme.button_padding
                        spacing: 6

                        Loader {
                            objectName: "MainActionIconVerifySlot"
                            active: folderCard.has_baseline
                            sourceComponent: Component { MainActionIconVerify {} }
                        }
                        Loader {
                            objectName: "MainActionIconCreateSlot"
                            active: !folderCard.has_baseline
                            sourceComponent: Component { MainActionIconCreate {} }
                        }
                        Text {
                            objectName: "mainActionLabel"
                            text: folderCard.main_action_label
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.font_body
                            font.weight: 600
                            color: folderCard.main_action_enabled ? Theme.on_accent : Theme.disabled_label
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }

                    MouseArea {
                        objectName: "mainActionTouch"
                        anchors.fill: parent
                        enabled: folderCard.main_action_enabled
                        cursorShape: Qt.PointingHandCursor
                        onClicked: folderCard.main_action()
                    }
                }
            }
            Loader {
                objectName: "UpdateBaselineButtonSlot"
                active: folderCard.has_baseline && !folderCard.busy
                sourceComponent: Component {
                    UpdateBaselineButton {
                        busy: folderCard.busy
                        onPrepare_update_baseline: folderCard.prepare_update_baseline()
                    }
                }
            }
            Loader {
                objectName: "CancelButtonSlot"
                active: folderCard.busy
                sourceComponent: Component { CancelButton { onCancel: folderCard.cancel() } }
            }
            Item { objectName: "actionRowSpacer" }
        }
    }
}

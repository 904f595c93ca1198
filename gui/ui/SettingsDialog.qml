import QtQuick
import QtQuick.Controls.Basic
import Quorvantis

// The .qvantis file-type association: whether double-clicking a baseline opens
// this copy, register or remove it, and the automatic refresh at launch. The
// dialog only shows state and raises callbacks; it stays open after each.
DialogFrame {
    id: dialog
    objectName: "SettingsDialog"

    // 1 registered to this copy, 2 to another copy; anything else reads as not registered.
    required property int association_state
    required property string association_text
    required property bool auto_association

    signal close_settings()
    signal register_this_copy()
    signal remove_association()
    signal auto_association_toggled(bool checked)

    readonly property int associationState: association_state

    cardWidth: 520
    cardHeight: 390
    onBackdropClicked: close_settings()

    component Section: Rectangle {
        default property alias cells: column.data
        color: Theme.app_background
        radius: Theme.radius_box
        StackBox.sizeFrom: column

        StackBox {
            id: column
            anchors.fill: parent
            padding: 14
            spacing: 8
        }
    }
    component SectionLabel: DialogText {
        font.pixelSize: Theme.font_title
        font.weight: Font.DemiBold
        color: Theme.text_primary
    }

    DialogHeader {
        title: "Settings"
        InfoIcon { anchors.fill: parent; size: 18; color: Theme.accent }
    }

    Section {
        objectName: "associationSection"

        SectionLabel { objectName: "associationLabel"; text: "Open .qvantis files with Quorvantis" }
        // Names a program path: a name too long for a line breaks anywhere
        // rather than running out of the card, and a path too long for the
        // lines a card in the smallest window has room for is cut at their end.
        DialogParagraph {
            objectName: "associationText"
            text: dialog.association_text
            wrapWidth: 452
            wrapMode: Text.Wrap
            maximumLineCount: 8
            elide: Text.ElideRight
            font.pixelSize: Theme.font_detail
            color: dialog.associationState === 1 ? Theme.success_text
                 : dialog.associationState === 2 ? Theme.warning_text : Theme.text_muted
        }
        StackBox {
            objectName: "associationButtons"
            direction: StackBox.Row
            spacing: 8
            StackBox.minimumHeight: 32
            StackBox.maximumHeight: 32
            StackBox.preferredHeight: 32

            DialogButton {
                objectName: "registerButton"
                text: "Register this copy"
                variant: "primary"
                hoverFill: Theme.accent_hover
                enabled: dialog.associationState !== 1
                onClicked: dialog.register_this_copy()
            }
            DialogButton {
                objectName: "removeAssociationButton"
                text: "Remove association"
                variant: "danger"
                restFill: Theme.danger
                labelWeight: Font.Normal
                enabled: dialog.associationState === 1 || dialog.associationState === 2
                onClicked: dialog.remove_association()
            }
            Item { objectName: "associationButtonsSpacer" }
        }
    }

    Section {
        objectName: "autoUpdateSection"

        SectionLabel { objectName: "autoUpdateLabel"; text: "Keep the association current" }
        DialogParagraph {
            objectName: "autoUpdateExplanation"
            text: "If enabled, Quorvantis re-registers this copy at launch when its path changes. This does not make it the Windows default app."
            wrapWidth: 452
            font.pixelSize: Theme.font_detail
            color: Theme.text_muted
        }
        StackBox {
            id: checkRow
            objectName: "checkRow"
            readonly property real rowHeight: Math.max(18, Math.ceil(checkLabel.implicitHeight))
            direction: StackBox.Row
            spacing: 8
            StackBox.minimumHeight: rowHeight
            StackBox.maximumHeight: rowHeight
            StackBox.preferredHeight: rowHeight

            // The standard check box with an 18 x 18 box and no text of its
            // own. It shows auto_association when the dialog opens; a toggle
            // leaves it showing the state the user asked for until the dialog
            // closes, whatever the controller then does.
            CheckBox {
                id: check
                objectName: "autoAssociationCheck"
                padding: 0
                spacing: 0
                // The box in the window's colours (the style's own are light-only),
                // its tick well inside the border, and a focus ring around it while
                // the keyboard focus is here.
                indicator: Rectangle {
                    objectName: "checkIndicator"
                    x: 0
                    y: Math.round((check.height - height) / 2)
                    width: 18
                    height: 18
                    radius: 4
                    color: check.checked ? Theme.accent : Theme.surface
                    border.width: 1
                    border.color: check.checked ? Theme.accent : Theme.text_subtle

                    CheckIcon {
                        objectName: "checkTick"
                        anchors.fill: parent
                        size: 12
                        color: Theme.on_accent
                        visible: check.checked
                    }
                    Loader {
                        objectName: "checkFocusFrameSlot"
                        x: -3
                        y: -3
                        width: 24
                        height: 24
                        active: check.visualFocus && check.enabled
                        sourceComponent: Rectangle {
                            objectName: "checkFocusFrame"
                            color: "transparent"
                            radius: Theme.radius_control
                            border.width: 2
                            border.color: Theme.accent
                        }
                    }
                }
                StackBox.minimumWidth: 18
                StackBox.maximumWidth: 18
                StackBox.preferredWidth: 18
                StackBox.minimumHeight: 18
                StackBox.preferredHeight: 18
                checked: dialog.auto_association
                onToggled: {
                    checked = checked
                    dialog.auto_association_toggled(checked)
                }
                // Space toggles through the control itself; Return and an
                // assistive tool's action toggle exactly like a click.
                function toggleAsClicked() {
                    toggle()
                    toggled()
                }
                Keys.onReturnPressed: toggleAsClicked()
                Keys.onEnterPressed: toggleAsClicked()
                Accessible.onToggleAction: toggleAsClicked()
                Accessible.onPressAction: toggleAsClicked()
            }
            DialogText {
                id: checkLabel
                objectName: "checkLabel"
                text: "Update the association automatically"
                font.pixelSize: Theme.font_body
                color: Theme.text_primary
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    DialogFooter {
        spacing: 0
        DialogButton {
            objectName: "closeButton"
            text: "Close"
            variant: "primary"
            hoverFill: Theme.accent_hover
            onClicked: dialog.close_settings()
        }
    }
}

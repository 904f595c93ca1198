import QtQuick
import Quorvantis

// Confirms that a finding's path goes into the folder's ignore file, in a
// stronger red form when the path names a critical file.
DialogFrame {
    id: dialog
    objectName: "IgnoreFileDialog"

    required property string ignore_target_path
    required property bool ignore_target_critical
    readonly property bool critical: ignore_target_critical

    signal close_ignore_file()
    signal add_ignore_pattern()

    cardWidth: 460
    cardHeight: 270
    onBackdropClicked: close_ignore_file()

    DialogHeader {
        title: dialog.critical ? "Ignore Critical Binary?" : "Ignore File"
        titleColor: dialog.critical ? Theme.danger_text : Theme.text_primary
        Loader {
            objectName: "warningIconSlot"
            anchors.fill: parent
            active: dialog.critical
            sourceComponent: IgnoreFileWarningIcon {}
        }
        Loader {
            objectName: "plainIconSlot"
            anchors.fill: parent
            active: !dialog.critical
            sourceComponent: IgnoreFileIcon {}
        }
    }

    Rectangle {
        objectName: "pathBox"
        color: Theme.app_background
        radius: Theme.radius_box
        StackBox.sizeFrom: pathColumn

        StackBox {
            id: pathColumn
            anchors.fill: parent
            padding: 10
            spacing: 6

            // A path from the folder: a name too long for a line breaks
            // anywhere rather than running out of the card, and a path too
            // long for the lines a card in the smallest window has room for is
            // cut at their end.
            DialogParagraph {
                objectName: "pathLine"
                text: dialog.ignore_target_path
                wrapWidth: 400
                wrapMode: Text.Wrap
                maximumLineCount: 8
                elide: Text.ElideRight
                font.pixelSize: Theme.font_body
                font.weight: Font.DemiBold
                color: Theme.text_primary
            }
            DialogParagraph {
                objectName: "message"
                text: dialog.critical
                      ? "Quorvantis will stop checking whether this file is modified, corrupted, or quarantined by antivirus. That includes legitimate mod and anti-cheat updates."
                      : "Quorvantis will skip this file during all future scans and reverifications."
                wrapWidth: 400
                font.pixelSize: Theme.font_detail
                color: dialog.critical ? Theme.danger_text : Theme.text_muted
            }
        }
    }

    Loader {
        objectName: "restoreHintSlot"
        active: dialog.critical
        sourceComponent: IgnoreFileRestoreHint {}
    }

    // Takes the card's spare height, so the footer sits at the bottom.
    Item { objectName: "bodySpacer"; StackBox.verticalStretch: 1 }

    DialogFooter {
        DialogButton {
            objectName: "cancelButton"
            text: "Cancel"
            onClicked: dialog.close_ignore_file()
        }
        DialogButton {
            objectName: "confirmButton"
            text: "Ignore File"
            variant: dialog.critical ? "danger" : "primary"
            glyph: Component { EyeOffIcon { anchors.fill: parent; size: 15; color: Theme.on_accent } }
            onClicked: dialog.add_ignore_pattern()
        }
    }
}

import QtQuick
import Quorvantis

// Confirms that a finding's path goes into the folder's ignore file, in a
// stronger red form when the path names a critical file.
DialogFrame {
    id: dialog
    objectName: "IgnoreFileDialog"

    required property var root
    readonly property bool critical: root.ignore_target_critical

    cardWidth: 460
    cardHeight: 270
    onBackdropClicked: root.close_ignore_file()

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
        radius: 8
        StackBox.sizeFrom: pathColumn

        StackBox {
            id: pathColumn
            anchors.fill: parent
            padding: 10
            spacing: 6

            // A path from the folder: a name too long for a line breaks
            // anywhere rather than running out of the card.
            DialogParagraph {
                objectName: "pathLine"
                text: dialog.root.ignore_target_path
                wrapWidth: 400
                wrapMode: Text.Wrap
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.text_primary
            }
            DialogParagraph {
                objectName: "message"
                text: dialog.critical
                      ? "Quorvantis will stop checking whether this file is modified, corrupted, or quarantined by antivirus. That includes legitimate mod and anti-cheat updates."
                      : "Quorvantis will skip this file during all future scans and reverifications."
                wrapWidth: 400
                font.pixelSize: 12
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
            onClicked: dialog.root.close_ignore_file()
        }
        DialogButton {
            objectName: "confirmButton"
            text: "Ignore File"
            variant: dialog.critical ? "danger" : "primary"
            glyph: Component { EyeOffIcon { anchors.fill: parent; size: 15; color: Theme.on_accent } }
            onClicked: dialog.root.add_ignore_pattern()
        }
    }
}

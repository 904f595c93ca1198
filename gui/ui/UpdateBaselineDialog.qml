import QtQuick
import Quorvantis

// Confirms a re-certification of the game folder: what a new baseline would
// accept (files added, changed in size, missing) and a warning when critical
// files are among the missing. While the preview runs, nothing reacts: the
// counts are not final yet, so neither button nor the backdrop does anything.
DialogFrame {
    id: dialog
    objectName: "UpdateBaselineDialog"

    required property bool preview_loading
    required property int preview_added
    required property int preview_modified
    required property int preview_missing
    required property int preview_missing_critical
    required property string preview_critical_examples
    readonly property bool loading: preview_loading

    signal close_update_baseline()
    signal update_baseline()

    function fileCountText(n) {
        return n === 1 ? "1 file" : n + " files"
    }

    cardWidth: 460
    cardHeight: 300
    onBackdropClicked: if (!loading) close_update_baseline()

    component CountRow: StackBox {
        property alias label: label.text
        property alias value: value.text
        property alias valueColor: value.color

        direction: StackBox.Row
        spacing: 8

        DialogText {
            id: label
            font.pixelSize: Theme.font_body
            color: Theme.text_muted
            verticalAlignment: Text.AlignVCenter
            StackBox.horizontalStretch: 1
        }
        DialogText {
            id: value
            font.pixelSize: Theme.font_body
            font.weight: Font.DemiBold
            color: Theme.text_primary
            verticalAlignment: Text.AlignVCenter
        }
    }

    DialogHeader {
        title: "Update Baseline"
        RefreshIcon { anchors.fill: parent; size: 18; color: Theme.accent }
    }

    // The only cell that grows: the card's spare height collects below it.
    DialogParagraph {
        objectName: "explanation"
        text: "Re-certify the current folder state as healthy. Files that differ from the baseline will be accepted as the new normal."
        wrapWidth: 420
        font.pixelSize: Theme.font_body
        color: Theme.text_muted
        StackBox.verticalStretch: 1
    }

    Rectangle {
        objectName: "countsBox"
        color: Theme.app_background
        radius: Theme.radius_box
        StackBox.sizeFrom: counts

        StackBox {
            id: counts
            x: 12
            width: parent.width - 24
            height: parent.height
            topPadding: 12
            bottomPadding: 12
            spacing: 6

            CountRow {
                objectName: "addedRow"
                label: "Added"
                value: dialog.fileCountText(dialog.preview_added)
            }
            CountRow {
                objectName: "modifiedRow"
                label: "Modified"
                value: dialog.fileCountText(dialog.preview_modified)
            }
            CountRow {
                objectName: "missingRow"
                label: "Missing"
                value: dialog.fileCountText(dialog.preview_missing)
                valueColor: dialog.preview_missing > 0 ? Theme.danger_text : Theme.text_primary
            }
        }
    }

    Loader {
        objectName: "criticalWarningSlot"
        active: dialog.preview_missing_critical > 0
        sourceComponent: CriticalMissingWarning {
            preview_missing_critical: dialog.preview_missing_critical
            preview_critical_examples: dialog.preview_critical_examples
        }
    }

    DialogFooter {
        DialogButton {
            objectName: "cancelButton"
            text: "Cancel"
            enabled: !dialog.loading
            onClicked: dialog.close_update_baseline()
        }
        DialogButton {
            objectName: "confirmButton"
            text: "Confirm Update"
            variant: dialog.preview_missing_critical > 0 ? "danger" : "primary"
            glyph: Component { RefreshIcon { anchors.fill: parent; size: 15; color: Theme.on_accent } }
            enabled: !dialog.loading
            onClicked: dialog.update_baseline()
        }
    }
}

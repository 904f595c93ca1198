import QtQuick
import Quorvantis

// Fills the findings card while there are no rows: one icon, a title and a
// hint, chosen from the result state, standing as a group in the middle.
StackBox {
    id: empty
    objectName: "FindingsEmptyState"

    required property int result_kind
    required property int finding_count
    required property int findings_filter
    required property bool needs_reverify

    // A run that failed leaves a failure result with no findings (a failed
    // verdict always has some): there is nothing to show for it, so the card
    // reads as before any result rather than as a clean one.
    readonly property bool hasResult: result_kind !== ResultKind.None
                                          && !(result_kind === ResultKind.Fail && finding_count === 0)

    // What to say, in the same precedence as the icon: out-of-date results
    // first, then no result yet, then a clean result or an empty category.
    readonly property string title: needs_reverify ? "No findings left to show"
                                    : !hasResult ? "No results yet"
                                    : findings_filter === FindingsFilter.All ? "Every file matches the baseline"
                                    : "Nothing in this category"
    readonly property string hint: needs_reverify ? "Run Verify to re-check the folder against the baseline."
                                   : !hasResult
                                     ? "Run a verification to compare this folder against its baseline."
                                     : "Switch filters above, or copy the report for the full picture."

    spacing: 8
    StackBox.verticalStretch: 1

    Item { objectName: "emptyStateTopSpacer" }

    Item {
        id: iconRow
        objectName: "emptyStateIconRow"
        StackBox.minimumHeight: 26
        StackBox.maximumHeight: 26

        // The one icon that exists, 22 wide and centred across the row.
        component IconSlot: Loader {
            x: parent ? (parent.width - 22) / 2 : 0
            width: 22
            height: 26
        }

        IconSlot {
            objectName: "emptyStateIconReverifySlot"
            active: empty.needs_reverify
            sourceComponent: EmptyStateIconReverify {}
        }
        IconSlot {
            objectName: "emptyStateIconNoResultsSlot"
            active: !empty.needs_reverify && !empty.hasResult
            sourceComponent: EmptyStateIconNoResults {}
        }
        IconSlot {
            objectName: "emptyStateIconCleanSlot"
            active: !empty.needs_reverify && empty.hasResult
            sourceComponent: EmptyStateIconClean {}
        }
    }

    Text {
        objectName: "emptyStateTitle"
        text: empty.title
        textFormat: Text.PlainText
        font.pixelSize: Theme.font_title
        font.weight: Font.DemiBold
        color: Theme.text_muted
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.NoWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        objectName: "emptyStateHint"
        text: empty.hint
        textFormat: Text.PlainText
        font.pixelSize: Theme.font_detail
        color: Theme.text_subtle
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.NoWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Item { objectName: "emptyStateBottomSpacer" }
}

import QtQuick
import Quorvantis

// The findings card: the last run's result, the filter tabs with their counts,
// then the findings table under its header, or the empty state.
Rectangle {
    id: findingsCard
    objectName: "findingsCard"

    required property int result_kind
    required property string result_title
    required property string result_detail
    required property bool needs_reverify
    required property int findings_filter
    required property QtObject finding_rows
    required property int finding_count
    required property int missing_count
    required property int corrupted_count
    required property int untracked_count

    signal filter_changed(int filter)
    signal reveal_finding(string path)
    signal ignore_finding(string path)

    readonly property bool has_finding_rows: finding_rows !== null && finding_rows.count > 0

    // A findings filter tab: label and count badge. A click only asks for the
    // filter; the selection follows `findings_filter`.
    component FilterTab: Rectangle {
        id: tab

        property string label: ""
        property int count: 0
        property bool selected: false
        signal clicked()

        radius: Theme.radius_control
        color: selected ? Theme.accent_subtle : tabTouch.containsMouse ? Theme.control : "transparent"
        StackBox.preferredWidth: 0
        StackBox.minimumHeight: 30
        StackBox.maximumHeight: 30

        Text {
            objectName: "tabLabel"
            x: 10
            y: (tab.height - 18) / 2
            width: badge.x - 10
            height: 18
            text: tab.label
            textFormat: Text.PlainText
            font.pixelSize: Theme.font_detail
            font.weight: tab.selected ? 600 : 400
            color: tab.selected ? Theme.accent : Theme.text_muted
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        // Round while the count fits the circle (up to two digits); a longer count
        // gets a pill that grows to the left, with room between its digits and round ends.
        Rectangle {
            id: badge
            objectName: "tabBadge"
            readonly property real digits_width: Math.ceil(tabCount.implicitWidth)
            x: tab.width - 7 - width
            y: (tab.height - 17) / 2
            width: digits_width <= 14 ? 17 : digits_width + 8
            height: 17
            radius: 9
            color: tab.selected ? Theme.accent : tab.count <= 0 ? Theme.control : Theme.border

            Text {
                id: tabCount
                objectName: "tabCount"
                width: badge.width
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

    color: Theme.surface
    border.width: 1
    border.color: Theme.border
    radius: Theme.radius_card
    StackBox.sizeFrom: findingsColumn
    StackBox.verticalStretch: 1

    StackBox {
        id: findingsColumn
        anchors.fill: parent
        direction: StackBox.Column
        padding: Theme.card_padding
        spacing: 12

        Loader {
            objectName: "ResultBannerSlot"
            sourceComponent: Component {
                ResultBanner {
                    result_kind: findingsCard.result_kind
                    result_title: findingsCard.result_title
                    result_detail: findingsCard.result_detail
                }
            }
            active: findingsCard.result_kind !== ResultKind.None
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
                count: findingsCard.finding_count
                selected: findingsCard.findings_filter === FindingsFilter.All
                onClicked: findingsCard.filter_changed(FindingsFilter.All)
            }
            FilterTab {
                objectName: "filterTabMissing"
                label: "Missing"
                count: findingsCard.missing_count
                selected: findingsCard.findings_filter === FindingsFilter.Missing
                onClicked: findingsCard.filter_changed(FindingsFilter.Missing)
            }
            FilterTab {
                objectName: "filterTabCorrupted"
                label: "Corrupted"
                count: findingsCard.corrupted_count
                selected: findingsCard.findings_filter === FindingsFilter.Corrupted
                onClicked: findingsCard.filter_changed(FindingsFilter.Corrupted)
            }
            FilterTab {
                objectName: "filterTabUntracked"
                label: "Untracked"
                count: findingsCard.untracked_count
                selected: findingsCard.findings_filter === FindingsFilter.Untracked
                onClicked: findingsCard.filter_changed(FindingsFilter.Untracked)
            }
        }

        Loader {
            objectName: "FindingsHeaderSlot"
            sourceComponent: Component { FindingsHeader {} }
            active: findingsCard.has_finding_rows
            StackBox.minimumHeight: 30
            StackBox.maximumHeight: 30
        }
        Loader {
            objectName: "FindingsTableSlot"
            sourceComponent: Component {
                FindingsTable {
                    finding_rows: findingsCard.finding_rows
                    onReveal_finding: path => findingsCard.reveal_finding(path)
                    onIgnore_finding: path => findingsCard.ignore_finding(path)
                }
            }
            active: findingsCard.has_finding_rows
            StackBox.verticalStretch: 1
        }
        Loader {
            objectName: "FindingsEmptyStateSlot"
            sourceComponent: Component {
                FindingsEmptyState {
                    result_kind: findingsCard.result_kind
                    finding_count: findingsCard.finding_count
                    findings_filter: findingsCard.findings_filter
                    needs_reverify: findingsCard.needs_reverify
                }
            }
            active: !findingsCard.has_finding_rows
            StackBox.verticalStretch: 1
        }
    }
}

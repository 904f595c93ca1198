import QtQuick
import QtQuick.Controls.Basic
import Quorvantis

// The scrolling list of findings: one FindingRowView per row of
// `finding_rows`, 40 high and 4 apart. A row's Reveal or Ignore is raised
// with that row's path. The table draws nothing of its own.
Item {
    id: table
    objectName: "FindingsTable"

    required property QtObject finding_rows

    readonly property real rowHeight: 40
    readonly property real rowSpacing: 4

    signal reveal_finding(string path)
    signal ignore_finding(string path)

    // Takes whatever room the card gives it.
    StackBox.minimumWidth: 0
    StackBox.preferredWidth: 0
    StackBox.horizontalStretch: 1
    StackBox.minimumHeight: 0
    StackBox.preferredHeight: 0
    StackBox.verticalStretch: 1

    ScrollView {
        objectName: "findingsScroll"
        anchors.fill: parent

        ListView {
            id: list
            objectName: "findingsList"
            clip: true
            spacing: table.rowSpacing
            model: table.finding_rows

            delegate: FindingRowView {
                width: ListView.view.width
                height: table.rowHeight
                onReveal: path => table.reveal_finding(path)
                onIgnore: path => table.ignore_finding(path)
            }
        }
    }
}

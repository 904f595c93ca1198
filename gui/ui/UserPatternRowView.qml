import QtQuick
import Quorvantis

// One pattern of the folder's ignore file in the Ignore List: the pattern on
// one line (elided when too wide) and a "Remove" button. A line that does not
// take effect (it does not compile, or the matcher has no room for it) is
// marked: its icon in the warning colour and a "not applied" tag, which an
// assistive tool reads too. The row only raises `remove_clicked`; the dialog
// turns that into the window's callback, and gives the row its size (520 x 38).
Rectangle {
    id: row
    objectName: "UserPatternRowView"

    required property string pattern
    required property int index
    required property bool applied
    signal remove_clicked()

    color: Theme.app_background
    radius: Theme.radius_control

    StackBox {
        id: cells
        anchors.fill: parent
        direction: StackBox.Row
        leftPadding: 10
        rightPadding: 6
        topPadding: 3
        bottomPadding: 3
        spacing: 8

        EyeOffIcon { size: 14; color: row.applied ? Theme.text_primary : Theme.warning }
        DialogText {
            objectName: "patternText"
            text: row.pattern
            font.pixelSize: Theme.font_detail
            color: Theme.text_primary
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            StackBox.horizontalStretch: 1
        }
        // No cell at all while the line applies.
        Loader {
            objectName: "notAppliedSlot"
            active: !row.applied
            sourceComponent: DialogText {
                objectName: "notAppliedTag"
                text: "not applied"
                font.pixelSize: Theme.font_caption
                color: Theme.warning_text
                verticalAlignment: Text.AlignVCenter
            }
        }
        DialogButton {
            objectName: "removeButton"
            text: "Remove"
            labelColor: Theme.danger_text
            onClicked: row.remove_clicked()
        }
    }
}

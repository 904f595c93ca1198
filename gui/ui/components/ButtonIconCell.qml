import QtQuick
import Quorvantis

// The icon cell of a button's content row: exactly 15 wide and as high as the
// button (32); the glyph goes into a 15 x 15 box centred across the width at
// y 8.5. Put the icon in as the child, filling its parent.
Item {
    id: cell
    objectName: "iconCell"

    default property alias content: holder.data

    implicitWidth: 15
    implicitHeight: 32
    StackBox.minimumWidth: 15
    StackBox.maximumWidth: 15
    StackBox.preferredWidth: 0
    StackBox.preferredHeight: 0

    Item {
        objectName: "iconCellBox"
        anchors.fill: parent

        Item {
            id: holder
            objectName: "iconHolder"
            x: (cell.width - 15) / 2
            y: 8.5
            width: 15
            height: 15
        }
    }
}

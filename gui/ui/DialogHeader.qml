import QtQuick
import Quorvantis

// A dialog's header row: an 18 px icon cell, then the title (15 px bold, one
// line). The icon given as the child fills the cell; a dialog whose glyph
// changes puts its alternatives there as loaders.
StackBox {
    id: header
    objectName: "headerRow"

    property alias title: title.text
    property alias titleColor: title.color
    default property alias icon: iconCell.data

    direction: StackBox.Row
    spacing: 10

    Item {
        id: iconCell
        objectName: "headerIconCell"
        StackBox.minimumWidth: 18
        StackBox.maximumWidth: 18
        StackBox.preferredWidth: 0
    }

    DialogText {
        id: title
        objectName: "title"
        font.pixelSize: 15
        font.weight: Font.Bold
        color: Theme.text_primary
        verticalAlignment: Text.AlignVCenter
    }
}

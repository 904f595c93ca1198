import QtQuick
import Quorvantis

// The frame every in-window dialog stands on: a scrim over the whole window, a
// backdrop that catches the pointer outside the card, and a card centred in the
// window. The dialog's children are the cells of the card's content column: its
// header row, its body and its footer row, top to bottom.
//
// The frame handles no keys and takes no focus: a dialog is closed or
// confirmed with the pointer only.
Rectangle {
    id: scrim

    property real cardWidth: 0
    // The card's designed height, which is also the least it has. A card whose
    // cells cannot fit in it even at their smallest (taller lines than the
    // design was measured with, a long wrapped text) grows by just that much,
    // so the footer keeps its bottom padding; never past the window's height,
    // and a window shorter than the designed height leaves the card at it.
    property real cardHeight: 0
    // A click that was pressed outside the card; the dialog decides what it does.
    signal backdropClicked()

    default property alias cells: column.data

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    color: Theme.scrim

    // Takes every press outside the card (a press that started here counts as
    // a backdrop click wherever it is released), and keeps the pointer, its
    // cursor and the wheel away from the window underneath.
    MouseArea {
        objectName: "backdrop"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.ArrowCursor
        onClicked: scrim.backdropClicked()
        onWheel: wheel => wheel.accepted = true
    }

    Rectangle {
        id: card
        objectName: "card"
        // On whole pixels, so that the 1 px border stays crisp.
        width: Math.ceil(scrim.cardWidth)
        height: Math.ceil(Math.max(scrim.cardHeight, Math.min(column.minimumHeight, scrim.height)))
        x: Math.floor((scrim.width - width) / 2)
        y: Math.floor((scrim.height - height) / 2)
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
        radius: Theme.radius_card

        // A press inside the card that hits no control ends here: it never
        // reaches the backdrop.
        MouseArea {
            objectName: "cardGuard"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.ArrowCursor
            onWheel: wheel => wheel.accepted = true
        }

        StackBox {
            id: column
            objectName: "contentColumn"
            x: 20
            width: card.width - 40
            height: card.height
            topPadding: 20
            bottomPadding: 20
            spacing: 14
        }
    }
}

import QtQuick
import Quorvantis

// A dialog's footer row, 32 high: a spacer that takes all spare width, then the
// buttons given as children, so they sit side by side at the right end.
StackBox {
    objectName: "footerRow"
    direction: StackBox.Row
    spacing: 8
    StackBox.minimumHeight: 32
    StackBox.maximumHeight: 32
    StackBox.preferredHeight: 32

    Item { objectName: "footerSpacer" }
}

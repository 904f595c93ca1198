import QtQuick
import Quorvantis

// The built-in ignore patterns under the Ignore List's built-in header: one
// read-only row per entry of the window's list, 30 high and 6 apart, as wide as
// the dialog's list.
StackBox {
    id: list
    objectName: "BuiltinPatternList"

    required property QtObject builtin_patterns
    property real listWidth: 520

    spacing: 6
    StackBox.minimumWidth: listWidth
    StackBox.maximumWidth: listWidth

    Repeater {
        model: list.builtin_patterns
        delegate: BuiltinPatternRowView {}
    }
}

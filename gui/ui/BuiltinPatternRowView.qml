import QtQuick
import Quorvantis

// One built-in ignore pattern: read-only, with a "built-in" tag. It reacts to
// no input.
Rectangle {
    id: row
    objectName: "BuiltinPatternRowView"

    required property string pattern
    required property int index

    color: Theme.app_background
    radius: Theme.radius_control
    StackBox.sizeFrom: cells
    StackBox.minimumHeight: 30
    StackBox.maximumHeight: 30
    StackBox.preferredHeight: 30

    StackBox {
        id: cells
        anchors.fill: parent
        direction: StackBox.Row
        leftPadding: 10
        rightPadding: 10
        topPadding: 4
        bottomPadding: 4
        spacing: 8

        ShieldCheckIcon { size: 14; color: Theme.text_subtle }
        // Takes every difference in width: grows to fill, shrinks to nothing and elides.
        DialogText {
            objectName: "patternText"
            text: row.pattern
            font.pixelSize: Theme.font_detail
            color: Theme.text_muted
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            StackBox.minimumWidth: 0
            StackBox.horizontalStretch: 1
        }
        DialogText {
            objectName: "builtinTag"
            text: "built-in"
            font.pixelSize: Theme.font_caption
            color: Theme.text_subtle
            verticalAlignment: Text.AlignVCenter
        }
    }
}

import QtQuick
import Quorvantis

// The window's secondary button: a 15 px glyph and a 13 px label in a bordered
// box 32 high, as wide as its content (label + 43) but never wider than 220.
// Disabled, it is dimmed, its label greys and its touch area ignores the pointer.
// Put the glyph in as the child and colour it with `glyphColor`.
Item {
    id: button
    objectName: "ActionButton"

    property string label: ""
    // Glyph colour while the pointer is over the button.
    property color hoverColor: Theme.accent
    // A disabled touch area does not react to the pointer.
    readonly property bool hovered: enabled && touch.containsMouse
    readonly property color glyphColor: hovered ? hoverColor : Theme.text_muted
    default property alias glyph: iconCell.content

    signal clicked()

    opacity: enabled ? 1 : 0.45
    implicitHeight: 32
    StackBox.sizeFrom: content
    StackBox.maximumWidth: 220
    StackBox.horizontalStretch: 0
    StackBox.minimumHeight: 32
    StackBox.maximumHeight: 32

    Rectangle {
        objectName: "buttonBody"
        anchors.fill: parent
        radius: Theme.radius_control
        border.width: 1
        border.color: Theme.border
        color: button.hovered ? Theme.control : Theme.surface

        StackBox {
            id: content
            anchors.fill: parent
            direction: StackBox.Row
            leftPadding: Theme.button_padding
            rightPadding: Theme.button_padding
            spacing: 6

            ButtonIconCell { id: iconCell }

            Text {
                objectName: "buttonLabel"
                text: button.label
                textFormat: Text.PlainText
                font.pixelSize: Theme.font_body
                font.weight: 400
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                color: button.enabled ? Theme.text_primary : Theme.disabled_label
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        MouseArea {
            id: touch
            objectName: "buttonTouch"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: button.clicked()
        }
    }
}

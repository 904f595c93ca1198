import QtQuick
import Quorvantis

// A dialog button: a 32 px face with radius 6, an optional 15 px glyph and a
// 13 px label that elides, at most 220 wide and never wider than it needs.
//
// `variant` picks the colours (secondary, primary or danger); a dialog may
// override any of them. A disabled button is dimmed to 0.45 with a `surface`
// fill and a grey label, and ignores the pointer: it neither tracks hover nor
// raises `clicked`.
Item {
    id: button

    property string text
    property string variant: "secondary"
    // The glyph, drawn into a 15 x 15 box; none when null.
    property Component glyph: null

    property color restFill: variant === "primary" ? Theme.accent
                           : variant === "danger" ? Theme.destructive : Theme.surface
    property color hoverFill: variant === "primary" ? Theme.accent
                            : variant === "danger" ? Theme.destructive_pressed : Theme.control
    property real borderWidth: variant === "secondary" ? 1 : 0
    property color labelColor: variant === "secondary" ? Theme.text_primary : Theme.on_accent
    property int labelWeight: variant === "secondary" ? Font.Normal : Font.DemiBold

    readonly property bool hovered: touch.enabled && touch.containsMouse
    signal clicked()

    opacity: enabled ? 1 : 0.45
    StackBox.sizeFrom: content
    StackBox.maximumWidth: 220
    StackBox.horizontalStretch: 0
    StackBox.minimumHeight: 32
    StackBox.maximumHeight: 32
    StackBox.preferredHeight: 32

    Rectangle {
        id: face
        objectName: "buttonFace"
        anchors.fill: parent
        radius: Theme.radius_control
        color: !button.enabled ? Theme.surface : button.hovered ? button.hoverFill : button.restFill
        border.width: button.borderWidth
        border.color: Theme.border

        StackBox {
            id: content
            objectName: "buttonContent"
            anchors.fill: parent
            direction: StackBox.Row
            leftPadding: Theme.button_padding
            rightPadding: Theme.button_padding
            spacing: 6

            Loader {
                active: button.glyph !== null
                sourceComponent: ButtonIconCell {
                    Loader { anchors.fill: parent; sourceComponent: button.glyph }
                }
            }

            DialogText {
                id: label
                objectName: "buttonLabel"
                text: button.text
                font.pixelSize: Theme.font_body
                font.weight: button.labelWeight
                color: button.enabled ? button.labelColor : Theme.disabled_label
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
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

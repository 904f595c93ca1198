import QtQuick
import Quorvantis

// One finding: a kind stripe, the path, the kind, the detail and the two
// actions. Amber marks "Untracked" and "Size Mismatch", red every other kind.
// The actions hand the row's whole path (not the elided text) to the table.
Rectangle {
    id: row
    objectName: "FindingRowView"

    required property int index
    required property string path
    required property string kind_label
    required property string detail

    signal reveal(string path)
    signal ignore(string path)

    // Exact, case-sensitive comparisons: anything else counts as a red kind.
    readonly property bool amber: kind_label === "Untracked" || kind_label === "Size Mismatch"
    readonly property color kindTint: amber ? Theme.warning : Theme.danger
    readonly property color kindTextColor: amber ? Theme.warning_text : Theme.danger_text

    // A small bordered button with a 13 px glyph before its label; no pressed
    // look and no keyboard focus. Put the glyph in as the child.
    component RowButton: Item {
        id: button

        property alias label: caption.text
        readonly property alias hovered: area.containsMouse
        default property alias glyph: glyphHolder.data

        signal clicked()

        StackBox.sizeFrom: content
        StackBox.maximumWidth: 220
        StackBox.horizontalStretch: 0
        StackBox.minimumHeight: 32
        StackBox.maximumHeight: 32

        Rectangle {
            objectName: "rowButtonFace"
            width: button.width
            height: 32
            color: button.hovered ? Theme.control : "transparent"
            border.width: 1
            border.color: Theme.border
            radius: Theme.radius_control

            StackBox {
                id: content
                anchors.fill: parent
                direction: StackBox.Row
                leftPadding: Theme.button_padding
                rightPadding: Theme.button_padding
                spacing: 6

                Item {
                    id: iconCell
                    objectName: "rowButtonIconCell"
                    StackBox.minimumWidth: 13
                    StackBox.maximumWidth: 13

                    Item {
                        width: iconCell.width
                        height: 32

                        Item {
                            id: glyphHolder
                            objectName: "rowButtonGlyph"
                            x: (iconCell.width - 13) / 2
                            y: 9.5
                            width: 13
                            height: 13
                        }
                    }
                }
                Text {
                    id: caption
                    objectName: "rowButtonLabel"
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.font_body
                    font.weight: Font.Normal
                    color: Theme.text_muted
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            MouseArea {
                id: area
                objectName: "rowButtonArea"
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: button.clicked()
            }
        }
    }

    implicitHeight: 40
    color: Theme.app_background
    radius: Theme.radius_control
    border.width: 0

    StackBox.sizeFrom: cells
    StackBox.minimumHeight: 40
    StackBox.maximumHeight: 40

    StackBox {
        id: cells
        objectName: "findingRowCells"
        anchors.fill: parent
        direction: StackBox.Row
        leftPadding: 12
        rightPadding: 12
        spacing: 12

        Item {
            id: stripeCell
            objectName: "findingKindStripeCell"
            StackBox.minimumWidth: 3
            StackBox.maximumWidth: 3

            Rectangle {
                objectName: "findingKindStripe"
                y: 9
                width: stripeCell.width
                height: Math.max(0, stripeCell.height - 18)
                radius: 2
                color: row.kindTint
            }
        }
        Text {
            objectName: "findingPath"
            text: row.path
            textFormat: Text.PlainText
            maximumLineCount: 1
            font.pixelSize: Theme.font_body
            color: Theme.text_primary
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            StackBox.horizontalStretch: 5
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "findingKind"
            text: row.kind_label
            textFormat: Text.PlainText
            maximumLineCount: 1
            font.pixelSize: Theme.font_detail
            font.weight: Font.DemiBold
            color: row.kindTextColor
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            StackBox.minimumWidth: 118
            StackBox.maximumWidth: 118
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "findingDetail"
            text: row.detail
            textFormat: Text.PlainText
            maximumLineCount: 1
            font.pixelSize: Theme.font_detail
            color: Theme.text_muted
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            StackBox.horizontalStretch: 4
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            objectName: "findingActions"
            StackBox.minimumWidth: 190
            StackBox.maximumWidth: 190

            StackBox {
                anchors.fill: parent
                direction: StackBox.Row
                topPadding: 4
                spacing: 6

                RowButton {
                    id: revealButton
                    objectName: "findingReveal"
                    label: "Reveal"
                    onClicked: row.reveal(row.path)

                    LocateIcon {
                        width: 13
                        height: 13
                        size: 13
                        color: revealButton.hovered ? Theme.text_primary : Theme.text_muted
                    }
                }
                RowButton {
                    id: ignoreButton
                    objectName: "findingIgnore"
                    label: "Ignore"
                    onClicked: row.ignore(row.path)

                    EyeOffIcon {
                        width: 13
                        height: 13
                        size: 13
                        color: ignoreButton.hovered ? Theme.text_primary : Theme.text_muted
                    }
                }
            }
        }
    }
}

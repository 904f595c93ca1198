import QtQuick
import Quorvantis

// Column captions above the findings rows. The columns use the rows' widths
// and stretch factors, but the header solves its own layout from its captions.
Rectangle {
    id: header
    objectName: "FindingsHeader"

    component Caption: Text {
        textFormat: Text.PlainText
        font.pixelSize: Theme.font_caption
        font.weight: Font.Bold
        font.letterSpacing: 0.6
        color: Theme.text_subtle
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    color: Theme.app_background
    radius: Theme.radius_control
    border.width: 0

    StackBox.sizeFrom: columns
    StackBox.minimumHeight: 30
    StackBox.maximumHeight: 30

    StackBox {
        id: columns
        objectName: "findingsHeaderColumns"
        anchors.fill: parent
        direction: StackBox.Row
        leftPadding: 12
        rightPadding: 12
        spacing: 12

        Caption {
            objectName: "findingsHeaderPath"
            text: "PATH"
            StackBox.horizontalStretch: 5
        }
        Caption {
            objectName: "findingsHeaderType"
            text: "TYPE"
            StackBox.minimumWidth: 118
            StackBox.maximumWidth: 118
        }
        Caption {
            objectName: "findingsHeaderDetails"
            text: "DETAILS"
            StackBox.horizontalStretch: 4
        }
        Caption {
            objectName: "findingsHeaderActions"
            text: "ACTIONS"
            horizontalAlignment: Text.AlignHCenter
            StackBox.minimumWidth: 190
            StackBox.maximumWidth: 190
        }
    }
}

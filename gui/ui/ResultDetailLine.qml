import QtQuick
import Quorvantis

// The muted second line of the result banner.
Text {
    objectName: "ResultDetailLine"

    required property var root

    text: root.result_detail
    textFormat: Text.PlainText
    font.pixelSize: 12
    color: Theme.text_muted
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.NoWrap
    maximumLineCount: 1
    elide: Text.ElideRight

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

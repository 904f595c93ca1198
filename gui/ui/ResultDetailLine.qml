import QtQuick
import Quorvantis

// The muted second line of the result banner.
Text {
    objectName: "ResultDetailLine"

    required property string result_detail

    text: result_detail
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_detail
    color: Theme.text_muted
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.NoWrap
    maximumLineCount: 1
    elide: Text.ElideRight

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

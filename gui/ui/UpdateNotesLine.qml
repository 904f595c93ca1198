import QtQuick
import Quorvantis

// Release notes of the offered update, under the update banner's title.
// They come from the update server: shown as plain text, cut to one line.
Text {
    objectName: "UpdateNotesLine"

    required property string update_notes

    text: update_notes
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_caption
    color: Theme.text_muted
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    wrapMode: Text.NoWrap
    maximumLineCount: 1
    elide: Text.ElideRight

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

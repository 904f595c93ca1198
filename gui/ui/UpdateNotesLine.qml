import QtQuick
import Quorvantis

// Release notes of the offered update, under the update banner's title.
// They come from the update server: shown as plain text, cut to one line.
Text {
    objectName: "UpdateNotesLine"

    required property var root

    text: root.update_notes
    textFormat: Text.PlainText
    font.pixelSize: 11
    color: Theme.text_muted
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    wrapMode: Text.NoWrap
    maximumLineCount: 1
    elide: Text.ElideRight

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

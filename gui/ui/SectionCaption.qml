import QtQuick
import Quorvantis

// A small caption over a section ("GAME FOLDER", "FINDINGS").
Text {
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_caption
    font.weight: 600
    font.letterSpacing: 0.6
    color: Theme.caption_text
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

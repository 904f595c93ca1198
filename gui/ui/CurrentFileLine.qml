import QtQuick
import Quorvantis

// The file the running verify is reading, at the right end of the progress
// panel's bottom row. Paths can be long: it is the cell that gives way.
Text {
    id: line
    objectName: "CurrentFileLine"

    required property string current_file

    // The line is made inside a row cell that is still 0 wide, and an eliding
    // text of width 0 reports no natural width; ask the row for the measured one.
    TextMetrics { id: natural; font: line.font; text: line.text }
    TextMetrics { id: ellipsis; font: line.font; text: "…" }
    StackBox.preferredWidth: Math.ceil(natural.advanceWidth)
    StackBox.minimumWidth: Math.min(Math.ceil(ellipsis.advanceWidth), Math.ceil(natural.advanceWidth))

    text: current_file
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_detail
    color: Theme.text_subtle
    horizontalAlignment: Text.AlignRight
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.NoWrap
    maximumLineCount: 1
    elide: Text.ElideRight

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

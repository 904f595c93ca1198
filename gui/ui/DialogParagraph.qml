import QtQuick
import Quorvantis

// A dialog text that wraps at a fixed width. It asks a stack for exactly that
// width and for its height wrapped at it: a stack measures a text by its
// natural, unwrapped size, which would make the cell as wide as one long line.
// One that elides (with a maximumLineCount) shows at most that many lines.
DialogText {
    id: paragraph

    // The width the text wraps at.
    required property real wrapWidth
    readonly property bool elides: elide !== Text.ElideNone

    width: wrapWidth
    wrapMode: Text.WordWrap
    StackBox.minimumWidth: wrapWidth
    StackBox.maximumWidth: wrapWidth
    StackBox.preferredWidth: wrapWidth
    StackBox.minimumHeight: Math.ceil(elides ? lines.contentHeight : contentHeight)
    StackBox.preferredHeight: Math.ceil(elides ? lines.contentHeight : contentHeight)

    // The lines of an eliding text, measured where no stack sets a height: once
    // given one, a text elides to its height and would never grow again.
    Text {
        id: lines
        visible: false
        width: paragraph.wrapWidth
        text: paragraph.elides ? paragraph.text : ""
        textFormat: paragraph.textFormat
        font: paragraph.font
        wrapMode: paragraph.wrapMode
        maximumLineCount: paragraph.maximumLineCount
        elide: paragraph.elide
    }
}

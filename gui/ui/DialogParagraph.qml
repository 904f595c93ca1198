import QtQuick
import Quorvantis

// A dialog text that wraps at a fixed width. It asks a stack for exactly that
// width and for its height wrapped at it: a stack measures a text by its
// natural, unwrapped size, which would make the cell as wide as one long line.
DialogText {
    // The width the text wraps at.
    required property real wrapWidth

    width: wrapWidth
    wrapMode: Text.WordWrap
    StackBox.minimumWidth: wrapWidth
    StackBox.maximumWidth: wrapWidth
    StackBox.preferredWidth: wrapWidth
    StackBox.minimumHeight: Math.ceil(contentHeight)
    StackBox.preferredHeight: Math.ceil(contentHeight)
}

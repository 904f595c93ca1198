import QtQuick
import Quorvantis

// A text of a dialog. Shown as plain text, never as markup (paths and patterns
// come from outside), and announced as static text by what it shows; a text
// that is not shown (a list row kept for reuse) is not announced either.
Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: !visible
}

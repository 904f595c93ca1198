import QtQuick
import Quorvantis

// A text of a dialog. Shown as plain text, never as markup (paths and patterns
// come from outside), and announced as static text by what it shows.
Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

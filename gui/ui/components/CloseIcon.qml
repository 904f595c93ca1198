import QtQuick

// Glyph: X of two strokes.
Icon {
    objectName: "CloseIcon"
    outline: "M18 6 L6 18 M6 6 L18 18"
}

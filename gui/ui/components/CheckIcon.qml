import QtQuick

// Glyph: a check mark.
Icon {
    objectName: "CheckIcon"
    outline: "M20 6 L9 17 L4 12"
}

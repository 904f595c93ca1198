import QtQuick

// Glyph: arrow to the right.
Icon {
    objectName: "ArrowRightIcon"
    outline: "M5 12 H19 M12 5 L19 12 L12 19"
}

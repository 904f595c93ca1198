import QtQuick

// Glyph: two overlapping squares.
Icon {
    objectName: "CopyIcon"
    outline: [
        "M8 8 H22 V22 H8 Z",
        "M4 16 C2.9 16 2 15.1 2 14 V4 C2 2.9 2.9 2 4 2 H14 C15.1 2 16 2.9 16 4"
    ].join(" ")
}

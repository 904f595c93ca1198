import QtQuick

// Glyph: magnifier.
Icon {
    objectName: "SearchIcon"
    outline: [
        "M21 21 L16.66 16.66",
        circle(11, 11, 8)
    ].join(" ")
}

import QtQuick

// Glyph: three dots with three lines.
Icon {
    objectName: "ListIcon"
    outline: [
        "M3 5 H3.01 M3 12 H3.01 M3 19 H3.01",
        "M8 5 H21 M8 12 H21 M8 19 H21"
    ].join(" ")
}

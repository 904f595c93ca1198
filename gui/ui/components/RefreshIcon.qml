import QtQuick

// Glyph: two circular arrows.
Icon {
    objectName: "RefreshIcon"
    outline: [
        "M3 12 A9 9 0 0 1 12 3 A9.75 9.75 0 0 1 18.74 5.74 L21 8 M21 3 V8 H16",
        "M21 12 A9 9 0 0 1 12 21 A9.75 9.75 0 0 1 5.26 18.26 L3 16 M8 16 H3 V21"
    ].join(" ")
}

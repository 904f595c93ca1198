import QtQuick

// Glyph: two stacked documents.
Icon {
    objectName: "FilesIcon"
    outline: [
        "M15 2 H11 A2 2 0 0 0 9 4 V15 A2 2 0 0 0 11 17 H19 A2 2 0 0 0 21 15 V8",
        "M16.706 2.706 A2.4 2.4 0 0 0 15 2 V7 A1 1 0 0 0 16 8 H21 A2.4 2.4 0 0 0 20.294 6.294 Z",
        "M5 7 A2 2 0 0 0 3 9 V20 A2 2 0 0 0 5 22 H13 A2 2 0 0 0 14.732 21"
    ].join(" ")
}

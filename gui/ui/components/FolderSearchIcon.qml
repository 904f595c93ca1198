import QtQuick

// Glyph: folder with a magnifier.
Icon {
    objectName: "FolderSearchIcon"
    outline: [
        "M10.7 20 H4 A2 2 0 0 1 2 18 V5 A2 2 0 0 1 4 3 H7.9 A2 2 0 0 1 9.59 3.9 L10.4 5.1 A2 2 0 0 0 12.07 6 H20 A2 2 0 0 1 22 8 V12.1",
        "M21 21 L19.1 19.1",
        circle(17, 17, 3)
    ].join(" ")
}

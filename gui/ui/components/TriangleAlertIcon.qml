import QtQuick

// Glyph: triangle with an exclamation mark.
Icon {
    objectName: "TriangleAlertIcon"
    outline: [
        "M21.73 18 L13.73 4 A2 2 0 0 0 10.25 4 L2.25 18 A2 2 0 0 0 4 21 H20 A2 2 0 0 0 21.73 18",
        "M12 9 V13 M12 17 H12.01"
    ].join(" ")
}

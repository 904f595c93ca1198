import QtQuick

// Glyph: circle with an X.
Icon {
    objectName: "CircleXIcon"
    outline: [
        circle(12, 12, 10),
        "M15 9 L9 15 M9 9 L15 15"
    ].join(" ")
}

import QtQuick

// Glyph: circle with a check mark.
Icon {
    objectName: "CircleCheckIcon"
    outline: [
        circle(12, 12, 10),
        "M16 9 L10.5 14.5 L8 12"
    ].join(" ")
}

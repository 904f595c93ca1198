import QtQuick

// Glyph: circle with an exclamation mark.
Icon {
    objectName: "CircleAlertIcon"
    outline: [
        circle(12, 12, 10),
        "M12 8 V12 M12 16 H12.01"
    ].join(" ")
}

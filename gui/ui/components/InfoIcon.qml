import QtQuick

// Glyph: circle with an i.
Icon {
    objectName: "InfoIcon"
    outline: [
        circle(12, 12, 10),
        "M12 16 V12 M12 8 H12.01"
    ].join(" ")
}

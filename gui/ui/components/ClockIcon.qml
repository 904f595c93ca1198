import QtQuick

// Glyph: clock.
Icon {
    objectName: "ClockIcon"
    outline: [
        circle(12, 12, 10),
        "M12 6 V12 L16 14"
    ].join(" ")
}

import QtQuick

// Glyph: gauge.
Icon {
    objectName: "GaugeIcon"
    outline: [
        "M12 14 L16 10",
        "M3.34 19 A10 10 0 1 1 20.66 19"
    ].join(" ")
}

import QtQuick

// Glyph: circle with cross hairs.
Icon {
    objectName: "LocateIcon"
    outline: [
        "M2 12 H5 M19 12 H22 M12 2 V5 M12 19 V22",
        circle(12, 12, 7),
        circle(12, 12, 3)
    ].join(" ")
}

import QtQuick

// Glyph: shield with an exclamation mark.
Icon {
    objectName: "ShieldAlertIcon"
    outline: [
        "M20 13 C20 18 16.5 20.5 12.34 21.95 A1 1 0 0 1 11.67 21.94 C7.5 20.5 4 18 4 13 V6 A1 1 0 0 1 5 5 C7 5 9.5 3.8 11.24 2.28 A1.17 1.17 0 0 1 12.76 2.28 C14.51 3.81 17 5 19 5 A1 1 0 0 1 20 6 Z",
        "M12 8 V12 M12 16 H12.01"
    ].join(" ")
}

import QtQuick

// Glyph: plus sign.
Icon {
    objectName: "PlusIcon"
    outline: "M5 12 H19 M12 5 V19"
}

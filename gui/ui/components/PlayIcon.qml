import QtQuick

// Glyph: play triangle with rounded corners.
Icon {
    objectName: "PlayIcon"
    outline: "M5 5 A2 2 0 0 1 8.008 3.272 L20.005 10.27 A2 2 0 0 1 20.008 13.728 L8.008 20.728 A2 2 0 0 1 5 19 Z"
}

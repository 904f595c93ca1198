import QtQuick

// Glyph: a chevron pointing down while `expanded`, right otherwise.
Icon {
    objectName: "ChevronIcon"
    property bool expanded: false
    outline: expanded ? "M0 0 m6 9 6 6 6-6" : "M0 0 m9 18 6-6-6-6"
}

import QtQuick
import QtQuick.Shapes

// The header logo: a circle with a check mark. Unlike an Icon its path fills
// the whole rectangle (no `size`, no centring); the stroke is the same.
Item {
    id: logo
    objectName: "logoMark"

    property color color: "#FFFFFF"

    Shape {
        objectName: "logoPath"
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            id: outline
            // The 24 x 24 view box, fitted uniformly into the rectangle less one stroke width.
            readonly property real unit: Math.max(Math.min(logo.width, logo.height) - 2, 0) / 24
            scale: Qt.size(unit, unit)
            fillColor: "transparent"
            strokeColor: logo.color
            strokeWidth: 2
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.MiterJoin
            miterLimit: 4
            // The ring is one open sub-path; with round caps it closes visibly.
            PathSvg { path: "M2 12 A10 10 0 1 0 22 12 A10 10 0 1 0 2 12 M7.2 12.4 L10.8 16 L17 8.4" }
        }
        transform: Translate {
            x: (logo.width - 24 * outline.unit) / 2
            y: (logo.height - 24 * outline.unit) / 2
        }
    }
}

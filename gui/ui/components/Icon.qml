import QtQuick
import QtQuick.Shapes
import Quorvantis

// A line glyph: an outline in a 24 x 24 box, stroked 2 px wide in `color` and
// never filled, drawn as a `size` x `size` square centred in the frame that the
// host gives it. The glyph components (CircleCheckIcon, ...) set `outline`.
Item {
    id: frame
    objectName: "iconFrame"

    property real size: 16
    property color color: "#FFFFFF"
    // The glyph in SVG path syntax, in view-box units (0 to 24 on both axes).
    property string outline: ""

    // Outline of a full circle, starting at its leftmost point.
    function circle(cx, cy, r) {
        return `M${cx - r} ${cy} A${r} ${r} 0 1 0 ${cx + r} ${cy} A${r} ${r} 0 1 0 ${cx - r} ${cy} Z`
    }

    implicitWidth: size
    implicitHeight: size
    // Exactly `size` wide in a stack, any height: the glyph is centred in it.
    StackBox.minimumWidth: size
    StackBox.maximumWidth: size
    StackBox.preferredWidth: 0
    StackBox.preferredHeight: 0

    // The software renderer draws a Shape unclipped where it lies wholly
    // outside its clip; there the glyph is painted instead (GlyphPainting).
    readonly property bool painted: GraphicsInfo.api === GraphicsInfo.Software

    Item {
        id: box
        objectName: "iconBox"
        anchors.fill: parent

        Shape {
            id: glyph
            objectName: "iconGlyph"
            x: (box.width - frame.size) / 2
            y: (box.height - frame.size) / 2
            width: frame.size
            height: frame.size
            visible: !frame.painted
            antialiasing: true
            // The view box is fitted into the square less one stroke width, half a stroke in from its corner;
            // scaling the path (not the item) keeps the stroke 2 px at every size.
            transform: Translate { x: 1; y: 1 }

            ShapePath {
                readonly property real unit: Math.max(frame.size - 2, 0) / 24
                scale: Qt.size(unit, unit)
                fillColor: "transparent"
                strokeColor: frame.color
                strokeWidth: 2
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.MiterJoin
                miterLimit: 4
                PathSvg { path: frame.painted ? "" : frame.outline }
            }
        }

        GlyphPainting {
            objectName: "iconPainting"
            x: glyph.x
            y: glyph.y
            width: frame.size
            height: frame.size
            visible: frame.painted
            outline: frame.painted ? frame.outline : ""
            color: frame.color
        }
    }
}

import QtQuick
import Quorvantis

// Icon of the folder summary: no folder chosen.
CircleXIcon {
    objectName: "BaselineStateIconNoFolder"
    size: 16
    color: Theme.text_subtle
}

import QtQuick
import Quorvantis

// Icon of the folder summary: saving the baseline failed.
CircleAlertIcon {
    objectName: "BaselineStateIconSaveFailed"
    size: 16
    color: Theme.danger
}

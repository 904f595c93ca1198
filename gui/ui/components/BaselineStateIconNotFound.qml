import QtQuick
import Quorvantis

// Icon of the folder summary: no baseline found.
ShieldAlertIcon {
    objectName: "BaselineStateIconNotFound"
    size: 16
    color: Theme.warning
}

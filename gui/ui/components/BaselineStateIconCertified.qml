import QtQuick
import Quorvantis

// Icon of the folder summary: a certified baseline.
ShieldCheckIcon {
    objectName: "BaselineStateIconCertified"
    size: 16
    color: Theme.success
}

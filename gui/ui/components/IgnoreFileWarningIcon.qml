import QtQuick
import Quorvantis

// Header glyph of the Ignore File dialog for a critical file.
TriangleAlertIcon {
    objectName: "IgnoreFileWarningIcon"
    size: 18
    color: Theme.danger_text
}

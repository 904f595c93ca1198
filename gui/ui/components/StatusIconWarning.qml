import QtQuick

// Icon of the status line: a warning or a cancel.
// The host binds `color` (the root's result or status colour).
TriangleAlertIcon {
    objectName: "StatusIconWarning"
    size: 16
}

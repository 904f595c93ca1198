import QtQuick

// Icon of the result banner: a warning result.
// The host binds `color` (the root's result or status colour).
TriangleAlertIcon {
    objectName: "ResultIconWarning"
    size: 20
}

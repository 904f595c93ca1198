import QtQuick

// Icon of the status line: success.
// The host binds `color` (the root's result or status colour).
CircleCheckIcon {
    objectName: "StatusIconSuccess"
    size: 16
}

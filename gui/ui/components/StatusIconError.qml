import QtQuick

// Icon of the status line: an error.
// The host binds `color` (the root's result or status colour).
CircleXIcon {
    objectName: "StatusIconError"
    size: 16
}

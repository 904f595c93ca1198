import QtQuick

// Icon of the status line: information.
// The host binds `color` (the root's result or status colour).
InfoIcon {
    objectName: "StatusIconInfo"
    size: 16
}

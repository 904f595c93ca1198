import QtQuick

// Icon of the result banner: a failed result.
// The host binds `color` (the root's result or status colour).
CircleXIcon {
    objectName: "ResultIconFailed"
    size: 20
}

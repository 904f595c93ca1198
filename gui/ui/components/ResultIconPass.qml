import QtQuick

// Icon of the result banner: a passed result.
// The host binds `color` (the root's result or status colour).
CircleCheckIcon {
    objectName: "ResultIconPass"
    size: 20
}

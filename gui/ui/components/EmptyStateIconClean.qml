import QtQuick
import Quorvantis

// Icon of the findings empty state: nothing found.
CircleCheckIcon {
    objectName: "EmptyStateIconClean"
    size: 22
    color: Theme.success
}

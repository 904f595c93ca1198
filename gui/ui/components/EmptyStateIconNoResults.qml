import QtQuick
import Quorvantis

// Icon of the findings empty state: nothing verified yet.
SearchIcon {
    objectName: "EmptyStateIconNoResults"
    size: 22
    color: Theme.text_subtle
}

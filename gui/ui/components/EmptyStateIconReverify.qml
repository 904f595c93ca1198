import QtQuick
import Quorvantis

// Icon of the findings empty state: verify again.
InfoIcon {
    objectName: "EmptyStateIconReverify"
    size: 22
    color: Theme.text_muted
}

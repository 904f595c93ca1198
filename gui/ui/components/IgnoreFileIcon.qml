import QtQuick
import Quorvantis

// Header glyph of the Ignore File dialog for an ordinary file.
EyeOffIcon {
    objectName: "IgnoreFileIcon"
    size: 18
    color: Theme.text_muted
}

import QtQuick
import Quorvantis

// The window's header: logo, name, subtitle, then the version link (which
// checks for updates) and the settings button at the right.
Rectangle {
    id: headerBar
    objectName: "headerBar"

    required property string app_version

    signal check_updates()
    signal open_settings()

    color: Theme.app_background
    StackBox.sizeFrom: headerRow

    StackBox {
        id: headerRow
        anchors.fill: parent
        direction: StackBox.Row
        leftPadding: Theme.bar_padding
        rightPadding: Theme.bar_padding
        topPadding: 16
        bottomPadding: 16
        spacing: 10

        Item {
            objectName: "headerLogo"
            StackBox.minimumWidth: 22
            StackBox.maximumWidth: 22
            StackBox.minimumHeight: 22
            StackBox.maximumHeight: 22

            LogoMark {
                anchors.fill: parent
                color: Theme.accent
            }
        }
        Text {
            objectName: "headerTitle"
            text: "Quorvantis"
            textFormat: Text.PlainText
            font.pixelSize: 17
            font.weight: 700
            color: Theme.text_primary
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "headerSubtitle"
            text: "Fast Offline Game Integrity Verifier"
            textFormat: Text.PlainText
            font.pixelSize: Theme.font_body
            font.weight: 400
            color: Theme.text_subtle
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { objectName: "headerSpacer" }
        MouseArea {
            id: versionLink
            objectName: "versionButton"
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            StackBox.minimumWidth: 52
            StackBox.maximumWidth: 52
            StackBox.minimumHeight: 30
            StackBox.maximumHeight: 30
            onClicked: headerBar.check_updates()

            Text {
                objectName: "versionText"
                // Its natural size, centred in the link.
                width: Math.ceil(implicitWidth)
                height: Math.ceil(implicitHeight)
                x: (versionLink.width - width) / 2
                y: (versionLink.height - height) / 2
                text: "v" + headerBar.app_version
                textFormat: Text.PlainText
                font.pixelSize: Theme.font_detail
                font.weight: 400
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: versionLink.containsMouse ? Theme.accent : Theme.text_subtle
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        MouseArea {
            id: settingsButton
            objectName: "settingsButton"
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            StackBox.minimumWidth: 30
            StackBox.maximumWidth: 30
            StackBox.minimumHeight: 30
            StackBox.maximumHeight: 30
            onClicked: headerBar.open_settings()

            SettingsIcon {
                objectName: "settingsGear"
                anchors.fill: parent
                size: 16
                color: settingsButton.containsMouse ? Theme.accent : Theme.text_subtle
            }
        }
    }
}

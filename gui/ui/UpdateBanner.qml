import QtQuick
import Quorvantis

// The strip that offers a newer version: arrow, title (and release notes),
// the download status while the page opens, then "Later" and "Get Update".
// While the page opens both buttons are dimmed and ignore the pointer.
Rectangle {
    id: banner
    objectName: "UpdateBanner"

    required property string update_version
    required property string update_notes
    required property string download_status

    signal update_later()
    signal open_download_page()

    readonly property bool buttonsEnabled: download_status === ""

    // A button of the banner: its label with 11 px at both sides, no icon,
    // no pressed look and no keyboard focus.
    component BannerButton: Item {
        id: button

        property alias label: caption.text
        property alias labelWeight: caption.font.weight
        property alias labelColor: caption.color
        property alias fill: face.color
        property alias borderWidth: face.border.width
        readonly property alias hovered: area.containsMouse

        signal clicked()

        StackBox.sizeFrom: content
        StackBox.maximumWidth: 220
        // A row too narrow for everything takes the room from the notes column
        // (whose notes line elides), never from the buttons' labels.
        StackBox.minimumWidth: Math.min(content.preferredWidth, 220)
        StackBox.horizontalStretch: 0
        StackBox.minimumHeight: 32
        StackBox.maximumHeight: 32

        Rectangle {
            id: face
            objectName: "bannerButtonFace"
            width: button.width
            height: 32
            radius: Theme.radius_control
            border.color: Theme.border

            StackBox {
                id: content
                anchors.fill: parent
                direction: StackBox.Row
                leftPadding: Theme.button_padding
                rightPadding: Theme.button_padding

                Text {
                    id: caption
                    objectName: "bannerButtonLabel"
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.font_body
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            MouseArea {
                id: area
                objectName: "bannerButtonArea"
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: button.clicked()
            }
        }
    }

    color: Theme.accent_subtle

    StackBox.sizeFrom: row

    StackBox {
        id: row
        objectName: "updateBannerRow"

        // With room to spare the group keeps its natural width and stands
        // centred; otherwise it is fitted into the banner from the left.
        readonly property bool roomy: banner.width > preferredWidth
        x: roomy ? (banner.width - preferredWidth) / 2 : 0
        width: roomy ? preferredWidth : banner.width
        height: banner.height
        direction: StackBox.Row
        leftPadding: Theme.bar_padding
        rightPadding: 14
        topPadding: 10
        bottomPadding: 10
        spacing: 10

        ArrowRightIcon {
            objectName: "updateBannerArrow"
            size: 18
            color: Theme.accent
        }
        StackBox {
            objectName: "updateBannerTitleColumn"
            spacing: 2

            Text {
                objectName: "updateBannerTitle"
                text: "Quorvantis v" + banner.update_version + " is available"
                textFormat: Text.PlainText
                maximumLineCount: 1
                font.pixelSize: Theme.font_body
                font.weight: Font.DemiBold
                color: Theme.text_primary
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignTop
                wrapMode: Text.NoWrap
                // The version comes from the server and can be any length.
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Loader {
                objectName: "updateNotesSlot"
                active: banner.update_notes !== ""
                sourceComponent: UpdateNotesLine { update_notes: banner.update_notes }
            }
        }
        Item { objectName: "updateBannerSpacer" }
        Loader {
            objectName: "downloadStatusSlot"
            active: banner.download_status !== ""
            sourceComponent: DownloadStatusLine { download_status: banner.download_status }
        }
        BannerButton {
            objectName: "updateLaterButton"
            enabled: banner.buttonsEnabled
            opacity: enabled ? 1 : 0.45
            label: "Later"
            labelWeight: Font.Normal
            labelColor: enabled ? Theme.text_primary : Theme.disabled_label
            fill: enabled && hovered ? Theme.control : Theme.surface
            borderWidth: 1
            onClicked: banner.update_later()
        }
        BannerButton {
            objectName: "getUpdateButton"
            enabled: banner.buttonsEnabled
            opacity: enabled ? 1 : 0.45
            label: enabled ? "Get Update" : "Opening…"
            labelWeight: Font.DemiBold
            labelColor: enabled ? Theme.on_accent : Theme.disabled_label
            // The enabled fills are the same in both schemes; only the disabled one follows the scheme.
            fill: enabled ? (hovered ? Theme.update_action_hover : Theme.update_action) : Theme.accent
            borderWidth: 0
            onClicked: banner.open_download_page()
        }
    }
}

import QtQuick
import Quorvantis

// Shown before the update banner's buttons while the download page opens.
Text {
    objectName: "DownloadStatusLine"

    required property string download_status

    text: download_status
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_detail
    color: Theme.text_muted
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.NoWrap
    maximumLineCount: 1

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

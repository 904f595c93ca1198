import QtQuick
import Quorvantis

// The card shown while a run is busy: "PROGRESS" with the read rate and the
// elapsed time on top, the bar, then the file count and the current file.
// Display only; it raises nothing.
Rectangle {
    id: panel
    objectName: "ProgressPanel"

    required property real progress
    required property string progress_text
    required property string rate_text
    required property string elapsed_text
    required property string current_file

    color: Theme.surface
    border.width: 1
    border.color: Theme.border
    radius: Theme.radius_card

    StackBox.sizeFrom: column

    StackBox {
        id: column
        objectName: "progressColumn"
        anchors.fill: parent
        topPadding: 14
        bottomPadding: 14
        leftPadding: Theme.card_padding
        rightPadding: Theme.card_padding
        spacing: 8

        StackBox {
            objectName: "progressTopRow"
            direction: StackBox.Row
            spacing: 10

            Text {
                objectName: "progressCaption"
                text: "PROGRESS"
                textFormat: Text.PlainText
                font.pixelSize: Theme.font_caption
                font.weight: Font.DemiBold
                font.letterSpacing: 0.6
                color: Theme.caption_text
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { objectName: "progressTopFiller" }
            GaugeIcon {
                objectName: "progressGaugeIcon"
                size: 14
                color: Theme.accent
            }
            Text {
                objectName: "progressRateText"
                text: panel.rate_text
                textFormat: Text.PlainText
                maximumLineCount: 1
                font.pixelSize: Theme.font_body
                font.weight: Font.DemiBold
                color: Theme.accent
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ClockIcon {
                objectName: "progressClockIcon"
                size: 14
                color: Theme.text_subtle
            }
            Text {
                objectName: "progressElapsedText"
                text: panel.elapsed_text
                textFormat: Text.PlainText
                maximumLineCount: 1
                font.pixelSize: Theme.font_body
                color: Theme.text_muted
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        // The bar: the fill is centred in the track and grows towards both ends.
        Rectangle {
            id: track
            objectName: "progressTrack"

            readonly property real value: panel.progress / 100
            readonly property real fillWidth: value * width

            color: Theme.progress_track
            radius: 3
            StackBox.minimumHeight: 6
            StackBox.maximumHeight: 6
            StackBox.preferredHeight: 0

            Item {
                objectName: "progressFillLayer"
                width: track.width
                height: 6

                Rectangle {
                    objectName: "progressFill"
                    x: (track.width - track.fillWidth) / 2
                    width: track.fillWidth
                    height: 6
                    radius: 3
                    color: Theme.accent
                }
            }
        }

        StackBox {
            objectName: "progressBottomRow"
            direction: StackBox.Row
            spacing: 8

            FilesIcon {
                objectName: "progressFilesIcon"
                size: 14
                color: Theme.text_subtle
            }
            Text {
                objectName: "progressCountText"
                text: panel.progress_text
                textFormat: Text.PlainText
                maximumLineCount: 1
                font.pixelSize: Theme.font_detail
                color: Theme.text_muted
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { objectName: "progressBottomFiller" }
            Loader {
                objectName: "currentFileSlot"
                active: panel.current_file !== ""
                sourceComponent: CurrentFileLine { current_file: panel.current_file }
            }
        }
    }
}

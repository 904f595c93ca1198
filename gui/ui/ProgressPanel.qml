import QtQuick
import Quorvantis

// The card shown while a run is busy: "PROGRESS" with the read rate and the
// elapsed time on top, the bar, then the file count and the current file.
// Display only; it reads the root and writes nothing.
Rectangle {
    id: panel
    objectName: "ProgressPanel"

    required property var root

    color: Theme.surface
    border.width: 1
    border.color: Theme.border
    radius: 10

    StackBox.sizeFrom: column

    StackBox {
        id: column
        objectName: "progressColumn"
        anchors.fill: parent
        topPadding: 14
        bottomPadding: 14
        leftPadding: 16
        rightPadding: 16
        spacing: 8

        StackBox {
            objectName: "progressTopRow"
            direction: StackBox.Row
            spacing: 10

            Text {
                objectName: "progressCaption"
                text: "PROGRESS"
                textFormat: Text.PlainText
                font.pixelSize: 11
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
                text: panel.root.rate_text
                textFormat: Text.PlainText
                maximumLineCount: 1
                font.pixelSize: 13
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
                text: panel.root.elapsed_text
                textFormat: Text.PlainText
                maximumLineCount: 1
                font.pixelSize: 13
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

            readonly property real value: panel.root.progress / 100
            readonly property real fillWidth: value * width

            color: Theme.dark ? "#2A2A2F" : "#E8EAEE"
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
                text: panel.root.progress_text
                textFormat: Text.PlainText
                maximumLineCount: 1
                font.pixelSize: 12
                color: Theme.text_muted
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { objectName: "progressBottomFiller" }
            Loader {
                objectName: "currentFileSlot"
                active: panel.root.current_file !== ""
                sourceComponent: CurrentFileLine { root: panel.root }
            }
        }
    }
}

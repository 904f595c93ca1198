import QtQuick
import Quorvantis

// The one-line message at the end of the bottom bar: an icon for its kind and
// the text, both in the kind's colour; errors in semi-bold. Without an icon
// (kind 0) the line asks for no spare width, so it sits at the bar's end.
StackBox {
    id: message
    objectName: "StatusMessage"

    required property int status_kind
    required property string status_text

    readonly property int kind: status_kind
    readonly property color statusColor: kind === StatusKind.Success ? Theme.success_text
                                         : kind === StatusKind.Error ? Theme.danger_text
                                         : kind === StatusKind.Warning ? Theme.warning_text
                                         : kind === StatusKind.Info ? Theme.accent : Theme.text_muted

    direction: StackBox.Row
    spacing: 6

    Loader {
        objectName: "statusIconSuccessSlot"
        active: message.kind === StatusKind.Success
        sourceComponent: StatusIconSuccess { color: message.statusColor }
    }
    Loader {
        objectName: "statusIconErrorSlot"
        active: message.kind === StatusKind.Error
        sourceComponent: StatusIconError { color: message.statusColor }
    }
    Loader {
        objectName: "statusIconWarningSlot"
        active: message.kind === StatusKind.Warning
        sourceComponent: StatusIconWarning { color: message.statusColor }
    }
    Loader {
        objectName: "statusIconInfoSlot"
        active: message.kind === StatusKind.Info
        sourceComponent: StatusIconInfo { color: message.statusColor }
    }
    Text {
        id: messageText
        objectName: "statusText"
        text: message.status_text
        textFormat: Text.PlainText
        maximumLineCount: 1
        font.pixelSize: Theme.font_body
        font.weight: message.kind === StatusKind.Error ? Font.DemiBold : Font.Normal
        color: message.statusColor
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        // The line is made inside a cell that is still 0 wide, and an eliding
        // text of width 0 reports no natural width; ask for the measured one.
        TextMetrics { id: natural; font: messageText.font; text: messageText.text }
        TextMetrics { id: ellipsis; font: messageText.font; text: "…" }
        StackBox.preferredWidth: Math.ceil(natural.advanceWidth)
        StackBox.minimumWidth: Math.min(Math.ceil(ellipsis.advanceWidth), Math.ceil(natural.advanceWidth))
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}

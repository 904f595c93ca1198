import QtQuick
import Quorvantis

// The outcome of the last run at the top of the findings card: a tinted card
// with the outcome's icon, a bold title and, when there is one, a detail line.
// Green for a pass, amber for a warning, red for anything else.
Rectangle {
    id: banner
    objectName: "ResultBanner"

    required property int result_kind
    required property string result_title
    required property string result_detail

    readonly property int kind: result_kind
    readonly property color accentColor: kind === ResultKind.Pass ? Theme.success : kind === ResultKind.Warning ? Theme.warning : Theme.danger
    readonly property color textColor: kind === ResultKind.Pass ? Theme.success_text
                                                  : kind === ResultKind.Warning ? Theme.warning_text : Theme.danger_text
    readonly property color backgroundColor: kind === ResultKind.Pass ? Theme.success_bg
                                                        : kind === ResultKind.Warning ? Theme.warning_bg : Theme.danger_bg

    color: backgroundColor
    radius: Theme.radius_box
    border.width: 0

    StackBox.sizeFrom: row
    // However little the content needs, the banner keeps this height.
    StackBox.minimumHeight: 46

    StackBox {
        id: row
        objectName: "resultRow"
        anchors.fill: parent
        direction: StackBox.Row
        padding: 12
        spacing: 10

        Loader {
            objectName: "resultIconPassSlot"
            active: banner.kind === ResultKind.Pass
            sourceComponent: ResultIconPass { color: banner.accentColor }
        }
        Loader {
            objectName: "resultIconWarningSlot"
            active: banner.kind === ResultKind.Warning
            sourceComponent: ResultIconWarning { color: banner.accentColor }
        }
        Loader {
            objectName: "resultIconFailedSlot"
            active: banner.kind === ResultKind.Fail
            sourceComponent: ResultIconFailed { color: banner.accentColor }
        }
        StackBox {
            objectName: "resultTextColumn"
            spacing: 1

            Text {
                objectName: "resultTitle"
                text: banner.result_title
                textFormat: Text.PlainText
                maximumLineCount: 1
                // An error's title can be any length: it is cut, never the window widened.
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                font.pixelSize: Theme.font_title
                font.weight: Font.Bold
                color: banner.textColor
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Loader {
                objectName: "resultDetailSlot"
                active: banner.result_detail !== ""
                sourceComponent: ResultDetailLine { result_detail: banner.result_detail }
            }
        }
        Item { objectName: "resultFiller" }
    }
}

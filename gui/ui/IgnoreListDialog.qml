import QtQuick
import QtQuick.Controls.Basic
import Quorvantis

// Every ignore pattern in force for the game folder: the user's own, each with
// "Remove", then the built-in ones, listed on demand. The one window property
// a dialog writes is here: the built-in header flips builtin_patterns_expanded.
DialogFrame {
    id: dialog
    objectName: "IgnoreListDialog"

    required property var root
    readonly property int builtinCount: root.builtin_patterns ? root.builtin_patterns.count : 0

    // The dialog's own callbacks, forwarded unchanged to the window's.
    signal open_ignore_file()
    signal close_ignore_list()
    onOpen_ignore_file: root.open_ignore_file()
    onClose_ignore_list: root.close_ignore_list()

    cardWidth: 560
    cardHeight: 480
    onBackdropClicked: close_ignore_list()

    DialogHeader {
        title: "Ignore List"
        ListIcon { anchors.fill: parent; size: 18; color: Theme.accent }
    }

    DialogParagraph {
        objectName: "explanation"
        text: "Files matching these patterns are skipped during every scan and reverification, so they never appear in findings."
        wrapWidth: 520
        font.pixelSize: 13
        color: Theme.text_muted
    }

    // Takes all the height the other cells leave; the list moves inside it.
    // The scroll view fills this cell rather than being the cell itself, so
    // that its own implicit size (which follows its content) stays out of the
    // column's layout.
    Item {
        id: scrollCell
        objectName: "scrollArea"
        StackBox.minimumHeight: 50
        StackBox.verticalStretch: 1

        ScrollView {
            id: scroll
            objectName: "patternScroll"
            anchors.fill: parent
            clip: true
            contentWidth: Math.max(520, list.minimumWidth)
            contentHeight: Math.max(scrollCell.height, list.minimumHeight)
            // The scroll view and its bars are not announced: only the texts in it are.
            Accessible.ignored: true

            // The style's bars, shown (and taking the pointer) only while there is something to scroll.
            ScrollBar.vertical: ScrollBar {
                parent: scroll
                x: scroll.mirrored ? 0 : scroll.width - width
                y: scroll.topPadding
                height: scroll.availableHeight
                active: scroll.ScrollBar.horizontal.active
                visible: size < 1
                Accessible.ignored: true
            }
            ScrollBar.horizontal: ScrollBar {
                parent: scroll
                x: scroll.leftPadding
                y: scroll.height - height
                width: scroll.availableWidth
                active: scroll.ScrollBar.vertical.active
                visible: size < 1
                Accessible.ignored: true
            }

            // Rows are packed at the top; height the rows leave stays empty below them.
            StackBox {
                id: list
                objectName: "listColumn"
                x: (scroll.contentWidth - 520) / 2
                width: 520
                height: scroll.contentHeight
                spacing: 6

                DialogText {
                    objectName: "caption"
                    text: "YOUR ENTRIES"
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    font.letterSpacing: 0.6
                    color: Theme.text_subtle
                    verticalAlignment: Text.AlignVCenter
                    StackBox.maximumHeight: Math.ceil(implicitHeight)
                }

                Repeater {
                    model: dialog.root.user_patterns
                    delegate: UserPatternRowView {
                        onRemove_clicked: dialog.root.remove_pattern(pattern)
                    }
                }

                Loader {
                    objectName: "emptyNoteSlot"
                    active: dialog.root.user_pattern_count === 0
                    sourceComponent: UserPatternsEmptyNote {}
                }

                Item {
                    objectName: "builtinHeader"
                    StackBox.sizeFrom: headerCells
                    StackBox.minimumHeight: 34
                    StackBox.maximumHeight: 34
                    StackBox.preferredHeight: 34

                    StackBox {
                        id: headerCells
                        anchors.fill: parent
                        direction: StackBox.Row
                        leftPadding: 4
                        spacing: 6

                        ChevronIcon {
                            size: 14
                            color: Theme.text_muted
                            expanded: dialog.root.builtin_patterns_expanded
                        }
                        DialogText {
                            objectName: "builtinLabel"
                            text: "Built-in (" + dialog.builtinCount + ") — always active"
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: Theme.text_muted
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                    }
                    MouseArea {
                        objectName: "builtinHeaderTouch"
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: dialog.root.builtin_patterns_expanded = !dialog.root.builtin_patterns_expanded
                    }
                }

                Loader {
                    objectName: "builtinListSlot"
                    active: dialog.root.builtin_patterns_expanded
                    sourceComponent: BuiltinPatternList { root: dialog.root }
                }
            }
        }
    }

    Rectangle {
        objectName: "restoreHint"
        color: Theme.app_background
        radius: 8
        StackBox.sizeFrom: hintRow

        StackBox {
            id: hintRow
            anchors.fill: parent
            direction: StackBox.Row
            padding: 10
            spacing: 8

            InfoIcon { size: 15; color: Theme.accent }
            DialogParagraph {
                objectName: "hintText"
                text: "Removing a pattern does not check the file. Run Verify to have it counted again."
                wrapWidth: 477
                font.pixelSize: 12
                color: Theme.text_muted
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    DialogFooter {
        DialogButton {
            id: openButton
            objectName: "openButton"
            text: "Open .quorvantisignore"
            glyph: Component {
                FolderOpenIcon {
                    anchors.fill: parent
                    size: 15
                    color: openButton.hovered ? Theme.accent : Theme.text_muted
                }
            }
            onClicked: dialog.open_ignore_file()
        }
        DialogButton {
            objectName: "closeButton"
            text: "Close"
            variant: "primary"
            onClicked: dialog.close_ignore_list()
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Quorvantis

// Every ignore pattern in force for the game folder: the user's own, each with
// "Remove", then the built-in ones, listed on demand. The built-in header asks
// for builtin_patterns_expanded to flip; the window holds the flag.
DialogFrame {
    id: dialog
    objectName: "IgnoreListDialog"

    required property QtObject user_patterns
    required property int user_pattern_count
    required property QtObject builtin_patterns
    required property bool builtin_patterns_expanded
    readonly property int builtinCount: builtin_patterns ? builtin_patterns.count : 0
    readonly property real rowHeight: 38
    // How far beyond what the scroll view shows user pattern rows are made:
    // scrolling a little finds them ready, and an assistive tool reads a good
    // stretch of the list around the view.
    readonly property real rowReach: 1200
    // The top of what the scroll view shows, in the list column's coordinates.
    readonly property real viewTop: scroll.contentItem ? scroll.contentItem.contentY : 0

    signal open_ignore_file()
    signal close_ignore_list()
    signal remove_pattern(string pattern)
    signal builtin_patterns_expanded_requested(bool expanded)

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
        font.pixelSize: Theme.font_body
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
                    font.pixelSize: Theme.font_caption
                    font.weight: Font.Bold
                    font.letterSpacing: 0.6
                    color: Theme.text_subtle
                    verticalAlignment: Text.AlignVCenter
                    StackBox.maximumHeight: Math.ceil(implicitHeight)
                }

                // One row per pattern, 38 high and 6 apart. The cell is as tall
                // as all of them, but rows are made (and reused) only where the
                // scroll view shows the list and a reach beyond: a file of
                // many thousand patterns costs what a few dozen rows cost.
                Loader {
                    id: userRows
                    objectName: "userRowsSlot"
                    readonly property int rowCount: dialog.user_patterns ? dialog.user_patterns.count : 0
                    readonly property real rowsHeight: Math.max(0, rowCount * (dialog.rowHeight + list.spacing) - list.spacing)
                    active: rowCount > 0
                    StackBox.minimumHeight: rowsHeight
                    StackBox.maximumHeight: rowsHeight
                    StackBox.preferredHeight: rowsHeight

                    sourceComponent: Item {
                        id: rowsCell
                        // The stretch of this cell whose rows are made: the view
                        // and the reach either side, moved with the view and kept
                        // inside the cell. Its height follows only the cell and
                        // the view's size, never the scroll position, so no jump
                        // of the view, up or down, can make it (and the rows in
                        // it) larger on the way, whatever order the bindings
                        // update in.
                        readonly property real windowHeight: Math.min(height, scroll.height + 2 * dialog.rowReach)
                        readonly property real windowTop: Math.max(0, Math.min(dialog.viewTop - dialog.rowReach - userRows.y,
                                                                                height - windowHeight))

                        ListView {
                            id: rowList
                            objectName: "userPatternRows"
                            width: rowsCell.width
                            // A window onto the rows that moves with the scroll view:
                            // each row still sits at its own place in the cell.
                            y: rowsCell.windowTop
                            height: rowsCell.windowHeight
                            contentY: originY + y
                            // A reset or another model moves the content to its top;
                            // the window goes back where it was once the list view is
                            // done with it.
                            function holdLater() {
                                Qt.callLater(() => {
                                    if (rowList) rowList.contentY = Qt.binding(() => rowList.originY + rowList.y)
                                })
                            }
                            onModelChanged: holdLater()
                            Connections {
                                target: dialog.user_patterns
                                function onModelReset() { rowList.holdLater() }
                            }
                            interactive: false
                            cacheBuffer: 0
                            reuseItems: true
                            spacing: list.spacing
                            model: dialog.user_patterns
                            delegate: UserPatternRowView {
                                id: row
                                width: rowList.width
                                height: dialog.rowHeight
                                onRemove_clicked: dialog.remove_pattern(pattern)
                                // A row kept for reuse is only culled from the screen; hidden
                                // outright, its texts leave the accessibility tree too.
                                ListView.onPooled: row.visible = false
                                ListView.onReused: row.visible = true
                            }
                        }
                    }
                }

                Loader {
                    objectName: "emptyNoteSlot"
                    active: dialog.user_pattern_count === 0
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
                            expanded: dialog.builtin_patterns_expanded
                        }
                        DialogText {
                            objectName: "builtinLabel"
                            text: "Built-in (" + dialog.builtinCount + ") — always active"
                            font.pixelSize: Theme.font_detail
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
                        onClicked: dialog.builtin_patterns_expanded_requested(!dialog.builtin_patterns_expanded)
                    }
                }

                Loader {
                    objectName: "builtinListSlot"
                    active: dialog.builtin_patterns_expanded
                    sourceComponent: BuiltinPatternList { builtin_patterns: dialog.builtin_patterns }
                }
            }
        }
    }

    Rectangle {
        objectName: "restoreHint"
        color: Theme.app_background
        radius: Theme.radius_box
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
                font.pixelSize: Theme.font_detail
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

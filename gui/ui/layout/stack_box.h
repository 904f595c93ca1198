#pragma once
// StackBox: a QML item that lays out its children as one stack (a row or a
// column) with the window's stack rules (see stack_solver.h).
//
// Each child is one cell, in child order. What a cell asks for:
//   - a nested StackBox: its combined constraints, as they are;
//   - a Text: its measured text (natural size rounded up; an eliding text may
//     shrink to the width of "…"; stretch 0);
//   - any other item: preferred = its implicit size, min 0, no max, stretch 1;
//   - a Loader: what its loaded item asks for; without an item the cell is
//     absent (no length, no spacing);
// then the cell rule (stretch at most 1; a nested StackBox skips it), then the
// attached overrides (StackBox.minimumWidth etc.) replace single fields. A
// Repeater is not a cell; its delegates are.
//
// The box polishes itself when a child, a child's constraints, its own
// settings or its size change, and places every child before the next frame.
// A child is wired when it comes and unwired when it goes, and the children
// are measured per layout, not per change: a box of N children costs about N,
// not N squared, to fill or to empty.
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ui/layout/stack_solver.h"

namespace qv {

// Per-child overrides. A field that was never set (or was reset) reads NaN and
// leaves the child's own value in place.
class StackBoxAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qreal minimumWidth READ minimumWidth WRITE setMinimumWidth RESET resetMinimumWidth NOTIFY changed)
    Q_PROPERTY(qreal maximumWidth READ maximumWidth WRITE setMaximumWidth RESET resetMaximumWidth NOTIFY changed)
    Q_PROPERTY(qreal preferredWidth READ preferredWidth WRITE setPreferredWidth RESET resetPreferredWidth NOTIFY changed)
    Q_PROPERTY(qreal horizontalStretch READ horizontalStretch WRITE setHorizontalStretch RESET resetHorizontalStretch
                   NOTIFY changed)
    Q_PROPERTY(qreal minimumHeight READ minimumHeight WRITE setMinimumHeight RESET resetMinimumHeight NOTIFY changed)
    Q_PROPERTY(qreal maximumHeight READ maximumHeight WRITE setMaximumHeight RESET resetMaximumHeight NOTIFY changed)
    Q_PROPERTY(
        qreal preferredHeight READ preferredHeight WRITE setPreferredHeight RESET resetPreferredHeight NOTIFY changed)
    Q_PROPERTY(qreal verticalStretch READ verticalStretch WRITE setVerticalStretch RESET resetVerticalStretch
                   NOTIFY changed)
    // Take the constraints of this item instead of the child's own, through the
    // cell rule: a card (a Rectangle) asks for what the StackBox inside it needs.
    Q_PROPERTY(QQuickItem* sizeFrom READ sizeFrom WRITE setSizeFrom NOTIFY changed)

public:
    explicit StackBoxAttached(QObject* parent) : QObject(parent) {}

#define QV_STACK_OVERRIDE(field, Name)                                  \
    qreal field() const { return get(field##_); }                       \
    void set##Name(qreal v) { set(field##_, v); }                       \
    void reset##Name() { set(field##_, std::nullopt); }
    QV_STACK_OVERRIDE(minimumWidth, MinimumWidth)
    QV_STACK_OVERRIDE(maximumWidth, MaximumWidth)
    QV_STACK_OVERRIDE(preferredWidth, PreferredWidth)
    QV_STACK_OVERRIDE(horizontalStretch, HorizontalStretch)
    QV_STACK_OVERRIDE(minimumHeight, MinimumHeight)
    QV_STACK_OVERRIDE(maximumHeight, MaximumHeight)
    QV_STACK_OVERRIDE(preferredHeight, PreferredHeight)
    QV_STACK_OVERRIDE(verticalStretch, VerticalStretch)
#undef QV_STACK_OVERRIDE

    QQuickItem* sizeFrom() const { return size_from_; }
    void setSizeFrom(QQuickItem* item);

    // Replaces the fields that were set.
    LayoutConstraints apply(LayoutConstraints c, Orientation axis) const;

signals:
    void changed();

private:
    static qreal get(const std::optional<qreal>& v);
    void set(std::optional<qreal>& field, std::optional<qreal> v);

    std::optional<qreal> minimumWidth_, maximumWidth_, preferredWidth_, horizontalStretch_;
    std::optional<qreal> minimumHeight_, maximumHeight_, preferredHeight_, verticalStretch_;
    QPointer<QQuickItem> size_from_;
};

class StackBox : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(StackBoxAttached)
    Q_PROPERTY(Direction direction READ direction WRITE setDirection NOTIFY settingsChanged)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY settingsChanged)
    // padding sets all four sides; a side set on its own wins over it.
    Q_PROPERTY(qreal padding READ padding WRITE setPadding NOTIFY settingsChanged)
    Q_PROPERTY(qreal leftPadding READ leftPadding WRITE setLeftPadding RESET resetLeftPadding NOTIFY settingsChanged)
    Q_PROPERTY(qreal topPadding READ topPadding WRITE setTopPadding RESET resetTopPadding NOTIFY settingsChanged)
    Q_PROPERTY(
        qreal rightPadding READ rightPadding WRITE setRightPadding RESET resetRightPadding NOTIFY settingsChanged)
    Q_PROPERTY(
        qreal bottomPadding READ bottomPadding WRITE setBottomPadding RESET resetBottomPadding NOTIFY settingsChanged)
    // Places the cells with every edge on a whole pixel, so that the 1 px borders
    // of cards that share spare room stay crisp (rounding both edges of a cell
    // keeps its neighbours touching and the spacing as set).
    Q_PROPERTY(bool wholePixels READ wholePixels WRITE setWholePixels NOTIFY settingsChanged)
    // The combined constraints this box reports to whatever holds it.
    Q_PROPERTY(qreal minimumWidth READ minimumWidth NOTIFY constraintsChanged)
    Q_PROPERTY(qreal maximumWidth READ maximumWidth NOTIFY constraintsChanged)
    Q_PROPERTY(qreal preferredWidth READ preferredWidth NOTIFY constraintsChanged)
    Q_PROPERTY(qreal horizontalStretch READ horizontalStretch NOTIFY constraintsChanged)
    Q_PROPERTY(qreal minimumHeight READ minimumHeight NOTIFY constraintsChanged)
    Q_PROPERTY(qreal maximumHeight READ maximumHeight NOTIFY constraintsChanged)
    Q_PROPERTY(qreal preferredHeight READ preferredHeight NOTIFY constraintsChanged)
    Q_PROPERTY(qreal verticalStretch READ verticalStretch NOTIFY constraintsChanged)

public:
    enum Direction { Row, Column };
    Q_ENUM(Direction)

    explicit StackBox(QQuickItem* parent = nullptr);
    ~StackBox() override;

    static StackBoxAttached* qmlAttachedProperties(QObject* object);

    Direction direction() const { return direction_; }
    void setDirection(Direction value);
    qreal spacing() const { return spacing_; }
    void setSpacing(qreal v);
    qreal padding() const { return padding_; }
    void setPadding(qreal v);
    qreal leftPadding() const { return left_.value_or(padding_); }
    void setLeftPadding(qreal v) { setSide(left_, v); }
    void resetLeftPadding() { setSide(left_, std::nullopt); }
    qreal topPadding() const { return top_.value_or(padding_); }
    void setTopPadding(qreal v) { setSide(top_, v); }
    void resetTopPadding() { setSide(top_, std::nullopt); }
    qreal rightPadding() const { return right_.value_or(padding_); }
    void setRightPadding(qreal v) { setSide(right_, v); }
    void resetRightPadding() { setSide(right_, std::nullopt); }
    qreal bottomPadding() const { return bottom_.value_or(padding_); }
    void setBottomPadding(qreal v) { setSide(bottom_, v); }
    void resetBottomPadding() { setSide(bottom_, std::nullopt); }
    bool wholePixels() const { return whole_pixels_; }
    void setWholePixels(bool v);

    // Combined constraints, computed on first use after a change.
    LayoutConstraints constraints(Orientation axis) const;
    qreal minimumWidth() const { return constraints(Orientation::Horizontal).min; }
    qreal maximumWidth() const { return constraints(Orientation::Horizontal).max; }
    qreal preferredWidth() const { return constraints(Orientation::Horizontal).preferred; }
    qreal horizontalStretch() const { return constraints(Orientation::Horizontal).stretch; }
    qreal minimumHeight() const { return constraints(Orientation::Vertical).min; }
    qreal maximumHeight() const { return constraints(Orientation::Vertical).max; }
    qreal preferredHeight() const { return constraints(Orientation::Vertical).preferred; }
    qreal verticalStretch() const { return constraints(Orientation::Vertical).stretch; }

    // How many times this box has looked at one of its children, to wire it or
    // to measure it: what laying it out costs, counted rather than timed.
    std::uint64_t childVisits() const { return child_visits_; }

signals:
    void settingsChanged();
    // Emitted when the combined constraints may have changed: once for any
    // number of changes, so that a binding that reads them does not measure
    // every child after each one. A box in a window emits at its next polish,
    // one still being built when it is complete; a finished box outside any
    // window, which is never polished, emits at once.
    void constraintsChanged();
    // Emitted at once when constraints that were read go stale. An enclosing
    // box follows this one: it only marks itself for layout, which is cheap.
    void constraintsInvalidated(QPrivateSignal);

protected:
    void componentComplete() override;
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private slots:
    void invalidate();
    // A watched Loader changed its item: rewires the children that reach it.
    void loaderItemChanged();

private:
    struct Cells {
        std::vector<QQuickItem*> items;  // the item each cell places (a Loader, not its content)
        std::vector<StackCell> cells;
    };
    // What one child is watched through: its connections, and the Loaders on
    // its way (the child itself, a loaded item, a sizeFrom item) whose new item
    // must be watched in turn.
    struct Wiring {
        std::vector<QMetaObject::Connection> connections;
        std::vector<const QObject*> loaders;
    };

    void setSide(std::optional<qreal>& side, std::optional<qreal> v);
    StackSpec stack_settings() const;
    Cells gather() const;
    void combine(const Cells& cells) const;
    void wire(QQuickItem* child);
    void unwire(QQuickItem* child);
    void rewire(QQuickItem* child);
    void watch(QQuickItem* item, int depth, QQuickItem* child, Wiring& wiring);

    Direction direction_ = Column;
    qreal spacing_ = 0;
    qreal padding_ = 0;
    bool whole_pixels_ = false;
    std::optional<qreal> left_, top_, right_, bottom_;

    mutable bool constraints_valid_ = false;
    mutable LayoutConstraints horizontal_, vertical_;
    mutable std::uint64_t child_visits_ = 0;
    // Constraints that were read went stale; constraintsChanged is due.
    bool notify_due_ = false;
    // Set while this box tells of new constraints inside its own polish: a
    // size change it causes is laid out by that same polish.
    bool notifying_ = false;
    std::unordered_map<const QQuickItem*, Wiring> wiring_;
    QMultiHash<const QObject*, QQuickItem*> loader_children_;
    bool tearing_down_ = false;
};

}  // namespace qv

/*
 * Lays child items out in a row or a column. gather asks each child, except Repeaters, for its
 * constraints, following Loaders, sizeFrom items and nested StackBoxes. combine caches the stack's
 * combined constraints, and updatePolish solves the cell rectangles and places the children. watch
 * connects each child's size-affecting signals to invalidate. invalidate drops the cache, requests
 * a polish, and emits constraintsChanged either at once or at the next polish or completion.
 * StackBoxAttached carries per-item overrides laid over what a cell asks for.
 */
#include "ui/layout/stack_box.h"

#include <QFont>
#include <QTextLayout>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QtQml/qqml.h>

#include <cmath>
#include <limits>

namespace qv {
namespace {

constexpr auto kH = Orientation::Horizontal;
constexpr auto kV = Orientation::Vertical;
// How far sizeFrom and Loader chains are followed; guards against a cycle.
constexpr int kMaxDepth = 8;
// Qt::ElideNone, the value of Text.elide for a text that never elides.
constexpr int kElideNone = 3;
// Text.NativeRendering, the value of Text.renderType for text drawn by the platform.
constexpr int kNativeRendering = 1;

// These types are recognised by class name through inherits(), with no link to the classes
// themselves.
bool is_loader(const QQuickItem* item) { return item->inherits("QQuickLoader"); }
bool is_repeater(const QQuickItem* item) { return item->inherits("QQuickRepeater"); }
bool is_text(const QQuickItem* item) { return item->inherits("QQuickText"); }

// Returns null when the Loader holds no item, or when its item is not a QQuickItem.
QQuickItem* loaded_item(const QQuickItem* loader) {
    return qobject_cast<QQuickItem*>(loader->property("item").value<QObject*>());
}

// With create set to false, this is null for an item that never got a StackBox attached object.
StackBoxAttached* attached_of(const QQuickItem* item) {
    return qobject_cast<StackBoxAttached*>(qmlAttachedPropertiesObject<StackBox>(item, false));
}

qreal real_property(const QObject* object, const char* name) { return object->property(name).toReal(); }

// present is false for a Loader with no content, or one past the depth limit; the cell still goes
// into the stack, flagged absent.
struct Asked {
    LayoutConstraints horizontal;
    LayoutConstraints vertical;
    bool present = true;
};

// The width of `line` on one line, laid out as the text item lays it out:
// with the font's design metrics unless it renders natively. (Plain font
// metrics are hinted, which makes a bold line a few pixels wider on Windows.)
double line_width(const QQuickItem* text, const QString& line) {
    QTextLayout layout(line, text->property("font").value<QFont>());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(text->property("renderType").toInt() != kNativeRendering);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine made = layout.createLine();
    layout.endLayout();
    return made.isValid() ? made.naturalTextWidth() : 0.0;
}

// A text asks for its natural size, rounded up to whole pixels. One that
// elides can shrink to the width of "…" (plus its paddings).
Asked measured_text(const QQuickItem* text) {
    // Natural sizes are rounded up: an implicit width of 37.2 asks for 38.
    double width = std::ceil(text->implicitWidth());
    const double height = std::ceil(text->implicitHeight());
    double min_width = width;
    if (text->property("elide").toInt() != kElideNone) {
        const double paddings = real_property(text, "leftPadding") + real_property(text, "rightPadding");
        // An eliding text laid out at width 0 reports a natural width of 0, and
        // would never be given room to grow: measure it on its own as well.
        width = std::max(width, std::ceil(line_width(text, text->property("text").toString()) + paddings));
        const double ellipsis = line_width(text, QString(QChar(0x2026))) + paddings;
        // The minimum is never above the natural width, so a text narrower than "…" keeps its own
        // width as its minimum.
        min_width = std::min(std::ceil(ellipsis), width);
    }
    // A text's constraints are minimum, no maximum, natural size and a stretch of 0; other items
    // get a minimum of 0 and a stretch of 1.
    return {{min_width, kNoMaximum, width, 0}, {height, kNoMaximum, height, 0}};
}

// What `item` asks for as a cell of a stack.
Asked ask(const QQuickItem* item, int depth) {
    // A Loader is measured through its content, one level deeper. The Loader's own overrides are
    // laid over the content's, so they win.
    if (is_loader(item)) {
        const QQuickItem* content = loaded_item(item);
        if (!content || depth >= kMaxDepth) return {{}, {}, false};
        Asked asked = ask(content, depth + 1);
        if (const StackBoxAttached* own = attached_of(item)) {
            asked.horizontal = own->apply(asked.horizontal, kH);
            asked.vertical = own->apply(asked.vertical, kV);
        }
        return asked;
    }

    const StackBoxAttached* own = attached_of(item);
    Asked asked;
    // A nested stack's constraints may trigger its own gather and combine when its cache is stale.
    if (const auto* box = qobject_cast<const StackBox*>(item)) {
        // A nested stack passes its combined constraints as they are.
        asked = {box->constraints(kH), box->constraints(kV)};
    } else {
        const QQuickItem* source = own ? own->sizeFrom() : nullptr;
        // A sizeFrom that names the item itself is ignored. Past kMaxDepth the item measures
        // itself instead.
        if (source && source != item && depth < kMaxDepth) {
            asked = ask(source, depth + 1);
        } else if (is_text(item)) {
            asked = measured_text(item);
        } else {
            asked = {{0, kNoMaximum, item->implicitWidth(), 1}, {0, kNoMaximum, item->implicitHeight(), 1}};
        }
        // cell_constraints adjusts measured values only; a nested stack's constraints bypass it.
        asked.horizontal = cell_constraints(asked.horizontal);
        asked.vertical = cell_constraints(asked.vertical);
    }
    // The item's overrides come last, over whichever measurement was used.
    if (own) {
        asked.horizontal = own->apply(asked.horizontal, kH);
        asked.vertical = own->apply(asked.vertical, kV);
    }
    return asked;
}

}  // namespace

// --- StackBoxAttached ---

qreal StackBoxAttached::get(const std::optional<qreal>& v) {
    // An unset override reads as NaN, which QML can tell apart from any size.
    return v.value_or(std::numeric_limits<qreal>::quiet_NaN());
}

// changed is emitted only for a real change; watch connects it to rewire the child.
void StackBoxAttached::set(std::optional<qreal>& field, std::optional<qreal> v) {
    if (field == v) return;
    field = v;
    emit changed();
}

void StackBoxAttached::setSizeFrom(QQuickItem* item) {
    if (size_from_ == item) return;
    size_from_ = item;
    emit changed();
}

// Each set override replaces one field of the asked constraints, and unset ones keep the measured
// value. For example, maximumWidth 100 over a text asking preferred 120 changes only its maximum.
LayoutConstraints StackBoxAttached::apply(LayoutConstraints c, Orientation axis) const {
    const bool h = axis == kH;
    const auto& min = h ? minimumWidth_ : minimumHeight_;
    const auto& max = h ? maximumWidth_ : maximumHeight_;
    const auto& preferred = h ? preferredWidth_ : preferredHeight_;
    const auto& stretch = h ? horizontalStretch_ : verticalStretch_;
    if (min) c.min = *min;
    if (max) c.max = *max;
    if (preferred) c.preferred = *preferred;
    if (stretch) c.stretch = *stretch;
    return c;
}

// --- StackBox ---

StackBox::StackBox(QQuickItem* parent) : QQuickItem(parent) {
    // Any setting change runs invalidate, so the combined constraints are rebuilt and the children
    // placed again.
    connect(this, &StackBox::settingsChanged, this, &StackBox::invalidate);
}

StackBox::~StackBox() {
    // Set first, so invalidate, rewire and loaderItemChanged return early while the children and
    // their signals go away.
    tearing_down_ = true;
    for (const auto& [child, wiring] : wiring_) {
        for (const auto& c : wiring.connections) disconnect(c);
    }
}

StackBoxAttached* StackBox::qmlAttachedProperties(QObject* object) { return new StackBoxAttached(object); }

void StackBox::setDirection(Direction value) {
    if (direction_ == value) return;
    direction_ = value;
    emit settingsChanged();
}

void StackBox::setSpacing(qreal v) {
    if (spacing_ == v) return;
    spacing_ = v;
    emit settingsChanged();
}

void StackBox::setPadding(qreal v) {
    if (padding_ == v) return;
    padding_ = v;
    emit settingsChanged();
}

void StackBox::setWholePixels(bool v) {
    if (whole_pixels_ == v) return;
    whole_pixels_ = v;
    emit settingsChanged();
}

// This is the common setter for the optional settings passed by reference.
void StackBox::setSide(std::optional<qreal>& side, std::optional<qreal> v) {
    if (side == v) return;
    side = v;
    emit settingsChanged();
}

StackSpec StackBox::stack_settings() const {
    // Row gives a horizontal stack; any other direction is vertical.
    return {direction_ == Row ? kH : kV, {leftPadding(), topPadding(), rightPadding(), bottomPadding()}, spacing_};
}

// Repeaters are skipped: they are not cells. The order of the cells and items follows childItems,
// and updatePolish relies on that order to place each item.
StackBox::Cells StackBox::gather() const {
    Cells out;
    const QList<QQuickItem*> children = childItems();
    out.items.reserve(static_cast<std::size_t>(children.size()));
    out.cells.reserve(static_cast<std::size_t>(children.size()));
    for (QQuickItem* child : children) {
        if (is_repeater(child)) continue;
        ++child_visits_;
        const Asked asked = ask(child, 0);
        out.items.push_back(child);
        out.cells.push_back({asked.horizontal, asked.vertical, asked.present});
    }
    return out;
}

// The cache members are written from const methods, so reading constraints can fill the cache on
// demand.
void StackBox::combine(const Cells& cells) const {
    horizontal_ = combined_constraints(stack_settings(), cells.cells, kH);
    vertical_ = combined_constraints(stack_settings(), cells.cells, kV);
    constraints_valid_ = true;
}

LayoutConstraints StackBox::constraints(Orientation axis) const {
    // The cache fills lazily, on the first read after an invalidation.
    if (!constraints_valid_) combine(gather());
    return axis == kH ? horizontal_ : vertical_;
}

// A polish is always requested, but the signals fire only when a valid cache is dropped, so
// repeated invalidations before a recompute signal once. An enclosing StackBox listens to
// constraintsInvalidated and invalidates in the same call chain. In a window, or before
// completion, constraintsChanged waits for updatePolish or componentComplete.
void StackBox::invalidate() {
    if (tearing_down_) return;
    polish();
    if (!constraints_valid_) return;
    constraints_valid_ = false;
    emit constraintsInvalidated(QPrivateSignal());
    if (window() || !isComponentComplete()) {
        notify_due_ = true;
    } else {
        notify_due_ = false;
        emit constraintsChanged();
    }
}

void StackBox::wire(QQuickItem* child) {
    // The map entry is created here, so a child is listed even when watch adds no connection.
    ++child_visits_;
    watch(child, 0, child, wiring_[child]);
}

// Unwiring an unknown child does nothing. Its Loader entries are removed along with its
// connections.
void StackBox::unwire(QQuickItem* child) {
    const auto it = wiring_.find(child);
    if (it == wiring_.end()) return;
    for (const auto& c : it->second.connections) disconnect(c);
    for (const QObject* loader : it->second.loaders) loader_children_.remove(loader, child);
    wiring_.erase(it);
}

void StackBox::rewire(QQuickItem* child) {
    if (tearing_down_) return;
    unwire(child);
    // A child that has moved to another parent is only unwired.
    if (child->parentItem() == this) wire(child);
    invalidate();
}

void StackBox::loaderItemChanged() {
    if (tearing_down_) return;
    // sender() is the Loader whose item changed; every child wired through that Loader is rewired.
    const QList<QQuickItem*> children = loader_children_.values(sender());
    for (QQuickItem* child : children) rewire(child);
}

void StackBox::watch(QQuickItem* item, int depth, QQuickItem* child, Wiring& wiring) {
    // Repeaters are not watched, and the depth limit ends sizeFrom and Loader cycles.
    if (is_repeater(item) || depth >= kMaxDepth) return;
    // Creating the attached object here means ask later finds it, and overrides set afterwards
    // still reach rewire.
    auto* own = qobject_cast<StackBoxAttached*>(qmlAttachedPropertiesObject<StackBox>(item, true));
    // New overrides may name a new sizeFrom item: the child is watched afresh.
    if (own) {
        wiring.connections.push_back(connect(own, &StackBoxAttached::changed, this, [this, child] { rewire(child); }));
    }

    // Connects a property's notify signal, found by name, to one of this box's slots. A property
    // that is missing or has no notify signal is skipped.
    auto on_notify = [&](QObject* sender, const char* property, const char* slot) {
        const QMetaObject* meta = sender->metaObject();
        const int index = meta->indexOfProperty(property);
        if (index < 0 || !meta->property(index).hasNotifySignal()) return;
        const QMetaMethod receiver = staticMetaObject.method(staticMetaObject.indexOfSlot(slot));
        wiring.connections.push_back(connect(sender, meta->property(index).notifySignal(), this, receiver));
    };

    if (is_loader(item)) {
        on_notify(item, "item", "loaderItemChanged()");
        // A multimap would otherwise hold the same Loader and child pair twice after repeated
        // watches.
        if (!loader_children_.contains(item, child)) loader_children_.insert(item, child);
        wiring.loaders.push_back(item);
        // The current content is watched too; a later swap arrives through loaderItemChanged,
        // which rewires from scratch.
        if (QQuickItem* content = loaded_item(item)) watch(content, depth + 1, child, wiring);
        return;
    }
    // A nested stack is followed through its invalidation signal alone, not through its implicit
    // size, which updatePolish sets.
    if (auto* box = qobject_cast<StackBox*>(item)) {
        wiring.connections.push_back(connect(box, &StackBox::constraintsInvalidated, this, &StackBox::invalidate));
        return;
    }
    wiring.connections.push_back(connect(item, &QQuickItem::implicitWidthChanged, this, &StackBox::invalidate));
    wiring.connections.push_back(connect(item, &QQuickItem::implicitHeightChanged, this, &StackBox::invalidate));
    if (is_text(item)) {
        on_notify(item, "elide", "invalidate()");
        on_notify(item, "font", "invalidate()");
        on_notify(item, "text", "invalidate()");
    }
    // The sizeFrom item is watched too, since its changes decide this cell's constraints.
    if (own && own->sizeFrom() && own->sizeFrom() != item) watch(own->sizeFrom(), depth + 1, child, wiring);
}

void StackBox::componentComplete() {
    QQuickItem::componentComplete();
    // Every child was wired as it came.
    invalidate();
    if (notify_due_ && !window()) {
        notify_due_ = false;
        emit constraintsChanged();
    }
}

void StackBox::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemChildAddedChange) {
        unwire(value.item);
        // Unwiring first keeps a child added twice from holding two sets of connections.
        wire(value.item);
        invalidate();
    } else if (change == ItemChildRemovedChange) {
        unwire(value.item);
        invalidate();
    }
}

void StackBox::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A resize made by a constraintsChanged listener during updatePolish starts no new polish; the
    // solve that follows already uses the new width and height.
    if (newGeometry.size() != oldGeometry.size() && !notifying_) polish();
}

void StackBox::updatePolish() {
    // The cells are gathered on every polish, even with a valid cache, because the item list is
    // needed for placement.
    Cells cells = gather();
    if (!constraints_valid_) combine(cells);
    if (notify_due_) {
        notify_due_ = false;
        notifying_ = true;
        emit constraintsChanged();
        notifying_ = false;
        // Whoever listened may have changed a child as well.
        if (!constraints_valid_) {
            cells = gather();
            combine(cells);
        }
    }
    setImplicitSize(horizontal_.preferred, vertical_.preferred);
    const std::vector<CellRect> rects = solve_stack(stack_settings(), cells.cells, width(), height());
    // Each rectangle's index matches the same index in cells.items.
    for (std::size_t i = 0; i < rects.size(); ++i) {
        CellRect r = rects[i];
        if (whole_pixels_) {
            // Edges are rounded rather than sizes, so neighbouring cells stay flush. For example,
            // x 10.4 and width 20.3 become x 10 and width 31 - 10 = 21.
            const double right = std::round(r.x + r.width);
            const double bottom = std::round(r.y + r.height);
            r.x = std::round(r.x);
            r.y = std::round(r.y);
            r.width = right - r.x;
            r.height = bottom - r.y;
        }
        QQuickItem* item = cells.items[i];
        item->setPosition({r.x, r.y});
        item->setSize({r.width, r.height});
    }
}

}  // namespace qv

/*
 * Two read-only Qt list models expose vectors of rows to QML through named roles, and get()
 * returns a whole row as a map for script code. Each model takes its vector by move and owns it.
 * The finding model never changes after construction. The pattern model's replace_rows compares
 * the new vector with the current one; when the new list is the old one with some rows dropped, it
 * signals row removals and per-row applied changes instead of a reset.
 */
#include "ui/list_models.h"

namespace qv {

namespace {

// Rejects invalid indexes and rows outside [0, size), so data() never reads past the vector; a row
// equal to size is out of range.
bool valid_row(const QModelIndex& index, std::size_t size) {
    return index.isValid() && index.row() >= 0 && static_cast<std::size_t>(index.row()) < size;
}

}  // namespace

FindingRowModel::FindingRowModel(std::vector<FindingRow> rows, QObject* parent)
    : QAbstractListModel(parent), rows_(std::move(rows)) {}

int FindingRowModel::rowCount(const QModelIndex& parent) const {
    // A list has only top-level rows: a valid parent means a query for children, which gets zero.
    return parent.isValid() ? 0 : count();
}

QVariant FindingRowModel::data(const QModelIndex& index, int role) const {
    // Out-of-range rows and unknown roles both give an empty QVariant.
    if (!valid_row(index, rows_.size())) return {};
    const FindingRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case PathRole: return row.path;
        case KindLabelRole: return row.kind_label;
        case DetailRole: return row.detail;
        default: return {};
    }
}

QHash<int, QByteArray> FindingRowModel::roleNames() const {
    return {{PathRole, "path"}, {KindLabelRole, "kind_label"}, {DetailRole, "detail"}};
}

QVariantMap FindingRowModel::get(int index) const {
    // An out-of-range index gives an empty map rather than failing.
    if (index < 0 || index >= count()) return {};
    const FindingRow& row = rows_[static_cast<std::size_t>(index)];
    return {{"path", row.path}, {"kind_label", row.kind_label}, {"detail", row.detail}};
}

IgnorePatternRowModel::IgnorePatternRowModel(std::vector<IgnorePatternRow> rows, QObject* parent)
    : QAbstractListModel(parent), rows_(std::move(rows)) {}

int IgnorePatternRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant IgnorePatternRowModel::data(const QModelIndex& index, int role) const {
    if (!valid_row(index, rows_.size())) return {};
    const IgnorePatternRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case PatternRole: return row.pattern;
        case BuiltinRole: return row.builtin;
        case AppliedRole: return row.applied;
        default: return {};
    }
}

QHash<int, QByteArray> IgnorePatternRowModel::roleNames() const {
    return {{PatternRole, "pattern"}, {BuiltinRole, "builtin"}, {AppliedRole, "applied"}};
}

void IgnorePatternRowModel::replace_rows(std::vector<IgnorePatternRow> rows) {
    // The runs of old rows that `rows` no longer has, if it keeps all others in order.
    std::vector<std::pair<int, int>> gone;  // first, last
    std::size_t kept = 0;
    // Rows match on pattern and builtin only, so a row whose applied flag alone flips still counts
    // as kept; that flag is compared after the removals.
    const auto same_line = [](const IgnorePatternRow& a, const IgnorePatternRow& b) {
        return a.pattern == b.pattern && a.builtin == b.builtin;
    };
    // This is a greedy walk: each old row either matches the next unmatched new row or joins a run
    // of gone rows. For example, with old a b c d e f and new a d f, b and c form run (1,2), e
    // forms (4,4), and kept ends at 3.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (kept < rows.size() && same_line(rows_[i], rows[kept])) {
            ++kept;
            continue;
        }
        const int row = static_cast<int>(i);
        if (!gone.empty() && gone.back().second == row - 1)
            gone.back().second = row;
        else
            gone.emplace_back(row, row);
    }
    // If some new rows were never matched, the new list has added or reordered rows, and removals
    // alone cannot produce it.
    if (kept != rows.size()) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        emit countChanged();
        return;
    }
    // Last run first, so that the earlier rows keep their numbers.
    for (auto run = gone.rbegin(); run != gone.rend(); ++run) {
        // The parent {} marks top-level rows, and the begin/end pair must bracket the erase so
        // that views see counts matching rows_.
        beginRemoveRows({}, run->first, run->second);
        rows_.erase(rows_.begin() + run->first, rows_.begin() + run->second + 1);
        endRemoveRows();
    }
    if (!gone.empty()) emit countChanged();
    // After the removals, rows_ and rows have the same length and line up index by index, so only
    // applied can differ; each changed row gets its own dataChanged limited to AppliedRole.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].applied == rows[i].applied) continue;
        rows_[i].applied = rows[i].applied;
        const QModelIndex at = index(static_cast<int>(i));
        emit dataChanged(at, at, {AppliedRole});
    }
}

QVariantMap IgnorePatternRowModel::get(int index) const {
    if (index < 0 || index >= count()) return {};
    const IgnorePatternRow& row = rows_[static_cast<std::size_t>(index)];
    return {{"pattern", row.pattern}, {"builtin", row.builtin}, {"applied", row.applied}};
}

}  // namespace qv

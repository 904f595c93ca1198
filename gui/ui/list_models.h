#pragma once
// Read-only list models behind the window's findings table and pattern lists.
// The controller builds a new model and assigns it; only the pattern lists are
// also brought up to date in place.
#include <QAbstractListModel>
#include <QString>

#include <vector>

namespace qv {

struct FindingRow {
    QString path;
    QString kind_label;
    QString detail;
    bool operator==(const FindingRow&) const = default;
};

struct IgnorePatternRow {
    QString pattern;
    bool builtin = false;
    bool applied = true;  // false: the line is in the file but does not take effect
    bool operator==(const IgnorePatternRow&) const = default;
};

class FindingRowModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count CONSTANT)
public:
    enum Role { PathRole = Qt::UserRole + 1, KindLabelRole, DetailRole };
    explicit FindingRowModel(std::vector<FindingRow> rows = {}, QObject* parent = nullptr);

    int count() const { return static_cast<int>(rows_.size()); }
    const std::vector<FindingRow>& rows() const { return rows_; }
    Q_INVOKABLE QVariantMap get(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<FindingRow> rows_;
};

// The one model edited in place: a pattern list of many thousand rows loses one
// row at a time, and its views keep every other row as it was.
class IgnorePatternRowModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { PatternRole = Qt::UserRole + 1, BuiltinRole, AppliedRole };
    explicit IgnorePatternRowModel(std::vector<IgnorePatternRow> rows = {}, QObject* parent = nullptr);

    int count() const { return static_cast<int>(rows_.size()); }
    const std::vector<IgnorePatternRow>& rows() const { return rows_; }
    // Makes `rows` the list. Rows that went, with the others in the same
    // order, are removed run by run, and a kept row whose line now applies or
    // no longer does is changed in place; any other change resets the model.
    void replace_rows(std::vector<IgnorePatternRow> rows);
    Q_INVOKABLE QVariantMap get(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    std::vector<IgnorePatternRow> rows_;
};

}  // namespace qv

#pragma once
// Read-only list models behind the window's findings table and pattern lists.
// A model is never edited in place: the controller builds a new one and assigns it.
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

class IgnorePatternRowModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count CONSTANT)
public:
    enum Role { PatternRole = Qt::UserRole + 1, BuiltinRole };
    explicit IgnorePatternRowModel(std::vector<IgnorePatternRow> rows = {}, QObject* parent = nullptr);

    int count() const { return static_cast<int>(rows_.size()); }
    const std::vector<IgnorePatternRow>& rows() const { return rows_; }
    Q_INVOKABLE QVariantMap get(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<IgnorePatternRow> rows_;
};

}  // namespace qv

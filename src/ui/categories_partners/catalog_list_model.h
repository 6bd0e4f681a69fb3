#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace tillwise {

// Rows of the partner or category list: the record's id and its cell texts.
// The id, as decimal text, is each row's identifier (IdRole).
class CatalogListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1 };

    struct Row {
        std::int64_t id = 0;
        QStringList cells; // one per column
    };

    explicit CatalogListModel(QStringList headings, QObject* parent = nullptr);

    // Replaces every row.
    void set_rows(std::vector<Row> rows);
    std::int64_t id_at(int row) const { return rows_.at(static_cast<std::size_t>(row)).id; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList headings_;
    std::vector<Row> rows_;
};

} // namespace tillwise

#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace tillwise {

// Rows of a list of stored records under fixed headings: each row's cell
// texts and the record's id, as decimal text, as the row's identifier
// (IdRole, as in every list).
class IdListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1 };

    struct Row {
        std::int64_t id = 0;
        QStringList cells; // one per column
    };

    explicit IdListModel(QStringList headings, QObject* parent = nullptr);

    // Replaces every row.
    void set_rows(std::vector<Row> rows);
    std::int64_t id_at(int row) const { return rows_.at(static_cast<std::size_t>(row)).id; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // The cell's text and the row's id; nothing for an index outside the list.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    // Whether `index` is a cell of this list.
    bool in_list(const QModelIndex& index) const;

private:
    QStringList headings_;
    std::vector<Row> rows_;
};

} // namespace tillwise

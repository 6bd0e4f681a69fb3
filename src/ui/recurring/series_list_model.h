#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace tillwise {

// Rows of the series list: the series id (IdRole, as in every list) and the
// cell texts.
class SeriesListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1 };
    enum Column { what, amount, rule, next_due, remaining };

    struct Row {
        std::int64_t id = 0;
        QStringList cells;  // one per column
    };

    explicit SeriesListModel(QStringList headings, QObject* parent = nullptr);

    void set_rows(std::vector<Row> rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList headings_;
    std::vector<Row> rows_;
};

}  // namespace tillwise

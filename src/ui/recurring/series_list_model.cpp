#include "ui/recurring/series_list_model.h"

namespace tillwise {

SeriesListModel::SeriesListModel(QStringList headings, QObject* parent)
    : QAbstractTableModel(parent), headings_(std::move(headings))
{
}

void SeriesListModel::set_rows(std::vector<Row> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int SeriesListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SeriesListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant SeriesListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == IdRole) {
        return QString::number(row.id);
    }
    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && index.column() == rule)) {
        return row.cells.value(index.column());
    }
    if (role == Qt::TextAlignmentRole && index.column() == amount) {
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant SeriesListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headings_.size()) {
        return headings_.at(section);
    }
    return {};
}

}  // namespace tillwise

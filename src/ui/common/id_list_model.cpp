/*
 * A flat table model over rows that set_rows replaces as a whole. Each row carries a record id and
 * its cell texts. Views get the cell text for display and the id, as decimal text, under IdRole,
 * with fixed horizontal headings.
 */
#include "ui/common/id_list_model.h"

namespace tillwise {

IdListModel::IdListModel(QStringList headings, QObject* parent)
    : QAbstractTableModel(parent), headings_(std::move(headings))
{
}

void IdListModel::set_rows(std::vector<Row> rows)
{
    // The reset makes attached views drop every index and selection before the row vector is
    // swapped.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int IdListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int IdListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

bool IdListModel::in_list(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && index.row() < rowCount() && index.column() < columnCount();
}

QVariant IdListModel::data(const QModelIndex& index, int role) const
{
    if (!in_list(index)) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // QStringList::value answers an empty string for a column past the row's own cells.
        return row.cells.value(index.column());
    case IdRole:
        return QString::number(row.id);
    default:
        return {};
    }
}

QVariant IdListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headings_.size()) {
        return {};
    }
    return headings_.at(section);
}

} // namespace tillwise

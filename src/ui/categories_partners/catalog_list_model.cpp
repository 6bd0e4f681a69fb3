/*
 * A flat table model over fixed column headings and rows that each carry an id and their cell
 * texts. set_rows replaces every row in one model reset.
 */
#include "ui/categories_partners/catalog_list_model.h"

namespace tillwise {

CatalogListModel::CatalogListModel(QStringList headings, QObject* parent)
    : QAbstractTableModel(parent), headings_(std::move(headings))
{
}

void CatalogListModel::set_rows(std::vector<Row> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int CatalogListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent has no children, which keeps the model flat.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CatalogListModel::columnCount(const QModelIndex& parent) const
{
    // The column count comes from the headings, not from the cells.
    return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant CatalogListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // A row with fewer cells than headings shows empty strings in the missing columns.
        return index.column() < row.cells.size() ? row.cells.at(index.column()) : QString();
    case IdRole:
        // The id is returned as text, whatever column is asked.
        return QString::number(row.id);
    default:
        return {};
    }
}

QVariant CatalogListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headings_.size()) {
        return {};
    }
    return headings_.at(section);
}

} // namespace tillwise

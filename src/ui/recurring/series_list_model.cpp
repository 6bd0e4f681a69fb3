#include "ui/recurring/series_list_model.h"

namespace tillwise {

QVariant SeriesListModel::data(const QModelIndex& index, int role) const
{
    if (!in_list(index)) {
        return {};
    }
    if (role == Qt::ToolTipRole && index.column() == rule) {
        return IdListModel::data(index, Qt::DisplayRole);
    }
    if (role == Qt::TextAlignmentRole && index.column() == amount) {
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    return IdListModel::data(index, role);
}

}  // namespace tillwise

#pragma once

#include "ui/common/id_list_model.h"

namespace tillwise {

// Rows of the series list: the rule's whole text also as the cell's tool
// tip, the amount right-aligned.
class SeriesListModel : public IdListModel {
    Q_OBJECT
public:
    enum Column { what, amount, rule, next_due, remaining };

    using IdListModel::IdListModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

}  // namespace tillwise

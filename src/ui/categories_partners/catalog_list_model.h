#pragma once

#include "ui/common/id_list_model.h"

namespace tillwise {

// Rows of the partner or category list.
class CatalogListModel : public IdListModel {
    Q_OBJECT
public:
    using IdListModel::IdListModel;
};

} // namespace tillwise

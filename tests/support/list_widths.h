#pragma once

// What a list column needs to show its heading and every cell whole: the
// heading in the bold the theme draws it in, with room for padding and the
// sort arrow, and each cell's text with the cell's padding.

#include "ui/common/screen_common.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

namespace tillwise::testing {

inline int column_need(const QTreeView* tree, int column)
{
    const QAbstractItemModel* model = tree->model();
    QFont bold = tree->header()->font();
    bold.setBold(true);
    int need =
        QFontMetrics(bold).horizontalAdvance(model->headerData(column, Qt::Horizontal).toString()) + kHeadingPadding;
    for (int row = 0; row < model->rowCount(); ++row) {
        need = std::max(need, tree->fontMetrics().horizontalAdvance(model->index(row, column).data().toString()) +
                                  kCellPadding);
    }
    return need;
}

} // namespace tillwise::testing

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

// Rows whose whole height shows in the list.
inline int rows_in_full_view(const QTreeView* tree)
{
    int rows = 0;
    for (int row = 0; row < tree->model()->rowCount(); ++row) {
        const QRect rect = tree->visualRect(tree->model()->index(row, 0));
        rows += rect.isValid() && rect.top() >= 0 && rect.bottom() < tree->viewport()->height() ? 1 : 0;
    }
    return rows;
}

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

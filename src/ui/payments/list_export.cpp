/*
 * Copies a tree view's list to CSV exactly as it stands on screen. The shown columns are written
 * in their visual order. Each row's currency, direction and status are then appended as codes,
 * read through model roles from the row's first cell. Cell values come from the model's raw role,
 * so money is written as a number and not as formatted text.
 */
#include "ui/payments/list_export.h"

#include "bank/csv_writer.h"
#include "ui/common/screen_common.h"

#include <QHeaderView>
#include <QTreeView>

#include <vector>

namespace tillwise {

void write_shown_list(const QTreeView& view, bank::CsvWriter& out)
{
    const QAbstractItemModel* model = view.model();
    const QHeaderView* header = view.header();
    // The person may have dragged columns around or hidden some: the file
    // follows what stands on the screen, left to right.
    std::vector<int> columns;
    // Walks visual positions left to right and maps each to its model column. Example: with the
    // amount column dragged to the front, `columns` starts with the amount's logical index; a
    // hidden section is skipped entirely.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !header->isSectionHidden(logical)) {
            columns.push_back(logical);
        }
    }

    bank::CsvRow record;
    for (const int column : columns) {
        record.push_back(bank::CsvCell::text(model->headerData(column, Qt::Horizontal).toString()));
    }
    for (const char* code : {"currency", "direction", "status"}) {
        record.push_back(bank::CsvCell::text(QString::fromLatin1(code)));
    }
    out.write_row(record);

    const int rows = model->rowCount();
    // The loop stops as soon as the writer reports a failure, so a failed file is not formatted
    // row after row for nothing.
    for (int row = 0; row < rows && out.ok(); ++row) {
        record.clear();
        for (const int column : columns) {
            const QVariant value = model->index(row, column).data(TransactionTableModel::RawRole);
            // Only values held as Money become numeric cells; dates, names and codes become text
            // cells.
            record.push_back(value.metaType() == QMetaType::fromType<Money>()
                                 ? bank::CsvCell::number(value.value<Money>())
                                 : bank::CsvCell::text(value.toString()));
        }
        // The three codes belong to the whole row, so they are read from column 0 whichever
        // columns are shown or moved.
        const QModelIndex first = model->index(row, 0);
        for (const int role : {int(TransactionTableModel::CurrencyRole), int(TransactionTableModel::DirectionTagRole),
                               int(TransactionTableModel::StatusTagRole)}) {
            record.push_back(bank::CsvCell::text(first.data(role).toString()));
        }
        out.write_row(record);
    }
}

} // namespace tillwise

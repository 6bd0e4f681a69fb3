#pragma once

class QTreeView;

namespace tillwise {

namespace bank {
class CsvWriter;
}

// A transaction list copied out as the person sees it: the rows the filters
// let through, in the order the headings sort them, with the columns shown in
// the order they stand. After them come each row's currency, direction and
// status as codes, which read the same in every language. The first record
// names the columns: the shown ones by their headings, the codes by their
// fixed names. Amounts are numbers, dates yyyy-MM-dd, names empty where the
// list shows "-".
void write_shown_list(const QTreeView& view, bank::CsvWriter& out);

} // namespace tillwise

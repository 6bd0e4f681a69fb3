/*
 * Runs the review step of a statement import and the list of past imports. The review dialog marks
 * lines already imported under their current or an older key, loads open payments due in a window
 * around the lines, asks bank::match_statement for proposals and hands everything to
 * StatementReviewModel. The model shows the lines and keeps each candidate payment held by at most
 * one line through holder_. Selecting a row fills a chooser of eligible payments, whose pick goes
 * to choose(), and every dataChanged refreshes the summary. Confirm turns the lines into entries
 * written by one database call; the history dialog lists imports and undoes one.
 */
#include "ui/statements/statement_review_dialog.h"

#include "app/busy_cursor.h"
#include "app/interactor.h"
#include "app/screen.h"
#include "app/services.h"
#include "i18n/currency_manager.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "theme/theme.h"
#include "util/numbers.h"

#include <QBoxLayout>
#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <unordered_set>

namespace tillwise {

namespace {

// An empty line currency falls back to the main currency. Incoming amounts get "+", every other
// direction the typographic minus, so an outgoing 12.50 reads "−" followed by the formatted
// amount.
QString signed_amount(const bank::StatementLine& line, const QString& main_currency)
{
    const QString currency = line.currency.isEmpty() ? main_currency : line.currency;
    const QString sign = line.direction == Direction::incoming ? QStringLiteral("+") : QStringLiteral("−");
    return sign + CurrencyManager::format_amount(line.amount, currency, false);
}


} // namespace

// ---- the model ------------------------------------------------------------------

StatementReviewModel::StatementReviewModel(std::vector<ReviewLine> lines, std::vector<TransactionRecord> candidates,
                                           const Localization& localization, QString main_currency,
                                           QObject* parent)
    : QAbstractTableModel(parent), lines_(std::move(lines)), candidates_(std::move(candidates)),
      holder_(candidates_.size(), -1), localization_(localization), main_currency_(std::move(main_currency))
{
    // holder_ starts at -1 for every candidate; this records, for each line that came with a
    // proposal, its row. choose() relies on this to find and release the line holding a candidate.
    for (std::size_t row = 0; row < lines_.size(); ++row) {
        if (lines_[row].candidate) {
            holder_[*lines_[row].candidate] = static_cast<int>(row);
        }
    }
}

int StatementReviewModel::rowCount(const QModelIndex& parent) const
{
    // A table has no children: any valid parent gets zero rows.
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int StatementReviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : column_count;
}

// Used both for the payment column and for the items of the dialog's chooser, so both read alike.
QString StatementReviewModel::payment_text(std::size_t candidate) const
{
    const TransactionRecord& c = candidates_[candidate];
    // A missing or empty partner name falls back to the description; with neither, the middle part
    // is empty.
    QString who = c.partner_name.value_or(QString());
    if (who.isEmpty()) {
        who = c.description.value_or(QString());
    }
    return c.due_date + QStringLiteral(" · ") + who + QStringLiteral(" · ") +
           CurrencyManager::format_amount(c.amount, c.currency, false);
}

QString StatementReviewModel::reason_text(const ReviewLine& line) const
{
    // The checks run in order. A line imported before and a line without a candidate each return a
    // single phrase; only a linked line gets the list built below.
    const auto t = [&](const char* key) { return localization_.t(QString::fromLatin1(key)); };
    if (line.imported_before) {
        return t("stmt_already_imported");
    }
    if (!line.candidate) {
        return t("stmt_reason_none");
    }
    const TransactionRecord& c = candidates_[*line.candidate];
    QStringList parts;
    // choose() drops the proposal whenever it links a line, so a missing proposal marks a link
    // made by hand.
    if (!line.proposal) {
        parts << t("stmt_reason_by_hand");
    }
    // Example: a line of 40 against a payment of 100 is partial, with 40, 100 and an open 60
    // passed to the translation.
    if (line.line.amount == c.amount) {
        parts << t("stmt_reason_exact");
    } else if (line.line.amount < c.amount) {
        parts << t("stmt_reason_partial")
              << localization_.t(QStringLiteral("stmt_reason_partial_open"), line.line.amount.format_grouped(),
                                 c.amount.format_grouped(), (c.amount - line.line.amount).format_grouped());
    } else {
        parts << t("stmt_reason_more");
    }
    const QDate booking = QDate::fromString(line.line.booking_date, Qt::ISODate);
    const QDate due = QDate::fromString(c.due_date, Qt::ISODate);
    // daysTo counts from the due date to the booking: due on the 1st and booked on the 4th gives 3
    // days late, booked on the 28th of the month before gives days early. An unparsable date makes
    // daysTo return 0, read as on the due date.
    const long long late = due.daysTo(booking);
    if (late > 0) {
        parts << localization_.t_count(QStringLiteral("stmt_days_late"), late);
    } else if (late < 0) {
        parts << localization_.t_count(QStringLiteral("stmt_days_early"), -late);
    } else {
        parts << t("stmt_on_due_date");
    }
    // These two reasons come only from the matcher, so a link made by hand never shows them.
    if (line.proposal && line.proposal->partner_named) {
        parts << t("stmt_reason_partner");
    }
    if (line.proposal && line.proposal->invoice_named) {
        parts << t("stmt_reason_invoice");
    }
    return parts.join(QStringLiteral(", "));
}

QVariant StatementReviewModel::data(const QModelIndex& index, int role) const
{
    // Also guards rows beyond the lines, which the vector indexing below would not survive.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const ReviewLine& line = lines_[static_cast<std::size_t>(index.row())];
    // Lines imported before return no check state at all, so no box is drawn for them.
    if (role == Qt::CheckStateRole && index.column() == settle_column && !line.imported_before) {
        return line.settle ? Qt::Checked : Qt::Unchecked;
    }
    // Greys every column of a line imported before.
    if (role == Qt::ForegroundRole && line.imported_before) {
        return QBrush(QColor(role_colour(ColourRole::hint_text)));
    }
    if (role == Qt::TextAlignmentRole && index.column() == amount_column) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    // The tooltip asks this method again for the display text of the same cell.
    if (role == Qt::ToolTipRole && index.column() >= text_column) {
        // The whole text, where a narrow column cuts it short.
        return data(index, Qt::DisplayRole);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case date_column:
        return line.line.booking_date;
    case amount_column:
        return signed_amount(line.line, main_currency_);
    // Whitespace is simplified and empty parts dropped, so a line with only a description shows no
    // dangling separator.
    case text_column: {
        QStringList texts;
        for (const QString& text : {line.line.counterparty.simplified(), line.line.description.simplified()}) {
            if (!text.isEmpty()) {
                texts << text;
            }
        }
        return texts.join(QStringLiteral(" · "));
    }
    case payment_column:
        return line.candidate ? payment_text(*line.candidate) : QString();
    case reason_column:
        return reason_text(line);
    default:
        return {};
    }
}

namespace {

// A heading on two lines, broken at the space nearest its middle: the three
// text columns share what the fixed ones leave, and a long heading
// ("Gegenpartei / Verwendungszweck") would not fit their share on one line.
QString on_two_lines(const QString& heading)
{
    // Compares doubled distances to the middle to stay in integers. Example: "ab cd efgh" has size
    // 10 and spaces at 2 and 5; |4−10| is 6 and |10−10| is 0, so it breaks at 5. On a tie the
    // earlier space stays, and a heading without a space is returned unchanged.
    int best = -1;
    for (int at = heading.indexOf(u' '); at >= 0; at = heading.indexOf(u' ', at + 1)) {
        if (best < 0 || std::abs(2 * at - heading.size()) < std::abs(2 * best - heading.size())) {
            best = at;
        }
    }
    return best < 0 ? heading : heading.left(best) + u'\n' + heading.mid(best + 1);
}

} // namespace

QVariant StatementReviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The tooltip holds the heading whole, on one line.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        // Vertical headers and other roles keep the base class's behaviour.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // The keys follow the column order of the model's enum: settle, date, amount, text, payment,
    // reason.
    static const char* const keys[] = {"stmt_col_settle", "stmt_col_date",    "amount",
                                       "stmt_col_text",   "stmt_col_payment", "stmt_col_reason"};
    if (section < 0 || section >= column_count) {
        return {};
    }
    const QString heading = localization_.t(QString::fromLatin1(keys[section]));
    // Only the three text columns are broken for display; the fixed ones keep their heading on one
    // line.
    return role == Qt::DisplayRole && section >= text_column ? on_two_lines(heading) : heading;
}

Qt::ItemFlags StatementReviewModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // No bounds check on the row here, unlike data(): the index is taken to come from this model.
    const ReviewLine& line = lines_[static_cast<std::size_t>(index.row())];
    // Selectable but not enabled, so the view neither edits nor ticks such a line.
    if (line.imported_before) {
        // Shown, selectable for reading, never importable.
        return Qt::ItemIsSelectable;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == settle_column) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

bool StatementReviewModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the tick can be changed; every other cell is read-only.
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != settle_column) {
        return false;
    }
    ReviewLine& line = lines_[static_cast<std::size_t>(index.row())];
    if (line.imported_before) {
        return false;
    }
    line.settle = value.value<Qt::CheckState>() == Qt::Checked;
    // The dialog listens to dataChanged to recount the summary, so the tick must be announced.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

// Keeps holder_ consistent: a candidate given to this row is taken from the row that held it,
// which loses its proposal and its tick. Passing nullopt only unlinks the row.
void StatementReviewModel::choose(int row, std::optional<std::size_t> candidate)
{
    if (row < 0 || row >= rowCount()) {
        return;
    }
    ReviewLine& line = lines_[static_cast<std::size_t>(row)];
    // Picking the candidate a line already holds returns here, so its proposal and reasons
    // survive.
    if (line.imported_before || line.candidate == candidate) {
        return;
    }
    // Clears the other row's link and tick and repaints that whole row, since its payment, reason
    // and tick all change.
    const auto release = [&](int holder) {
        ReviewLine& other = lines_[static_cast<std::size_t>(holder)];
        holder_[*other.candidate] = -1;
        other.candidate.reset();
        other.proposal.reset();
        other.settle = false;
        emit dataChanged(index(holder, 0), index(holder, column_count - 1));
    };
    // Releasing the row's own candidate first frees that payment for other lines and drops the
    // proposal, so the new link reads as made by hand.
    if (line.candidate) {
        release(row);
    }
    if (candidate) {
        if (holder_[*candidate] >= 0) {
            release(holder_[*candidate]);
        }
        holder_[*candidate] = row;
        line.candidate = candidate;
        // A chosen payment is ticked at once; unlinking leaves the tick cleared by the release.
        line.settle = true;
    }
    emit dataChanged(index(row, 0), index(row, column_count - 1));
}

// ---- the review dialog ----------------------------------------------------------

StatementReviewDialog::StatementReviewDialog(QWidget* parent, Services& services, Database& database,
                                             const Localization& loc, const bank::ReadStatement& statement)
    : QDialog(parent), interactor_(services.interactor()), database_(database), loc_(loc),
      file_name_(statement.file_name)
{
    setWindowTitle(loc_.t(QStringLiteral("stmt_review_title")));
    resize(1000, 620);

    // The main currency fills in for lines and payments without one, both here and in
    // fill_choice().
    main_currency_ = database_.get_setting(QStringLiteral("default_currency"), QStringLiteral("RSD"));
    bank::MatchOptions options;
    options.main_currency = main_currency_;

    const std::vector<QString> keys = bank::line_keys(statement.lines);
    const auto imported = database_.find_imported_line_keys(keys);
    // The older-key lookup answers with line indices, hence the count(i) below, while the
    // current-key lookup answers with keys.
    const auto imported_under_older_key = database_.find_legacy_imported_lines(bank::legacy_line_keys(statement.lines));
    std::vector<TransactionRecord> candidates;
    // Without a window no payments are loaded and every line starts unmatched.
    if (const auto window = bank::candidate_due_window(statement.lines, options)) {
        candidates = database_.get_open_transactions_due(window->first, window->second);
    }
    std::vector<bool> skip(statement.lines.size(), false);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        skip[i] = imported.count(keys[i]) > 0 || imported_under_older_key.count(i) > 0;
    }
    // The skip flags keep lines imported before out of the matching, so they receive no proposals.
    const auto proposals = bank::match_statement(statement.lines, candidates, options, &skip);

    // Each line keeps its key; entries() writes it so a later import of the same line is
    // recognised.
    std::vector<ReviewLine> lines(statement.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].line = statement.lines[i];
        lines[i].key = keys[i];
        lines[i].imported_before = skip[i];
        if (proposals[i]) {
            lines[i].candidate = proposals[i]->candidate;
            lines[i].proposal = proposals[i];
            // Only a unique exact match is ticked; the rest wait for a click.
            lines[i].settle = proposals[i]->preselected;
        }
    }
    // The model takes the candidates over; their indices are what proposals, holder_ and the
    // chooser's item data refer to.
    model_ = new StatementReviewModel(std::move(lines), std::move(candidates), loc_, main_currency_, this);

    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    // Fixed row heights: a statement of ten thousand lines is never measured
    // line by line. Three lines of text each, so that a reason or a payment
    // wraps instead of being cut short.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Three line spacings of the table's font plus 10 pixels of padding per row.
    table_->verticalHeader()->setDefaultSectionSize(3 * table_->fontMetrics().lineSpacing() + 10);
    table_->setWordWrap(true);
    table_->setTextElideMode(Qt::ElideRight);
    // The tick, the date and the amount as wide as their headings and their
    // longest values; the three texts share the rest.
    QHeaderView* header = table_->horizontalHeader();
    const QFontMetrics values = table_->fontMetrics();
    const QFontMetrics headings = header->fontMetrics();
    // The heading's width in the header font plus 40 pixels.
    const auto heading_width = [&](int column) {
        return headings.horizontalAdvance(model_->headerData(column, Qt::Horizontal).toString()) + 40;
    };
    // Date and amount are sized for the wider of their heading and a sample value.
    const int widths[] = {heading_width(0), std::max(heading_width(1), values.horizontalAdvance(QStringLiteral("0000-00-00")) + 16),
                          std::max(heading_width(2), values.horizontalAdvance(QStringLiteral("\u2212000,000,000.00 RSD")) + 16)};
    for (int column = 0; column < 3; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        table_->setColumnWidth(column, widths[column]);
    }
    // The line's text and the payment take a share each when the dialog
    // first shows; the reason, the longest, the rest, and it follows the
    // dialog's width.
    for (int column = StatementReviewModel::text_column; column < StatementReviewModel::reason_column; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    }
    header->setStretchLastSection(true);
    // Headings start where their column starts, so a long one shows its first words.
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table_->setAccessibleName(loc_.t(QStringLiteral("stmt_review_title")));
    layout->addWidget(table_, 1);

    auto* choice_row = new QHBoxLayout();
    auto* caption = new QLabel(loc_.t(QStringLiteral("stmt_payment_for_line")) + QStringLiteral(":"), this);
    choice_ = new QComboBox(this);
    choice_->setMinimumContentsLength(40);
    choice_->setEnabled(false);
    caption->setBuddy(choice_);
    choice_row->addWidget(caption);
    choice_row->addWidget(choice_, 1);
    layout->addLayout(choice_row);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(loc_.t(QStringLiteral("cancel")), this);
    confirm_ = new QPushButton(loc_.t(QStringLiteral("stmt_confirm")), this);
    set_style_role(confirm_, QStringLiteral("Primary"));
    confirm_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    layout->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &StatementReviewDialog::confirm);
    // Moving to another row rebuilds the chooser for that row.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { fill_choice(); });
    // The first item carries no data and maps to nullopt, which unlinks the line. filling_ ignores
    // activations while fill_choice() rebuilds the list.
    connect(choice_, &QComboBox::activated, this, [this](int item) {
        if (filling_) {
            return;
        }
        const QVariant data = choice_->itemData(item);
        std::optional<std::size_t> candidate;
        if (data.isValid()) {
            candidate = data.value<qulonglong>();
        }
        model_->choose(table_->currentIndex().row(), candidate);
    });
    // Covers both ticks and choices, since setData and choose both emit dataChanged.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { update_summary(); });
    update_summary();
    // A statement whose every line came in before has nothing left to confirm.
    const auto& all = model_->lines();
    // Confirm stays enabled when at least one line can still be imported.
    confirm_->setEnabled(std::any_of(all.begin(), all.end(), [](const ReviewLine& l) { return !l.imported_before; }));
}

void StatementReviewDialog::showEvent(QShowEvent* event)
{
    // Widths are shared out on the first showing only; later showings keep whatever the user
    // dragged.
    QDialog::showEvent(event);
    if (shared_out_) {
        return;
    }
    shared_out_ = true;
    // The fixed columns, too, as wide as the theme's style needs for their
    // headings, which is known only now.
    QHeaderView* header = table_->horizontalHeader();
    int fixed = 0;
    for (int column = 0; column < StatementReviewModel::text_column; ++column) {
        table_->setColumnWidth(column, std::max(table_->columnWidth(column), header->sectionSizeHint(column)));
        fixed += table_->columnWidth(column);
    }
    // The space left after the fixed columns, never negative.
    const int free = std::max(0, table_->viewport()->width() - fixed);
    // Never narrower than the heading needs, in the font and padding the
    // theme's style gives the headings (known only now that it is shown).
    for (const int column : {StatementReviewModel::text_column, StatementReviewModel::payment_column}) {
        // Example: a viewport of 900 with 300 fixed leaves 600, so the text and the payment get
        // 168 each and the reason stretches over the rest.
        table_->setColumnWidth(column, std::max(free * 28 / 100, header->sectionSizeHint(column)));
    }
}

void StatementReviewDialog::fill_choice()
{
    // Set while clearing and refilling, so the activated handler does not call choose() for these
    // changes.
    filling_ = true;
    choice_->clear();
    const int row = table_->currentIndex().row();
    // No current row gives -1, and a line imported before cannot be linked; either leaves the
    // chooser empty and disabled.
    const bool usable = row >= 0 && !model_->lines()[static_cast<std::size_t>(row)].imported_before;
    choice_->setEnabled(usable);
    if (usable) {
        const ReviewLine& line = model_->lines()[static_cast<std::size_t>(row)];
        bank::MatchOptions options;
        options.main_currency = main_currency_;
        choice_->addItem(loc_.t(QStringLiteral("stmt_no_payment")));
        // Eligibility is computed with the same main currency the matcher used.
        for (std::size_t i : bank::eligible_candidates(line.line, model_->candidates(), options)) {
            choice_->addItem(model_->payment_text(i), QVariant::fromValue<qulonglong>(i));
            // The line's current payment is selected; if it is not among the eligible ones the
            // chooser stays on "no payment".
            if (line.candidate == i) {
                choice_->setCurrentIndex(choice_->count() - 1);
            }
        }
    }
    filling_ = false;
}

void StatementReviewDialog::update_summary()
{
    // Lines imported before never hold a candidate, since the matcher skips them and choose()
    // refuses them.
    int proposed = 0, before = 0, ticked = 0;
    for (const ReviewLine& line : model_->lines()) {
        before += line.imported_before ? 1 : 0;
        proposed += line.candidate ? 1 : 0;
        ticked += line.settle ? 1 : 0;
    }
    summary_->setText(loc_.t(QStringLiteral("stmt_summary"), model_->lines().size(), proposed, ticked, before));
}

std::vector<StatementLineEntry> StatementReviewDialog::entries() const
{
    std::vector<StatementLineEntry> entries;
    entries.reserve(model_->lines().size());
    for (const ReviewLine& line : model_->lines()) {
        // Lines imported before are recorded by the import that brought them first, so they are
        // left out here.
        if (line.imported_before) {
            continue; // recorded by the import that brought it first
        }
        StatementLineEntry entry;
        entry.line_key = line.key;
        entry.source_line = line.line.source_line;
        entry.booking_date = line.line.booking_date;
        entry.direction = line.line.direction;
        entry.amount = line.line.amount;
        entry.currency = line.line.currency;
        entry.description = line.line.description;
        entry.counterparty = line.line.counterparty;
        entry.reference = line.line.reference;
        // A linked, ticked line settles its payment: partial when the line pays less than the
        // payment, matched otherwise, even when it pays more.
        if (line.settle && line.candidate) {
            const TransactionRecord& payment = model_->candidates()[*line.candidate];
            entry.outcome =
                line.line.amount < payment.amount ? LineOutcome::partial : LineOutcome::matched;
            entry.transaction_id = payment.id;
        } else if (line.settle) {
            entry.outcome = LineOutcome::created;
        }
        // An unticked line is still written, with its outcome left at the entry's default.
        entries.push_back(std::move(entry));
    }
    return entries;
}

void StatementReviewDialog::confirm()
{
    // Built before the busy cursor and the try, outside what the error handler catches.
    const std::vector<StatementLineEntry> lines = entries();
    StatementConfirmation done;
    try {
        // The busy cursor lasts only for the database call and is gone before any message box
        // opens.
        const BusyCursor busy;
        done = database_.confirm_statement(file_name_, lines, main_currency_, bank::touched_payment_label);
    } catch (const std::exception& error) {
        // A failure keeps the dialog open with the user's choices, so they can retry or cancel.
        interactor_.show_error(this, loc_.t(QStringLiteral("error")),
                               known_failure_text(error, loc_)
                                   .value_or(loc_.t(QStringLiteral("stmt_import_failed")) + QStringLiteral("\n\n") +
                                             QString::fromUtf8(error.what())));
        return;
    }
    // Set only after a successful write; review_statement() reports it to its caller.
    written_ = true;
    interactor_.show_info(this, loc_.t(QStringLiteral("stmt_done_title")),
                          loc_.t(QStringLiteral("stmt_done"), done.matched, done.partial, done.created, done.skipped));
    accept();
}

// ---- the import history ---------------------------------------------------------

ImportHistoryDialog::ImportHistoryDialog(QWidget* parent, Services& services, Database& database,
                                         const Localization& loc)
    : QDialog(parent), interactor_(services.interactor()), database_(database), loc_(loc)
{
    // Column 5 holds the undo time; an empty cell means the import can still be undone.
    setWindowTitle(loc_.t(QStringLiteral("stmt_history")));
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({loc_.t(QStringLiteral("stmt_col_imported")), loc_.t(QStringLiteral("stmt_col_file")),
                            loc_.t(QStringLiteral("stmt_col_lines")), loc_.t(QStringLiteral("stmt_col_matched")),
                            loc_.t(QStringLiteral("stmt_col_created")), loc_.t(QStringLiteral("stmt_col_undone"))});
    list_->setAccessibleName(loc_.t(QStringLiteral("stmt_history")));
    layout->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    undo_ = new QPushButton(loc_.t(QStringLiteral("stmt_undo")), this);
    auto* close = new QPushButton(loc_.t(QStringLiteral("stmt_close")), this);
    buttons->addWidget(undo_);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(undo_, &QPushButton::clicked, this, &ImportHistoryDialog::undo_selected);
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Undo is offered only for a selected import that has not been undone.
        undo_->setEnabled(item && item->text(5).isEmpty());
    });
    refresh();
}

void ImportHistoryDialog::refresh()
{
    // Rebuilds from the database so undo times written by undo_selected() show.
    list_->clear();
    for (const StatementImportRecord& record : database_.get_statement_imports()) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, record.imported_at);
        item->setText(1, record.file_name);
        item->setText(2, QString::number(record.line_count));
        item->setText(3, QString::number(record.matched_count));
        item->setText(4, QString::number(record.created_count));
        item->setText(5, record.undone_at.value_or(QString()));
        // The import's id travels in the first column's item data for undo_selected().
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(record.id));
    }
    // Clearing the list drops the current item, so undo waits for a new selection.
    undo_->setEnabled(false);
}

void ImportHistoryDialog::undo_selected()
{
    QTreeWidgetItem* item = list_->currentItem();
    // Checked again here, because clicked can arrive without a preceding selection change.
    if (!item || !item->text(5).isEmpty()) {
        return;
    }
    const std::int64_t id = item->data(0, Qt::UserRole).toLongLong();
    if (!interactor_.ask_yes_no(this, loc_.t(QStringLiteral("confirm")),
                                loc_.t(QStringLiteral("stmt_undo_confirm"), item->text(1)))) {
        return;
    }
    std::vector<UntouchedPayment> left;
    try {
        const BusyCursor busy;
        // Returns the payments it reports as left behind; an empty list means everything was
        // reversed.
        left = database_.undo_statement_import(id);
    } catch (const std::exception& error) {
        interactor_.show_error(this, loc_.t(QStringLiteral("error")),
                               known_failure_text(error, loc_).value_or(QString::fromUtf8(error.what())));
        // Refreshed after a failure too, so the list shows what the database now holds.
        refresh();
        return;
    }
    refresh();
    if (left.empty()) {
        interactor_.show_info(this, loc_.t(QStringLiteral("success")), loc_.t(QStringLiteral("stmt_undo_done")));
        return;
    }
    QStringList names;
    for (const UntouchedPayment& payment : left) {
        // A deleted payment is named through its own phrase around its label.
        names << (payment.deleted ? loc_.t(QStringLiteral("stmt_payment_deleted"), payment.label)
                                  : payment.label);
    }
    interactor_.show_warning(this, loc_.t(QStringLiteral("warning")),
                             loc_.t(QStringLiteral("stmt_undo_left"), names.join(QStringLiteral("; "))));
}

// Modal; true only when Confirm wrote the statement, false after Cancel or closing.
bool review_statement(QWidget* parent, Services& services, Database& database, const Localization& loc,
                      const bank::ReadStatement& statement)
{
    StatementReviewDialog dialog(parent, services, database, loc, statement);
    dialog.exec();
    return dialog.written();
}

// Modal; undos are written by the dialog itself, so nothing is returned.
void show_import_history(QWidget* parent, Services& services, Database& database, const Localization& loc)
{
    ImportHistoryDialog dialog(parent, services, database, loc);
    dialog.exec();
}

} // namespace tillwise

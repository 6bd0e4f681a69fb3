/*
 * Turns a chosen bank statement file into a bank::ReadStatement. read_statement asks for a path
 * and takes a first look on a worker thread: OFX or camt XML is read whole and returned at once,
 * and anything else is split as CSV with a guessed layout, over which a layout saved for the same
 * profile key is laid. For CSV it then opens StatementReadingDialog, which holds the file bytes,
 * the rows read so far and the layout. Encoding or delimiter changes resplit the bytes, every
 * other choice relayouts the held rows, and both end in check, which enables Import. save_form
 * reads the whole file and leaves a pending profile for the caller to keep once the import is
 * confirmed.
 */
#include "ui/statements/statement_reading_dialog.h"

#include "app/interactor.h"
#include "app/screen.h"
#include "app/services.h"
#include "bank/camt_reader.h"
#include "bank/ofx_reader.h"
#include "bank/statement_file.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "store/errors.h"
#include "theme/theme.h"
#include "theme/widget_sheets.h"

#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

namespace tillwise {

namespace {

using bank::ColumnRole;
using bank::DateOrder;
using bank::ReadFailure;

// Rows the preview shows; enough to see the header and a few lines under it.
// The rows held (bank::kPreviewRowLimit at most) are checked at each change
// of a choice; a bigger file is read whole, with progress, only on Import.
constexpr int kPreviewRows = 20;
// The header is looked for among the first rows; the choice goes no further.
constexpr int kMaxHeaderRow = 50;
// Characters of a row shown in the header choice.
constexpr int kHeaderChoiceChars = 60;

// The order of the choices in every column's role box, with ignore first.
const ColumnRole kRoles[] = {ColumnRole::ignore,       ColumnRole::date,      ColumnRole::amount,
                             ColumnRole::debit,        ColumnRole::credit,    ColumnRole::description,
                             ColumnRole::counterparty, ColumnRole::reference, ColumnRole::currency};

// Maps each read failure to a catalogue key. date_order_unknown reuses the prompt the dialog shows
// while an order is missing, and cancelled falls through to the general "statement_unreadable".
QString failure_key(ReadFailure failure)
{
    switch (failure) {
    case ReadFailure::not_in_encoding:
        return QStringLiteral("statement_error_encoding");
    case ReadFailure::unterminated_quote:
        return QStringLiteral("statement_error_unterminated_quote");
    case ReadFailure::malformed_quote:
        return QStringLiteral("statement_error_malformed_quote");
    case ReadFailure::no_table:
        return QStringLiteral("statement_error_no_table");
    case ReadFailure::bad_date:
        return QStringLiteral("statement_error_bad_date");
    case ReadFailure::bad_amount:
        return QStringLiteral("statement_error_bad_amount");
    case ReadFailure::missing_amount:
        return QStringLiteral("statement_error_missing_amount");
    case ReadFailure::date_order_unknown:
        return QStringLiteral("statement_choose_date_order");
    case ReadFailure::missing_roles:
        return QStringLiteral("statement_error_missing_roles");
    case ReadFailure::malformed_xml:
        return QStringLiteral("statement_error_xml");
    case ReadFailure::document_type:
        return QStringLiteral("statement_error_doctype");
    case ReadFailure::not_a_statement:
        return QStringLiteral("statement_error_not_camt");
    case ReadFailure::not_ofx:
        return QStringLiteral("statement_error_not_ofx");
    case ReadFailure::too_many_columns:
        return QStringLiteral("statement_error_too_many_columns");
    case ReadFailure::field_too_long:
        return QStringLiteral("statement_error_field_too_long");
    case ReadFailure::nested_too_deep:
        return QStringLiteral("statement_error_nested_too_deep");
    case ReadFailure::file_too_large:
        return QStringLiteral("statement_error_file_too_large");
    case ReadFailure::empty_file:
        return QStringLiteral("statement_error_empty_file");
    case ReadFailure::cancelled:
        break;
    }
    return QStringLiteral("statement_unreadable");
}

// Runs `work` on a thread of its own under a progress window whose Cancel
// stops it; the interface stays alive meanwhile. The window is gone before
// this returns or throws, so a message shown next never has it on top. A
// read the person cancelled ends in StatementReadError{cancelled}, even one
// that finished before the worker heard of it.
template <typename Result>
Result run_with_progress(QWidget* parent, const Localization& loc,
                         const std::function<Result(const bank::ReadProgress&)>& work)
{
    // These atomics are shared across threads: the worker writes done and total through the
    // progress callback, and the interface thread reads them on each tick. cancel goes the other
    // way.
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    std::atomic<bool> cancel{false};
    // result and failure are written only by the worker and read only after thread->wait(), which
    // orders the two.
    std::optional<Result> result;
    std::exception_ptr failure;
    {
        QProgressDialog window(loc.t(QStringLiteral("statement_reading_progress")), loc.t(QStringLiteral("cancel")), 0,
                               100, parent);
        window.setObjectName(QStringLiteral("statementProgress"));
        window.setWindowModality(Qt::WindowModal);
        // The window appears only when the work lasts longer than 500 ms; a quick read shows
        // nothing.
        window.setMinimumDuration(500);
        // Auto reset and auto close are off, so reaching the maximum neither hides nor resets the
        // window while the worker still runs; the window lasts exactly as long as this block.
        window.setAutoReset(false);
        window.setAutoClose(false);
        QTimer tick;
        tick.setInterval(50);
        // The timer polls the counters every 50 ms, so the worker never touches a widget.
        // max(total, 1) keeps the range from being empty: with total 0 the range is 0 to 1 and the
        // value is 0.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            window.setMaximum(std::max(total.load(), 1));
            window.setValue(std::min(done.load(), std::max(total.load(), 1)));
        });
        // The callback stores the position and returns false once cancel has been set.
        const bank::ReadProgress progress = [&](int now, int of) {
            done = now;
            total = of;
            return !cancel.load();
        };
        bool finished = false;
        // Any exception is caught on the worker and kept as an exception_ptr, so it is rethrown on
        // the caller's thread instead of ending the worker.
        std::unique_ptr<QThread> thread(QThread::create([&] {
            try {
                result.emplace(work(progress));
            } catch (...) {
                failure = std::current_exception();
            }
        }));
        // With the window as context, the finished signal reaches the flag through this thread's
        // event queue, and that event wakes the loop below.
        QObject::connect(thread.get(), &QThread::finished, &window, [&finished] { finished = true; });
        thread->start();
        tick.start();
        // WaitForMoreEvents makes each pass sleep until some event arrives, such as a timer tick,
        // a click on Cancel or the finished signal.
        while (!finished) {
            // Until the window shows, a click elsewhere waits: nothing else
            // may start while this reading runs.
            QEventLoop::ProcessEventsFlags flags = QEventLoop::WaitForMoreEvents;
            if (!window.isVisible()) {
                flags |= QEventLoop::ExcludeUserInputEvents;
            }
            QCoreApplication::processEvents(flags);
            // A click on Cancel only sets the flag; the worker learns of it the next time it
            // reports progress.
            if (window.wasCanceled()) {
                cancel = true;
            }
        }
        // The worker is joined before its QThread is destroyed and before result or failure is
        // read.
        thread->wait();
    }
    // Cancel is tested before failure, so a read that threw or finished after the click still ends
    // as cancelled.
    if (cancel) {
        throw bank::StatementReadError(ReadFailure::cancelled, 0);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    // Without a cancel or an exception, the worker returned a value, so result is set.
    return std::move(*result);
}

// The message is the general "unreadable" line, followed by the particular failure and, when it
// has one, its line.
void show_read_error(QWidget* parent, Interactor& interactor, const Localization& loc,
                     const bank::StatementReadError& error)
{
    interactor.show_error(parent, loc.t(QStringLiteral("error")),
                          loc.t(QStringLiteral("statement_unreadable")) + QStringLiteral(":\n") +
                              describe_read_failure(error, loc));
}

// The first look at a chosen file: its bytes, and an OFX or camt.053
// statement read whole or a CSV file split with its layout guessed. nullopt bytes: the file
// cannot be opened.
struct FirstLook {
    // nullopt when the file could not be opened; the other two fields are then left empty.
    std::optional<QByteArray> bytes;
    // Set for an OFX or camt file; the CSV part is then unused.
    std::optional<bank::ReadStatement> statement;
    // Used only when the file is neither OFX nor XML.
    bank::PreparedCsv csv;
};

FirstLook first_look(const QString& path, const bank::ReadProgress& progress)
{
    FirstLook look;
    look.bytes = bank::read_statement_file(path);
    if (!look.bytes) {
        return look;
    }
    const QString file_name = QFileInfo(path).fileName();
    // Before the XML test: an OFX 2 file is XML too.
    if (bank::looks_like_ofx(*look.bytes)) {
        look.statement = bank::read_ofx(*look.bytes, file_name);
    } else if (bank::looks_like_xml(*look.bytes)) {
        look.statement = bank::read_camt(*look.bytes, file_name, progress);
    } else {
        // A file that cannot be split throws StatementReadError, which run_with_progress carries
        // to the caller.
        look.csv = bank::prepare_csv_guessed(*look.bytes, progress);
    }
    return look;
}

} // namespace

QString describe_read_failure(const bank::StatementReadError& error, const Localization& loc)
{
    const QString what = loc.t(failure_key(error.failure()), error.detail());
    if (error.line() <= 0) {
        return what; // the file as a whole
    }
    return loc.t(QStringLiteral("statement_at_line"), error.line(), what);
}

std::optional<bank::ReadStatement> read_statement(QWidget* parent, Services& services, Database& database,
                                                  const Localization& loc,
                                                  std::optional<bank::PendingProfile>* layout_to_keep)
{
    Interactor& interactor = services.interactor();
    const std::optional<QString> path = interactor.get_open_file_name(
        parent, loc.t(QStringLiteral("statement_open_title")), loc.t(QStringLiteral("statement_file_filter")));
    // A closed file picker stops the import without any message.
    if (!path) {
        return std::nullopt;
    }
    FirstLook look;
    std::optional<bank::SavedLayout> saved;
    try {
        // The lambda holds path by reference, which is sound because run_with_progress does not
        // return until the worker has ended.
        look = run_with_progress<FirstLook>(
            parent, loc, [&path](const bank::ReadProgress& progress) { return first_look(*path, progress); });
        if (!look.bytes) {
            interactor.show_error(parent, loc.t(QStringLiteral("error")),
                                  loc.t(QStringLiteral("statement_file_unreadable")) + QStringLiteral(":\n") + *path);
            return std::nullopt;
        }
        // An OFX or camt statement needs no reading dialog, and layout_to_keep is left untouched.
        if (look.statement) {
            return look.statement;
        }
        // Read here, on the interface's thread, like every use of the data file.
        saved = bank::saved_layout(database, look.csv.profile_key);
        if (saved) {
            // apply_saved_layout consumes the guessed CSV, and its result replaces it. This work
            // reports no progress, so the window shows no movement, but Cancel still ends it as
            // cancelled.
            look.csv = run_with_progress<bank::PreparedCsv>(parent, loc, [&](const bank::ReadProgress&) {
                return bank::apply_saved_layout(*look.bytes, std::move(look.csv), saved);
            });
        }
    } catch (const bank::StatementReadError& error) {
        // A cancel ends the import silently; every other read failure is shown.
        if (error.failure() != ReadFailure::cancelled) {
            show_read_error(parent, interactor, loc, error);
        }
        return std::nullopt;
    } catch (const DatabaseError& error) {
        // The saved layouts could not be looked up: another program holds the file.
        interactor.show_error(parent, loc.t(QStringLiteral("error")),
                              known_failure_text(error, loc).value_or(loc.t(QStringLiteral("error")) +
                                                                      QStringLiteral(":\n") +
                                                                      QString::fromUtf8(error.what())));
        return std::nullopt;
    }
    // The dialog keeps the bytes for rereading when the encoding or delimiter changes and for the
    // full read on Import.
    StatementReadingDialog dialog(parent, services, database, loc, *look.bytes, QFileInfo(*path).fileName(),
                                  std::move(look.csv));
    dialog.exec();
    // The layout is handed out only when the dialog produced a statement; the caller may pass null
    // when it keeps no layouts.
    if (layout_to_keep != nullptr && dialog.statement()) {
        *layout_to_keep = dialog.layout_to_keep();
    }
    // nullopt when the person cancelled or closed the dialog.
    return dialog.take_statement();
}

// The frame only reads texts from the catalogue, so lending it the caller's
// read-only one is safe.
StatementReadingDialog::StatementReadingDialog(QWidget* parent, Services& services, Database& database,
                                               const Localization& loc, QByteArray bytes, QString file_name,
                                               bank::PreparedCsv prepared)
    : DialogFrame(parent, services, database, const_cast<Localization*>(&loc)), interactor_(services.interactor()),
      bytes_(std::move(bytes)), file_name_(std::move(file_name)), guessed_key_(prepared.profile_key),
      rows_(std::move(prepared.rows)), layout_(std::move(prepared.layout))
{
    // The window title ends with the file name after an em dash.
    setup_window(t(QStringLiteral("statement_reading_title")) + QStringLiteral(" \u2014 ") + file_name_, 960, 620, 720,
                 480);
    // The order matters: the widgets must exist before fill_from_layout sets them, and check
    // writes to status_ and the Save button.
    create_dialog(prepared.from_profile);
    fill_from_layout();
    check();
}

StatementReadingDialog::~StatementReadingDialog() = default;

QComboBox* StatementReadingDialog::role_box(int column) const
{
    // Columns outside the current role boxes give nullptr. The boxes are built anew on each
    // fill_preview, so a pointer taken earlier does not outlive the next rebuild.
    return column >= 0 && column < static_cast<int>(roles_.size()) ? roles_[column] : nullptr;
}

void StatementReadingDialog::create_dialog(bool from_profile)
{
    apply_theme_to_dialog();
    QVBoxLayout* fields = create_plain_body();
    fields->addWidget(create_choices());
    // The note tells the person that the choices came from a saved layout, not from a guess.
    if (from_profile) {
        auto* note = new QLabel(t(QStringLiteral("statement_profile_used")));
        note->setObjectName(QStringLiteral("statementProfileNote"));
        note->setStyleSheet(text_colour_sheet(ColourRole::hint_text));
        fields->addWidget(note);
    }
    preview_ = new QTableWidget;
    preview_->setObjectName(QStringLiteral("statementPreview"));
    preview_->setAccessibleName(t(QStringLiteral("statement_preview")));
    preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview_->setSelectionMode(QAbstractItemView::NoSelection);
    preview_->horizontalHeader()->setVisible(false);
    fields->addWidget(preview_, 1);
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("statementStatus"));
    status_->setWordWrap(true);
    fields->addWidget(status_);

    create_button_row();
    // The preview takes the room the form leaves, not the spacer under it.
    fields->setStretch(fields->count() - 1, 0);
    save_button()->setText(t(QStringLiteral("statement_import")));
    // The role boxes sit inside the preview, so tabbing reaches them through the table.
    set_tab_order({encoding_, delimiter_, header_, date_order_, decimal_, preview_});
}

QWidget* StatementReadingDialog::create_choices()
{
    // Captions above their fields, as in the program's other forms.
    auto* row = new QWidget;
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    int column = 0;
    // Each call puts the caption in grid row 0 and its box in row 1 of the next column. column
    // ends as the number of boxes, which the header choice spans.
    const auto add = [&](const QString& caption, QComboBox* box, const char* name) {
        box->setObjectName(QLatin1String(name));
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        auto* label = new QLabel(caption + QLatin1Char(':'));
        label->setBuddy(box);
        box->setAccessibleName(caption);
        grid->addWidget(label, 0, column, Qt::AlignLeft);
        grid->addWidget(box, 1, column, Qt::AlignLeft);
        ++column;
    };
    encoding_ = new QComboBox;
    for (const bank::Encoding encoding : {bank::Encoding::utf8, bank::Encoding::windows_1250,
                                          bank::Encoding::iso_8859_2, bank::Encoding::windows_1252}) {
        // The item data is the encoding as an int; fill_from_layout finds it with findData and
        // resplit casts it back.
        encoding_->addItem(bank::encoding_name(encoding), static_cast<int>(encoding));
    }
    add(t(QStringLiteral("statement_encoding")), encoding_, "statementEncoding");

    delimiter_ = new QComboBox;
    // The item data is the character code, which resplit casts back to a char.
    delimiter_->addItem(QStringLiteral(";"), static_cast<int>(';'));
    delimiter_->addItem(QStringLiteral(","), static_cast<int>(','));
    delimiter_->addItem(t(QStringLiteral("statement_tab")), static_cast<int>('\t'));
    delimiter_->addItem(QStringLiteral("|"), static_cast<int>('|'));
    add(t(QStringLiteral("statement_delimiter")), delimiter_, "statementDelimiter");

    date_order_ = new QComboBox;
    date_order_->addItem(t(QStringLiteral("statement_choose")), static_cast<int>(DateOrder::unknown));
    date_order_->addItem(t(QStringLiteral("statement_day_first")), static_cast<int>(DateOrder::day_first));
    date_order_->addItem(t(QStringLiteral("statement_month_first")), static_cast<int>(DateOrder::month_first));
    add(t(QStringLiteral("statement_date_order")), date_order_, "statementDateOrder");

    decimal_ = new QComboBox;
    // The item data is the mark as text, and relayout takes its first character.
    decimal_->addItem(t(QStringLiteral("statement_decimal_comma")), QStringLiteral(","));
    decimal_->addItem(t(QStringLiteral("statement_decimal_point")), QStringLiteral("."));
    add(t(QStringLiteral("statement_decimal_mark")), decimal_, "statementDecimalMark");
    // The stretch after the last box keeps the boxes packed to the left.
    grid->setColumnStretch(column, 1);

    // The header is picked by its text, not by a count that blank lines would
    // make differ from the line numbers beside the preview.
    header_ = new QComboBox;
    header_->setObjectName(QStringLiteral("statementHeaderRow"));
    header_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    header_->setMinimumContentsLength(kHeaderChoiceChars / 2);
    auto* header_caption = new QLabel(t(QStringLiteral("statement_header_row")) + QLatin1Char(':'));
    header_caption->setBuddy(header_);
    header_->setAccessibleName(t(QStringLiteral("statement_header_row")));
    grid->addWidget(header_caption, 2, 0, 1, column, Qt::AlignLeft);
    grid->addWidget(header_, 3, 0, 1, column);

    // Only the encoding and the delimiter change how the bytes split; the other choices work on
    // the rows already held.
    connect(encoding_, &QComboBox::currentIndexChanged, this, &StatementReadingDialog::resplit);
    connect(delimiter_, &QComboBox::currentIndexChanged, this, &StatementReadingDialog::resplit);
    connect(header_, &QComboBox::currentIndexChanged, this, &StatementReadingDialog::relayout);
    connect(date_order_, &QComboBox::currentIndexChanged, this, &StatementReadingDialog::relayout);
    connect(decimal_, &QComboBox::currentIndexChanged, this, &StatementReadingDialog::relayout);
    return row;
}

void StatementReadingDialog::fill_from_layout()
{
    {
        // Signals are blocked so that filling the boxes does not run resplit or relayout halfway
        // through.
        const QSignalBlocker b1(encoding_), b2(delimiter_), b3(header_), b4(date_order_), b5(decimal_);
        encoding_->setCurrentIndex(encoding_->findData(static_cast<int>(layout_.encoding)));
        delimiter_->setCurrentIndex(delimiter_->findData(static_cast<int>(layout_.delimiter)));
        header_->clear();
        // Data -1 stands for no header, the same value layout_.header_row uses.
        header_->addItem(t(QStringLiteral("statement_no_header")), -1);
        // At most 50 rows are offered, and fewer when fewer rows are held: with 8 rows there are 8
        // choices after "no header".
        const int choices = std::min<int>(kMaxHeaderRow, static_cast<int>(rows_.rows.size()));
        for (int i = 0; i < choices; ++i) {
            QString text = rows_.rows[i].join(QStringLiteral(" | ")).simplified();
            if (text.size() > kHeaderChoiceChars) {
                // Text over 60 characters is cut to 60 and ends with an ellipsis.
                text = text.left(kHeaderChoiceChars) + QChar(0x2026);
            }
            // The item data is the index into rows_, while the label shows the file's own line
            // number from rows_.lines.
            header_->addItem(t(QStringLiteral("statement_at_line"), rows_.lines[i], text), i);
        }
        // A header row outside the offered rows has no item, so findData gives -1 and the box
        // falls back to "no header". layout_.header_row itself is left unchanged.
        header_->setCurrentIndex(std::max(header_->findData(layout_.header_row), 0));
        date_order_->setCurrentIndex(date_order_->findData(static_cast<int>(layout_.date_order)));
        // The date order can be chosen only while the guess leaves it needed.
        date_order_->setEnabled(layout_.date_order_needed);
        decimal_->setCurrentIndex(decimal_->findData(QString(layout_.decimal_mark)));
    }
    fill_preview();
}

QString StatementReadingDialog::role_box_name(int column) const
{
    // Columns are counted from 1 for the person.
    const QString number = QString::number(column + 1);
    // A heading is used only when the header row lies within the held rows.
    const QStringList* header = layout_.header_row >= 0 && layout_.header_row < static_cast<int>(rows_.rows.size())
                                    ? &rows_.rows[static_cast<std::size_t>(layout_.header_row)]
                                    : nullptr;
    // A screen reader names the column as a sighted user sees it: by its heading.
    const QString heading = header && column < header->size() ? header->at(column).simplified() : QString();
    if (heading.isEmpty()) {
        return t(QStringLiteral("statement_column_role"), number);
    }
    return t(QStringLiteral("statement_column_role_named"), number, heading);
}

void StatementReadingDialog::fill_preview()
{
    // The preview shows up to 20 rows. It has as many columns as the widest of those rows, or as
    // the layout has roles if that is more.
    const int shown = std::min<int>(kPreviewRows, static_cast<int>(rows_.rows.size()));
    int columns = static_cast<int>(layout_.roles.size());
    for (int i = 0; i < shown; ++i) {
        columns = std::max<int>(columns, static_cast<int>(rows_.rows[i].size()));
    }
    // New columns get ignore; roles are never shortened here.
    layout_.roles.resize(static_cast<std::size_t>(columns), ColumnRole::ignore);
    preview_->clear();
    // Row 0 holds the role boxes and the file's rows start at row 1, so the vertical header's
    // first label is empty.
    preview_->setRowCount(shown + 1);
    preview_->setColumnCount(columns);
    roles_.clear();
    QStringList line_numbers{QString()};
    for (int column = 0; column < columns; ++column) {
        auto* box = new QComboBox;
        box->setObjectName(QStringLiteral("statementRole%1").arg(column + 1));
        box->setAccessibleName(role_box_name(column));
        for (const ColumnRole role : kRoles) {
            box->addItem(t(QStringLiteral("statement_role_") + bank::role_code(role)), bank::role_code(role));
        }
        // The current role is set before the box is connected, so setting it does not run
        // relayout.
        box->setCurrentIndex(box->findData(bank::role_code(layout_.roles[column])));
        connect(box, &QComboBox::currentIndexChanged, this, &StatementReadingDialog::relayout);
        preview_->setCellWidget(0, column, box);
        roles_.push_back(box);
    }
    for (int i = 0; i < shown; ++i) {
        line_numbers.push_back(QString::number(rows_.lines[i]));
        for (int column = 0; column < rows_.rows[i].size(); ++column) {
            auto* item = new QTableWidgetItem(rows_.rows[i][column]);
            // The header row is shown in bold; i is its index in rows_, as header_row is.
            if (i == layout_.header_row) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
            preview_->setItem(i + 1, column, item);
        }
    }
    preview_->setVerticalHeaderLabels(line_numbers);
    shade_rows();
    // Wide and tall enough for the role boxes too, whose texts are longer
    // than most of a bank's values.
    preview_->resizeColumnsToContents();
    // Only row 0 is resized, to fit the role boxes.
    preview_->resizeRowToContents(0);
}

void StatementReadingDialog::shade_rows()
{
    const int shown = preview_->rowCount() - 1;
    // Only the end of a file shown whole can be told here.
    const int table_end =
        rows_.complete && shown == static_cast<int>(rows_.rows.size()) ? bank::last_table_row(rows_, layout_) : shown;
    const QColor muted(role_colour(ColourRole::hint_text));
    for (int i = 0; i < shown; ++i) {
        // Lines above the table (bank, account, period) and totals under it
        // are not read.
        const bool outside = i != layout_.header_row && (i < layout_.first_row || i > table_end);
        for (int column = 0; column < preview_->columnCount(); ++column) {
            if (QTableWidgetItem* item = preview_->item(i + 1, column)) {
                // An empty QVariant restores the default colour for a row that is back inside the
                // table.
                item->setData(Qt::ForegroundRole, outside ? QVariant(muted) : QVariant());
            }
        }
    }
}

void StatementReadingDialog::resplit()
{
    const auto encoding = static_cast<bank::Encoding>(encoding_->currentData().toInt());
    const char delimiter = static_cast<char>(delimiter_->currentData().toInt());
    try {
        bank::PreparedCsv prepared =
            run_with_progress<bank::PreparedCsv>(this, localization(), [&](const bank::ReadProgress& progress) {
                return bank::prepare_csv_with(bytes_, encoding, delimiter, progress);
            });
        rows_ = std::move(prepared.rows);
        layout_ = std::move(prepared.layout);
    } catch (const bank::StatementReadError& error) {
        if (error.failure() == ReadFailure::cancelled) {
            // After a cancel the layout is still the old one, so refilling sets the boxes back to
            // the choices from before the change.
            fill_from_layout(); // the choices as they were before
            return;
        }
        // The encoding and delimiter just picked are kept in the boxes, so the person can try
        // another, while the rows are emptied. check is not run, so the status keeps the failure
        // and Import stays disabled.
        rows_ = {};
        layout_.encoding = encoding;
        layout_.delimiter = delimiter;
        layout_.roles.clear();
        fill_from_layout();
        ready_ = false;
        save_button()->setEnabled(false);
        status_->setText(describe_read_failure(error, localization()));
        return;
    }
    // On success the new split brings its own guessed layout, including roles and header, in place
    // of the old one.
    fill_from_layout();
    check();
}

QStringList StatementReadingDialog::date_values() const
{
    QStringList values;
    // Only the first column marked as date is used, because of the break below. Values come from
    // first_row down, and rows too short for that column are skipped.
    for (std::size_t column = 0; column < layout_.roles.size(); ++column) {
        if (layout_.roles[column] != ColumnRole::date) {
            continue;
        }
        for (std::size_t i = static_cast<std::size_t>(std::max(layout_.first_row, 0)); i < rows_.rows.size(); ++i) {
            if (static_cast<qsizetype>(column) < rows_.rows[i].size()) {
                values.push_back(rows_.rows[i][static_cast<qsizetype>(column)].trimmed());
            }
        }
        break;
    }
    return values;
}

void StatementReadingDialog::relayout()
{
    // The old roles are kept to tell whether the person changed a column's role.
    const std::vector<ColumnRole> before = layout_.roles;
    for (std::size_t column = 0; column < roles_.size(); ++column) {
        layout_.roles[column] =
            bank::role_from_code(roles_[column]->currentData().toString()).value_or(ColumnRole::ignore);
    }
    const int header_row = header_->currentData().toInt();
    // A new header moves the first data row to just below it, or to row 0 with no header. The
    // preview is rebuilt because the bold row and the boxes' accessible names depend on the
    // header.
    if (header_row != layout_.header_row) {
        layout_.header_row = header_row;
        layout_.first_row = header_row >= 0 ? header_row + 1 : 0;
        fill_preview();
    }
    // The decimal mark is the first character of the chosen item's data.
    layout_.decimal_mark = decimal_->currentData().toString().front();
    layout_.date_order = static_cast<DateOrder>(date_order_->currentData().toInt());
    // Another date column, or another first row, may settle the order or unsettle it.
    bool needed = false;
    const DateOrder guessed = bank::guess_date_order(date_values(), &needed);
    // Once the full read has asked for the order, it stays needed whatever the held rows suggest.
    needed = needed || order_asked_by_later_rows_;
    layout_.date_order_needed = needed;
    // The guess replaces the chosen order only when a role changed, so the person's own pick
    // survives changes of the header, the decimal mark or the order itself.
    if (before != layout_.roles && guessed != DateOrder::unknown && needed) {
        layout_.date_order = guessed;
    }
    {
        // Blocking the box keeps this update from running relayout again.
        const QSignalBlocker blocker(date_order_);
        date_order_->setCurrentIndex(date_order_->findData(static_cast<int>(layout_.date_order)));
        date_order_->setEnabled(needed);
    }
    shade_rows();
    check();
}

void StatementReadingDialog::check()
{
    // Import starts disabled and is enabled only by a successful read of the held rows.
    ready_ = false;
    save_button()->setEnabled(false);
    // With the order still needed and unknown, nothing is read and the status asks for it.
    if (layout_.date_order_needed && layout_.date_order == DateOrder::unknown) {
        status_->setText(t(QStringLiteral("statement_choose_date_order")));
        return;
    }
    try {
        const bank::ReadStatement read = bank::read_csv_rows(rows_, layout_, file_name_);
        // A complete file gives the count of statement lines read; a partial one gives the count
        // of rows held so far.
        status_->setText(rows_.complete ? t(QStringLiteral("statement_ready"), read.lines.size())
                                        : t(QStringLiteral("statement_ready_partial"), rows_.rows.size()));
        ready_ = true;
        save_button()->setEnabled(true);
    } catch (const bank::StatementReadError& error) {
        status_->setText(describe_read_failure(error, localization()));
    }
}

void StatementReadingDialog::save_form()
{
    if (!ready_) {
        // Enter saves even while the button is disabled: say what is missing.
        interactor_.show_error(this, t(QStringLiteral("error")), status_->text());
        return;
    }
    std::optional<bank::ReadStatement> read;
    try {
        // The whole file now, a row at a time: the preview held its first rows only.
        read = run_with_progress<bank::ReadStatement>(this, localization(), [this](const bank::ReadProgress& progress) {
            return bank::read_csv(bytes_, layout_, file_name_, progress);
        });
    } catch (const bank::StatementReadError& error) {
        if (error.failure() == ReadFailure::cancelled) {
            // Cancelling the full read ends the whole dialog, not only the read.
            cancelled_ = true;
            reject();
            return;
        }
        if (error.failure() == ReadFailure::date_order_unknown) {
            // Dates further down need the order the first rows did not: ask it.
            order_asked_by_later_rows_ = true;
            layout_.date_order_needed = true;
            layout_.date_order = DateOrder::unknown;
            const QSignalBlocker blocker(date_order_);
            date_order_->setCurrentIndex(date_order_->findData(static_cast<int>(DateOrder::unknown)));
            date_order_->setEnabled(true);
            // check now stops at the missing order, so the status asks for it and Import stays
            // disabled until one is picked.
            check();
        }
        // The error is shown for every failure but a cancel, including the one that just reset the
        // date order.
        interactor_.show_error(this, t(QStringLiteral("error")),
                               t(QStringLiteral("statement_unreadable")) + QStringLiteral(":\n") +
                                   describe_read_failure(error, localization()));
        return;
    }
    // Kept only once the statement is imported: a reading left in the review
    // teaches nothing about the bank.
    layout_to_keep_ = bank::pending_profile(rows_, layout_, guessed_key_);
    statement_ = std::move(read);
    // The result is set before accept, so the caller sees a statement only when the read
    // succeeded.
    set_result(true);
    accept();
}

} // namespace tillwise

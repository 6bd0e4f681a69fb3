#pragma once

#include "bank/statement_profiles.h"
#include "bank/statement_reader.h"
#include "dialogs/dialog_frame.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QTableWidget;

namespace tillwise {

class Database;
class Interactor;
class Services;
class Localization;

// Asks for a bank statement file and reads it: a camt.053 file at once, a CSV
// file after the preview below has been confirmed. The reading runs away from
// the interface's thread, under a progress window whose Cancel stops it.
// nullopt when the user cancels at any step, or after telling them why the
// file cannot be read. Nothing is written: the CSV layout the user confirmed
// goes to `layout_to_keep`, for the caller to keep once the statement is
// imported.
std::optional<bank::ReadStatement> read_statement(QWidget* parent, Services& services, Database& database,
                                                  const Localization& loc,
                                                  std::optional<bank::PendingProfile>* layout_to_keep = nullptr);

// The sentence for a file that cannot be read: the line and what is wrong there.
QString describe_read_failure(const bank::StatementReadError& error, const Localization& loc);

// The preview of a CSV statement with every choice its reading depends on:
// encoding, delimiter, header row, date order, decimal mark and one role per
// column. Import stays disabled while the table cannot be read as chosen;
// dates that read both as day.month and month/day leave the date order empty
// until the user picks one. Only the file's first rows are held and guessed
// from (bank::kPreviewRowLimit); Import reads the whole file against the
// choices, and a row further down they cannot read is refused with its line.
class StatementReadingDialog final : public DialogFrame {
    Q_OBJECT
public:
    StatementReadingDialog(QWidget* parent, Services& services, Database& database, const Localization& loc,
                           QByteArray bytes, QString file_name, bank::PreparedCsv prepared);
    ~StatementReadingDialog() override;

    // Set by an Import that read the whole file.
    const std::optional<bank::ReadStatement>& statement() const { return statement_; }
    // The same, handed over: a statement of a big file is not copied.
    std::optional<bank::ReadStatement> take_statement() { return std::exchange(statement_, std::nullopt); }
    const bank::CsvLayout& layout() const { return layout_; }
    // The layout to keep for the bank's next statement; set with statement().
    const std::optional<bank::PendingProfile>& layout_to_keep() const { return layout_to_keep_; }
    // True when the reading was cancelled while in progress.
    bool cancelled() const { return cancelled_; }

    QComboBox* encoding_box() const { return encoding_; }
    QComboBox* delimiter_box() const { return delimiter_; }
    // The row naming the columns: data -1 for none, else the row's index.
    QComboBox* header_box() const { return header_; }
    QComboBox* date_order_box() const { return date_order_; }
    QComboBox* decimal_box() const { return decimal_; }
    // The role chooser above column `column` of the preview.
    QComboBox* role_box(int column) const;
    QTableWidget* preview() const { return preview_; }
    QLabel* status_label() const { return status_; }

protected:
    void save_form() override;

private:
    void create_dialog(bool from_profile);
    QWidget* create_choices();
    void fill_from_layout();
    void fill_preview();
    // What a screen reader says for the role box of `column`.
    QString role_box_name(int column) const;
    // Greys the rows the reading skips: above the table and under it.
    void shade_rows();
    // The encoding or delimiter changed: split the file anew.
    void resplit();
    // Any other choice changed: read the layout off the widgets and check it.
    void relayout();
    void check();
    QStringList date_values() const;

    Interactor& interactor_;
    QByteArray bytes_;
    QString file_name_;
    QString guessed_key_;
    bank::CsvRows rows_;
    bank::CsvLayout layout_;
    // Set once Import met a date with its year last below the rows held,
    // which had none: the order is asked from then on.
    bool order_asked_by_later_rows_ = false;
    bool ready_ = false;
    bool cancelled_ = false;
    std::optional<bank::ReadStatement> statement_;
    std::optional<bank::PendingProfile> layout_to_keep_;

    QComboBox* encoding_ = nullptr;
    QComboBox* delimiter_ = nullptr;
    QComboBox* header_ = nullptr;
    QComboBox* date_order_ = nullptr;
    QComboBox* decimal_ = nullptr;
    QTableWidget* preview_ = nullptr;
    QLabel* status_ = nullptr;
    std::vector<QComboBox*> roles_;
};

} // namespace tillwise

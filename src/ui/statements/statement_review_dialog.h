#pragma once

#include "bank/statement_line.h"
#include "bank/statement_matching.h"
#include "store/records.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QTreeWidget;
class QWidget;

namespace tillwise {

class Database;
class Interactor;
class Services;
class Localization;

// One statement line under review: what it is, what it is matched to, and
// whether the confirmation settles (or, unmatched, adds) it.
struct ReviewLine {
    bank::StatementLine line;
    QString key;
    bool imported_before = false;
    std::optional<std::size_t> candidate;  // index into the review's candidates
    std::optional<bank::Proposal> proposal; // the matching's own, while it stands
    bool settle = false;
};

// The lines of a statement as a table: one row per line, whatever their number.
class StatementReviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { settle_column, date_column, amount_column, text_column, payment_column, reason_column,
                  column_count };

    // A line that names no currency is in `main_currency`.
    StatementReviewModel(std::vector<ReviewLine> lines, std::vector<TransactionRecord> candidates,
                         const Localization& localization, QString main_currency, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    const std::vector<ReviewLine>& lines() const { return lines_; }
    const std::vector<TransactionRecord>& candidates() const { return candidates_; }
    // Matches the line to a candidate by hand (nullopt: no payment). A
    // candidate another line holds is taken from it: a payment is settled once.
    void choose(int row, std::optional<std::size_t> candidate);
    // The text of a candidate as the table and the choice list show it.
    QString payment_text(std::size_t candidate) const;
    QString reason_text(const ReviewLine& line) const;

private:
    std::vector<ReviewLine> lines_;
    std::vector<TransactionRecord> candidates_;
    std::vector<int> holder_; // candidate -> row that holds it, or -1
    const Localization& localization_;
    QString main_currency_;
};

// The review of a read statement: every line with its proposed payment and
// the reason; the user ticks, changes or drops matches and confirms.
class StatementReviewDialog : public QDialog {
    Q_OBJECT
public:
    StatementReviewDialog(QWidget* parent, Services& services, Database& database, const Localization& loc,
                          const bank::ReadStatement& statement);

    QTableView* table() const { return table_; }
    StatementReviewModel* model() const { return model_; }
    QLabel* summary_label() const { return summary_; }
    QComboBox* payment_choice() const { return choice_; }
    QPushButton* confirm_button() const { return confirm_; }
    QPushButton* cancel_button() const { return cancel_; }
    // True once a confirmation reached the data file.
    bool written() const { return written_; }

    void confirm();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fill_choice();
    void update_summary();
    std::vector<StatementLineEntry> entries() const;

    Interactor& interactor_;
    Database& database_;
    const Localization& loc_;
    QString file_name_;
    QString main_currency_;
    StatementReviewModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* summary_ = nullptr;
    QComboBox* choice_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool written_ = false;
    bool filling_ = false;
    bool shared_out_ = false; // the text columns' widths are set once, at the first show
};

// The past imports with "Undo import".
class ImportHistoryDialog : public QDialog {
    Q_OBJECT
public:
    ImportHistoryDialog(QWidget* parent, Services& services, Database& database, const Localization& loc);

    QTreeWidget* list() const { return list_; }
    QPushButton* undo_button() const { return undo_; }
    void refresh();
    void undo_selected();

private:
    Interactor& interactor_;
    Database& database_;
    const Localization& loc_;
    QTreeWidget* list_ = nullptr;
    QPushButton* undo_ = nullptr;
};

// Shows the review of `statement` and writes what the user confirms. True
// when something was written.
bool review_statement(QWidget* parent, Services& services, Database& database, const Localization& loc,
                      const bank::ReadStatement& statement);

void show_import_history(QWidget* parent, Services& services, Database& database, const Localization& loc);

} // namespace tillwise

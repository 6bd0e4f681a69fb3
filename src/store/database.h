#pragma once

#include "store/data_file.h"
#include "store/errors.h"
#include "store/records.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tillwise::sql {
class Connection;
}

namespace tillwise {

class ServerListener;

// The data file. Every operation opens its own connection, commits what it
// wrote and closes the connection before it returns, on failure too; inside a
// SharedRead, reads share the one connection it holds for its lifetime.
// One thread uses it, apart from the catch-up that start_catch_up() hands to
// a thread of its own.
class Database {
public:
    // The connection of one operation: its own, closed when this goes, or
    // the shared read's.
    class Connection {
    public:
        explicit Connection(std::unique_ptr<sql::Connection> owned);
        explicit Connection(sql::Connection& shared);
        Connection(Connection&&) noexcept;
        ~Connection();
        sql::Connection& operator*() const { return *connection_; }
        sql::Connection* operator->() const { return connection_; }
        // Opened for this call alone (not a shared read's connection).
        bool owned() const { return owned_ != nullptr; }

    private:
        std::unique_ptr<sql::Connection> owned_;
        sql::Connection* connection_;
    };

    // While one lives, the store's operations share one connection inside one
    // read transaction: a screen's questions see one state of the file and
    // open it once, not once each. Only reads may run meanwhile (the
    // connection is query-only; write units refuse at once with
    // std::logic_error), so keep one to a refresh, never across a user's
    // action. One made while another lives joins it. One made while a write's
    // change is announced reads on that write's connection, which has just
    // committed and is still open: the refresh that answers an action does
    // not open the file again.
    class SharedRead {
    public:
        explicit SharedRead(const Database& db);
        ~SharedRead();
        SharedRead(const SharedRead&) = delete;
        SharedRead& operator=(const SharedRead&) = delete;

    private:
        const Database& db_;
        bool outermost_ = false;
        bool borrowed_ = false; // the announcing write's connection
    };

    static constexpr int kDefaultBusyTimeoutMs = 10000;

    // Opens (creating if needed) the file and brings its schema up to date;
    // or, for a server target (see is_server_target), connects to that
    // shared database and creates its tables on first use.
    // Throws DatabaseError (or a subclass) when that is not possible.
    explicit Database(QString db_path = QStringLiteral("tillwise.db"),
                      int busy_timeout_ms = kDefaultBusyTimeoutMs);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Whether opening the file would first have to set it up at length: count
    // its kept totals from its rows (a file an older program wrote, or one
    // whose totals' triggers went missing), build the indexes the screens
    // read through, or rebuild its transactions table. Reads only; a missing
    // file, a new one and one that cannot be read need none (opening it tells
    // what is wrong). The setting-up itself is what the constructor does, on
    // any thread: it is one unit of work, so a kill leaves the file as it was
    // and the next open sets it up again.
    static bool needs_preparation(const QString& db_path);
    // A setting as the file holds it, read without setting anything up;
    // `default_value` when the file, its settings or the key are missing.
    static QString peek_setting(const QString& db_path, const QString& key, const QString& default_value);

    const QString& db_path() const { return db_path_; }
    int busy_timeout_ms() const { return busy_timeout_ms_; }

    // Whether `target` names a shared database on a PostgreSQL server rather
    // than a file: a postgresql:// (or postgres://) URI, or a libpq
    // connection string of keyword=value pairs.
    static bool is_server_target(const QString& target);
    // How to name a target to people: a file's absolute path, or a server's
    // "user@host:port/database" without any password the string holds.
    static QString target_name(const QString& target);
    bool on_server() const { return on_server_; }
    // A server role that may only read: every write refuses at once with
    // OperationalError (is_read_only_server()) and writes nothing, and the
    // start-up work is left to those who may write.
    bool read_only() const { return read_only_; }

    // The server's channel on which every program announces what it
    // committed, with its own mark as the payload.
    static constexpr const char* kChangeChannel = "tillwise_changes";
    static constexpr int kOthersChangesGatherMs = 150;

    // The file's change signal (see DataFile): emitted when a unit of work
    // that changed rows commits. Settings are the exception: a setting saved
    // is shown already by the page that saved it, and the figures it feeds
    // are read when a page is built, so set_setting() announces nothing.
    DataFile& data_file() const { return *data_file_; }
    // How many connections this object has opened so far: every operation
    // opens one, so this counts the trips to the file (tests, benchmarks).
    long long connections_opened() const { return connections_opened_.load(); }

    // --- file, schema and settings ---------------------------------------
    Connection get_connection() const;
    void init_database();
    static bool migrate_transactions_table(sql::Connection& connection);
    static void perform_migration(sql::Connection& connection);

    QString get_setting(const QString& key, const QString& default_value = QString()) const;
    // The stored "soon" days (3 when there is none). Throws ConversionError
    // naming the stored text when it is not a whole number from
    // settings_values::kMinSoonDays to kMaxSoonDays.
    int get_soon_days() const;
    // Reads the whole file as the program would and throws DataFileContentError
    // listing the first values it could never have written (see errors.h);
    // returns when there are none.
    void check_contents() const;
    void set_setting(const QString& key, const QString& value);
    void update_overdue_status();
    // The sweep's second half, for a start-up that must show swept statuses at
    // once but can stamp the rows that were overdue already a moment later:
    // every row already OVERDUE gets a fresh update stamp. The first half, every
    // open row due before today that is not yet OVERDUE becoming OVERDUE, runs
    // with the start-up's occurrences (start_catch_up).
    void renew_overdue();
    void clear_all_user_data();

    // --- transactions ------------------------------------------------------
    // The amount's own currency, when it has one, must be `currency`.
    std::int64_t add_transaction(const QString& due_date, Direction direction, const Money& amount,
                                 const QString& currency = QStringLiteral("RSD"),
                                 std::optional<std::int64_t> partner_id = std::nullopt,
                                 std::optional<std::int64_t> category_id = std::nullopt,
                                 const std::optional<QString>& description = std::nullopt,
                                 const std::optional<QString>& note = std::nullopt);
    std::vector<TransactionRecord> get_transactions(const TransactionFilter& filters = {}) const;
    // The same rows in the same order, handed over one at a time (the record
    // may be moved from), for callers that keep less than whole records.
    void for_each_transaction(const TransactionFilter& filters,
                              const std::function<void(TransactionRecord&)>& visit) const;
    // The rows and order of get_transactions, with only the columns of a
    // TransactionLine. A due-date range is read from an index holding all of
    // them, so a month costs a few pages instead of a page a row.
    std::vector<TransactionLine> get_transaction_lines(const TransactionFilter& filters) const;
    std::optional<TransactionRecord> get_transaction_by_id(std::int64_t transaction_id) const;
    // Both throw NotFoundError, and write nothing, when no row has the id.
    // An amount equal in cents to the stored one leaves the stored REAL as it
    // is (a value with more decimals, written by another program, stays).
    // `shown`, when given, is the row as the caller showed it: when the row's
    // version is no longer the one it was read at, these three throw
    // ChangedMeanwhileError and write nothing (delete_transaction then throws
    // NotFoundError for a row already gone too).
    void update_transaction(std::int64_t transaction_id, const QString& due_date, Direction direction,
                            const Money& amount, std::optional<std::int64_t> partner_id,
                            std::optional<std::int64_t> category_id, const std::optional<QString>& description,
                            const std::optional<QString>& note, const TransactionRecord* shown = nullptr);
    void update_transaction_status(std::int64_t transaction_id, Status status,
                                   const std::optional<QString>& paid_date = std::nullopt,
                                   const TransactionRecord* shown = nullptr);
    void delete_transaction(std::int64_t transaction_id, const TransactionRecord* shown = nullptr);

    // --- partners and categories ----------------------------------------------
    std::int64_t add_partner(const QString& name,
                             const std::optional<QString>& partner_type = QStringLiteral("other"),
                             const std::optional<QString>& phone = std::nullopt,
                             const std::optional<QString>& email = std::nullopt,
                             const std::optional<QString>& note = std::nullopt);
    std::vector<PartnerRecord> get_partners() const;
    void update_partner(std::int64_t partner_id, const QString& name, const std::optional<QString>& partner_type,
                        const std::optional<QString>& phone, const std::optional<QString>& email,
                        const std::optional<QString>& note);
    void delete_partner(std::int64_t partner_id);
    std::int64_t add_category(const QString& name, const QString& type_scope = QStringLiteral("both"));
    std::vector<CategoryRecord> get_categories() const;
    void delete_category(std::int64_t category_id);
    // How many transactions name this partner or category: the ones a
    // deletion would leave without it.
    std::int64_t count_transactions_with_partner(std::int64_t partner_id) const;
    std::int64_t count_transactions_with_category(std::int64_t category_id) const;

    // --- recurring payments -----------------------------------------------------
    // Due dates up to which occurrences exist: today plus the longer of 90 days
    // and the "soon" days, at most three years ahead.
    static QDate occurrence_horizon(const QDate& today, int soon_days);
    // Each of these creates the occurrences the change calls for before it
    // commits. Invalid rules are refused with std::invalid_argument.
    std::int64_t add_series(const SeriesRecord& series);
    // The open occurrences due from today on that were not edited by hand
    // take the new fields and rule; settled, overdue and edited ones stay.
    void update_series(const SeriesRecord& series);
    // Returns the nominal date of the occurrence skipped, if there was one.
    std::optional<QDate> skip_next_occurrence(std::int64_t series_id);
    // No occurrence after `nominal`; open ones after it due from today on go.
    void end_series_after(std::int64_t series_id, const QDate& nominal);
    // Its open occurrences due from today on go; the others stay as ordinary
    // transactions.
    void delete_series(std::int64_t series_id);
    std::vector<SeriesOverview> get_series() const;
    std::optional<SeriesRecord> get_series_by_id(std::int64_t series_id) const;
    std::optional<SeriesLink> get_series_link(std::int64_t transaction_id) const;
    // The next `limit` occurrences still to come (see SeriesOverview::next).
    std::vector<recurrence::Occurrence> upcoming_occurrences(std::int64_t series_id, int limit) const;
    // Creates the missing occurrences of every series up to the horizon, the
    // ones that fell due while the program was closed included (they start
    // overdue). Idempotent; one unit of work. Returns how many were created.
    int create_due_occurrences();
    // Start-up's catch-up: create_due_occurrences() and then the first half of
    // the overdue sweep (see renew_overdue()), committed as one unit, on a
    // thread and a connection of its own, so that it runs while the window is
    // being built. Returns at once. Every later use of the store from this
    // thread waits for it first, so nothing is read before it is committed;
    // finish_catch_up() waits as well and passes on its failure, or returns
    // how many occurrences it created. One at a time.
    void start_catch_up();
    int finish_catch_up();

    // --- balances, projections and urgency --------------------------------------
    // The start balance (a setting, in no currency) and the balances built on
    // it, in the asked currency.
    Money get_current_balance() const;
    Money get_realized_balance(const std::optional<QString>& as_of_date = std::nullopt,
                               const std::optional<QString>& currency = std::nullopt) const;
    Money get_net_realized_for_due_range(const QString& date_from, const QString& date_to,
                                         const std::optional<QString>& currency = std::nullopt) const;
    ProjectionTotals get_projection_for_due_range(const QString& date_from, const QString& date_to,
                                                  const std::optional<QString>& currency = std::nullopt) const;
    // The days from `date_from` to `date_to` that have payments due in
    // `currency`, in date order, whatever their status: read from the day
    // totals the file keeps (day_totals), so a chart costs its days
    // rather than its rows; from an index over the rows while the triggers
    // that keep those totals are missing.
    std::vector<DayFlow> get_daily_flows(const QString& date_from, const QString& date_to,
                                         const QString& currency) const;
    ProjectionTotals get_projection(int days, const std::optional<QString>& date_from = std::nullopt,
                                    const std::optional<QString>& date_to = std::nullopt,
                                    const std::optional<QString>& currency = std::nullopt) const;
    ProjectionTotals get_projection_7_days() const;
    std::vector<TransactionRecord> get_urgent_transactions(int limit = 5) const;
    // The figures of every currency but `except_currency` that has
    // transactions, in code order: settled up to `today`, and due from
    // `date_from` to `date_to`.
    std::vector<CurrencyFigures> get_other_currency_figures(const QString& except_currency, const QString& today,
                                                            const QString& date_from, const QString& date_to) const;


    // --- bank statements ------------------------------------------------------------
    // The open rows (planned and overdue) due from `due_from` to `due_to`, with
    // partner names, read through the open rows' due-date index: what a
    // statement's lines can settle.
    std::vector<TransactionRecord> get_open_transactions_due(const QString& due_from, const QString& due_to) const;
    // Of `keys`, those a confirmed statement holds already, each with the id of
    // that statement's import.
    // Lines recorded as skipped are not imported: a later statement may bring them.
    std::unordered_map<QString, std::int64_t> find_imported_line_keys(const std::vector<QString>& keys) const;
    // Of `lines` (as older files keyed them), the indexes of those a confirmed
    // statement holds under that key with the same date, direction and
    // amount, each with that statement's import id. Each recorded line is
    // claimed by the first of `lines` that fits it.
    std::unordered_map<std::size_t, std::int64_t>
    find_legacy_imported_lines(const std::vector<LegacyLineKey>& lines) const;
    // Writes a whole statement in one unit of work: matched payments settled
    // with the line's booking date, partial ones split, the ticked lines
    // added as settled rows, the batch, all its lines and the state before of
    // every row it touched. `main_currency` stands for a line without one.
    // Throws NotFoundError, writing nothing, when a payment to settle is gone or
    // no longer open; std::invalid_argument when a payment is named twice or a
    // partial amount is not below what is open. `label` words each touched
    // payment for the undo's account of what it left alone.
    StatementConfirmation confirm_statement(const QString& file_name, const std::vector<StatementLineEntry>& lines,
                                            const QString& main_currency, const TouchedPaymentLabel& label);
    // Newest first.
    std::vector<StatementImportRecord> get_statement_imports() const;
    // Puts back every row the import touched, in one unit of work: settled
    // payments return to their status, paid date, amount and stamp, split
    // parts are joined back, created rows removed; its lines are forgotten so
    // the statement can be imported again. A row changed since the import, or
    // deleted, is left alone and returned. Throws NotFoundError for an unknown
    // or already undone import.
    std::vector<UntouchedPayment> undo_statement_import(std::int64_t import_id);
    // Settles `amount` of the open payment on `paid_date` as a new settled row
    // (same partner, category, currency, direction, description and due date);
    // the payment keeps the rest, its due date and its status. Returns the new
    // row's id. std::invalid_argument unless 0 < amount < the open amount;
    // NotFoundError when the row is gone or settled.
    std::int64_t add_partial_payment(std::int64_t transaction_id, const Money& amount, const QString& paid_date);
    // The parts of the payment this row belongs to, when it was paid in parts.
    std::optional<PaymentParts> get_payment_parts(std::int64_t transaction_id) const;

private:
    QString db_path_;
    int busy_timeout_ms_;
    bool on_server_;
    bool read_only_ = false;
    // A server's session, held from one action to the next (connecting costs
    // more than most actions); opened again when the server dropped it.
    mutable std::unique_ptr<sql::Connection> server_session_;
    // This program's mark on the changes it announces, so that it does not
    // hear its own.
    QString instance_;
    // Hears the other programs' changes; heard ones within a moment of each
    // other make one change of the file.
    mutable std::unique_ptr<ServerListener> listener_;
    mutable bool others_pending_ = false;
    std::unique_ptr<DataFile> data_file_;
    mutable std::atomic<long long> connections_opened_ = 0;
    // The shared read's connection, and the one it opened for itself (none
    // when it reads on an announcing write's connection).
    mutable sql::Connection* shared_read_ = nullptr;
    mutable std::unique_ptr<sql::Connection> shared_read_owned_;
    // The connection whose write unit has committed, while its change is
    // announced (see SharedRead).
    mutable sql::Connection* announcing_ = nullptr;
    // Last, so that it goes first: a catch-up still running is waited for
    // while everything it uses is still there.
    std::future<int> catch_up_;

    // store_detail::write_unit, and then changed() when the unit changed any
    // row (see DataFile). Every write a page shows goes through it; setting up
    // the schema, the catch-up's thread and writes no page shows use
    // store_detail::write_unit itself.
    template <typename Work> decltype(auto) write_unit(sql::Connection& connection, Work&& work) const;
    static long long total_changes(sql::Connection& connection);
    void announce_if_changed(sql::Connection& connection, long long changes_before) const;
    // Inside a write unit on a server: when it changed rows, the other
    // programs hear of it as it commits (a NOTIFY goes with its transaction).
    void tell_others_if_changed(sql::Connection& connection, long long changes_before) const;
    void tell_others(sql::Connection& connection) const;
    // An import puts other data in place in a unit of its own, and tells.
    friend class DataFileMaintenance;
    void refuse_if_read_only() const;
    // Listens for the other programs' changes, again after a lost connection.
    void listen_to_others() const;

    // A new connection of its own. Thread-safe: it reads only what never
    // changes after construction.
    std::unique_ptr<sql::Connection> open_connection() const;
    // The server's held session, connected again when it was lost.
    sql::Connection& server_session() const;
    void init_server_database();
    // Waits for a catch-up still running; its failure stays for finish_catch_up().
    void wait_for_catch_up() const;
    // The overdue sweep's statements (store_sql::kOverdueRenew, kOverdueMark)
    // run for today, inside the caller's unit of work.
    static void sweep(sql::Connection& connection, std::initializer_list<const char*> statements);
    // The catch-up of start_catch_up() on `connection`.
    int catch_up(sql::Connection& connection) const;
};

}  // namespace tillwise

/*
 * Builds the benchmark data files. generate_data_file first lets the store create an empty file
 * with its own schema and seeds, under a frozen clock. It then writes settings, extra categories,
 * partners and transactions through a raw SQLite connection inside one immediate transaction,
 * drawing every choice from one seeded generator, so equal options give an equal file.
 * add_older_history lengthens an existing file by copying its rows back in whole-year steps, all
 * settled. add_bench_series goes through the store instead and adds recurring series. Writer owns
 * the connection and each statement it prepares, and turns any SQLite failure into an exception.
 */
#include "common/data_generator.h"

#include "store/database.h"
#include "util/clock.h"
#include "util/dates.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tillwise::bench {
namespace {

// Callers never finalize what prepare returns; the destructor finalizes every prepared statement
// and then closes the connection.
class Writer {
public:
    explicit Writer(const QString& path)
    {
        // Opening without SQLITE_OPEN_CREATE means the file must already exist, which
        // generate_data_file ensures by letting Database create it first.
        if (sqlite3_open_v2(path.toUtf8().constData(), &handle_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            fail("open");
        }
        // With foreign keys on, every bound partner_id and category_id must name an existing row,
        // or run throws.
        exec("PRAGMA foreign_keys = ON");
    }
    ~Writer()
    {
        // Finalizing first lets sqlite3_close_v2 release the connection at once rather than keep
        // it alive until its statements are finalized.
        for (auto* statement : statements_) {
            sqlite3_finalize(statement);
        }
        sqlite3_close_v2(handle_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void exec(const char* sql)
    {
        if (sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail(sql);
        }
    }

    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle_, sql, -1, &statement, nullptr) != SQLITE_OK) {
            fail(sql);
        }
        statements_.push_back(statement);
        return statement;
    }

    // Accepts only statements that finish without rows. Clearing the bindings resets every
    // parameter to NULL, so a column the next use leaves unbound is stored as NULL; the partner
    // and transaction loops rely on this for their optional columns.
    void run(sqlite3_stmt* statement)
    {
        if (sqlite3_step(statement) != SQLITE_DONE) {
            fail(sqlite3_sql(statement));
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }

    // Rowid of the latest insert on this connection, read right after run to collect the new row's
    // id.
    std::int64_t last_id() const { return sqlite3_last_insert_rowid(handle_); }

private:
    [[noreturn]] void fail(const char* what)
    {
        throw std::runtime_error(std::string("generator: ") + what + ": " + sqlite3_errmsg(handle_));
    }

    sqlite3* handle_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

void bind_text(sqlite3_stmt* statement, int index, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, since the string passed is often a temporary.
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string text_of(const QDate& date)
{
    return dates::to_text(date).toStdString();
}

// For example, 37230 seconds give " 10:20:30", appended to the date text; the buffer holds the
// nine characters and the terminator.
std::string stamp(const QDate& date, int seconds_of_day)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, " %02d:%02d:%02d", seconds_of_day / 3600, seconds_of_day / 60 % 60,
                  seconds_of_day % 60);
    return text_of(date) + buffer;
}

const char* const kFirstNames[] = {"Marko", "Jelena", "Nikola", "Ana",  "Stefan", "Milica", "Luka",  "Ivana",
                                   "Petar", "Maja",   "Đorđe",  "Sara", "Vuk",    "Tijana", "Miloš", "Katarina"};
const char* const kSurnames[] = {"Petrović", "Jovanović", "Nikolić",  "Marković",  "Đorđević", "Stojanović",
                                 "Ilić",     "Stanković", "Pavlović", "Milošević", "Popović",  "Kostić",
                                 "Živković", "Todorović", "Savić",    "Lazić"};
const char* const kFirms[] = {"Elektro", "Agro",   "Tehno", "Medicom", "Gradnja", "Transport", "Print", "Soft",
                              "Komerc",  "Market", "Metal", "Pekara",  "Servis",  "Energo",    "Farm",  "Dizajn"};
const char* const kFirmForms[] = {"d.o.o.", "a.d.", "preduzetnik", "SZR", "GmbH", "Ltd"};

const char* const kExtraCategories[] = {"Struja",    "Voda",           "Internet",   "Telefon",     "Osiguranje",
                                        "Marketing", "Računovodstvo",  "Održavanje", "Oprema",      "Softver",
                                        "Putovanja", "Reprezentacija", "Obuka",      "Kancelarija", "Dividenda",
                                        "Kamata",    "Zakup",          "Provizija",  "Donacija",    "Članarina",
                                        "Carina",    "Konsultacije",   "Bonus",      "Povraćaj",    "Kurirske usluge"};

const char* const kIncomeTexts[] = {"Faktura", "Uplata kupca", "Avans", "Prodaja robe", "Honorar", "Povraćaj PDV"};
const char* const kExpenseTexts[] = {"Račun", "Nabavka materijala", "Kirija",       "Gorivo",        "Porez na dobit",
                                     "Plata", "Struja i voda",      "Zakup opreme", "Servis vozila", "Pretplata"};
const char* const kNotes[] = {"hitno",       "po ugovoru",        "rate 1/3", "proveriti iznos", "plaćeno karticom",
                              "čeka potpis", "ponovljeno mesečno"};
const char* const kMonths[] = {"januar", "februar", "mart",      "april",   "maj",      "jun",
                               "jul",    "avgust",  "septembar", "oktobar", "novembar", "decembar"};

// Shares are picked cumulatively and sum to 1.0; scale turns an RSD-sized amount into a typical
// amount in that currency.
struct Currency {
    const char* code;
    double share;
    double scale; // typical amount relative to RSD
};
const Currency kCurrencies[] = {
    {"RSD", 0.80, 1.0},       {"EUR", 0.12, 1.0 / 117}, {"USD", 0.05, 1.0 / 108},
    {"CHF", 0.02, 1.0 / 120}, {"GBP", 0.01, 1.0 / 136},
};

} // namespace

void generate_data_file(const QString& path, const GeneratorOptions& options)
{
    // The old journal goes too, so it cannot be applied to the new file.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    const clock::FixedClock frozen(options.today, QTime(10, 0));
    {
        // The scope closes the store's connection before Writer opens its own.
        const Database created(path);
    } // the program's own schema and seeds

    // Every value comes from this one stream in a fixed order, so adding or moving any draw
    // changes all later rows.
    std::mt19937_64 random(options.seed);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    auto chance = [&](double p) { return uniform(0.0, 1.0) < p; };

    Writer file(path);
    // Takes the write lock at once and makes the whole bulk insert a single commit.
    file.exec("BEGIN IMMEDIATE");
    {
        sqlite3_stmt* setting = file.prepare("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)");
        bind_text(setting, 1, "current_balance");
        bind_text(setting, 2, "185000.0");
        file.run(setting);
    }

    std::vector<std::int64_t> category_ids;
    {
        // The store's seeded categories count toward options.categories; extras are added until
        // the total reaches it or the 25 names run out.
        sqlite3_stmt* list = file.prepare("SELECT id FROM categories ORDER BY id");
        while (sqlite3_step(list) == SQLITE_ROW) {
            category_ids.push_back(sqlite3_column_int64(list, 0));
        }
        sqlite3_stmt* insert = file.prepare("INSERT INTO categories (name, type_scope) VALUES (?, ?)");
        for (const char* name : kExtraCategories) {
            if (static_cast<int>(category_ids.size()) >= options.categories) {
                break;
            }
            bind_text(insert, 1, name);
            // About 30% income, 35% expense and 35% both.
            bind_text(insert, 2, chance(0.3) ? "income" : (chance(0.5) ? "expense" : "both"));
            file.run(insert);
            category_ids.push_back(file.last_id());
        }
    }

    std::vector<std::int64_t> partner_ids;
    {
        sqlite3_stmt* insert =
            file.prepare("INSERT INTO partners (name, type, phone, email, note) VALUES (?, ?, ?, ?, ?)");
        std::set<std::string> names;
        // A repeated name gets the set's current size appended, so it becomes distinct before it
        // is bound.
        while (static_cast<int>(partner_ids.size()) < options.partners) {
            std::string name;
            if (chance(0.4)) {
                name = std::string(kFirstNames[pick(16)]) + " " + kSurnames[pick(16)];
            } else {
                name = std::string(kFirms[pick(16)]) + " " + kSurnames[pick(16)] + " " + kFirmForms[pick(6)];
            }
            if (!names.insert(name).second) {
                name += " " + std::to_string(names.size());
                names.insert(name);
            }
            bind_text(insert, 1, name);
            // About 45% customers, 44% vendors and 11% other.
            bind_text(insert, 2, chance(0.45) ? "customer" : (chance(0.8) ? "vendor" : "other"));
            if (chance(0.7)) {
                // pick(8999999) yields 0 to 8999998, so the number always has seven digits.
                bind_text(insert, 3,
                          "+381 6" + std::to_string(pick(10)) + " " + std::to_string(1000000 + pick(8999999)));
            }
            if (chance(0.5)) {
                bind_text(insert, 4, "kontakt" + std::to_string(partner_ids.size()) + "@primer.rs");
            }
            if (chance(0.1)) {
                bind_text(insert, 5, kNotes[pick(7)]);
            }
            file.run(insert);
            partner_ids.push_back(file.last_id());
        }
    }

    // Due dates spread evenly from `years` years before the end to about a
    // year after today; the share before today decides how many may be overdue.
    const QDate end = options.today.addDays(365);
    // With ten years and today 2025-06-15, end is 2026-06-15, start 2016-06-15, and past_share is
    // about 0.9.
    const QDate start = end.addYears(-options.years);
    const qint64 span = start.daysTo(end);
    const double past_share = static_cast<double>(start.daysTo(options.today)) / static_cast<double>(span);
    // In the stress variant, the overdue chance among past rows is 0.5 divided by past_share, e.g.
    // about 0.556 when past_share is 0.9, giving about half of all rows overdue; when past_share
    // is below 0.5 the chance is capped at 1.
    const double overdue_share_of_past = options.stress ? std::min(1.0, 0.5 / past_share) : 0.03;
    const QDate open_since = options.open_years > 0 ? options.today.addYears(-options.open_years) : start;
    // 36000, the frozen clock's 10:00, so rows created or paid today get times before now.
    const int seconds_now = QTime(10, 0).msecsSinceStartOfDay() / 1000;

    sqlite3_stmt* insert = file.prepare(
        "INSERT INTO transactions (due_date, direction, amount, currency, partner_id, category_id, description, "
        "status, paid_date, note, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < options.transactions; ++i) {
        // Both ends are inclusive, so due dates can fall on start or end.
        const QDate due = start.addDays(std::uniform_int_distribution<qint64>(0, span)(random));
        const bool incoming = chance(0.38);
        double share = uniform(0.0, 1.0);
        const Currency* currency = &kCurrencies[0];
        // Cumulative pick: a draw of 0.85 misses RSD, leaves 0.05 and lands on EUR; if no share
        // matches, RSD stays.
        for (const auto& candidate : kCurrencies) {
            if (share < candidate.share) {
                currency = &candidate;
                break;
            }
            share -= candidate.share;
        }
        // Amounts spread over several orders of magnitude, incoming ones larger.
        const double base = std::exp(uniform(std::log(800.0), std::log(incoming ? 900000.0 : 350000.0)));
        // Rounded to cents and never below 0.01; e.g. a base of 11700 in EUR gives 100.00.
        const double amount = std::max(0.01, std::round(base * currency->scale * 100.0) / 100.0);

        // Created up to 44 days before due, but never after today.
        QDate created = due.addDays(-pick(45));
        if (created > options.today) {
            created = options.today;
        }
        // Rows created today get a time before 10:00; other days use the whole day.
        const int created_second = created == options.today ? pick(seconds_now) : pick(86400);
        std::string status;
        std::string paid_date;
        std::string updated = stamp(created, created_second);
        if (due < options.today) {
            // Only past rows due on or after open_since can stay overdue; the rest are settled.
            if (chance(overdue_share_of_past) && due >= open_since) {
                status = "OVERDUE";
            } else {
                status = incoming ? "RECEIVED" : "PAID";
                // Paid from five days before to ten days after the due date, clamped to today.
                QDate paid = due.addDays(pick(16) - 5);
                if (paid > options.today) {
                    paid = options.today;
                }
                paid_date = text_of(paid);
                updated = stamp(paid, paid == options.today ? pick(seconds_now) : pick(86400));
            }
        } else {
            status = "PLANNED";
        }

        bind_text(insert, 1, text_of(due));
        bind_text(insert, 2, incoming ? "IN" : "OUT");
        sqlite3_bind_double(insert, 3, amount);
        bind_text(insert, 4, currency->code);
        if (chance(0.85)) {
            // A few regular partners get most of the rows.
            const auto index = static_cast<std::size_t>(std::pow(uniform(0.0, 1.0), 2.0) * partner_ids.size());
            sqlite3_bind_int64(insert, 5, partner_ids[std::min(index, partner_ids.size() - 1)]);
        }
        if (chance(0.9)) {
            sqlite3_bind_int64(insert, 6, category_ids[pick(static_cast<int>(category_ids.size()))]);
        }
        if (chance(0.92)) {
            const std::string head = incoming ? kIncomeTexts[pick(6)] : kExpenseTexts[pick(10)];
            std::string description;
            switch (pick(3)) {
            case 0:
                description = head + " br. " + std::to_string(due.year()) + "-" + std::to_string(100 + pick(9900));
                break;
            case 1:
                description = head + " za " + kMonths[due.month() - 1] + " " + std::to_string(due.year());
                break;
            default:
                description = head;
                break;
            }
            bind_text(insert, 7, description);
        }
        bind_text(insert, 8, status);
        // Planned and overdue rows keep paid_date NULL, since run cleared the previous binding.
        if (!paid_date.empty()) {
            bind_text(insert, 9, paid_date);
        }
        if (chance(0.15)) {
            bind_text(insert, 10, kNotes[pick(7)]);
        }
        bind_text(insert, 11, stamp(created, created_second));
        // updated_at equals created_at except on settled rows, where it is the payment's time.
        bind_text(insert, 12, updated);
        file.run(insert);
    }
    file.exec("COMMIT");
}

GeneratorOptions history_options(int transactions, QDate today)
{
    GeneratorOptions options;
    options.transactions = transactions;
    // Two years at least, so that even the smallest file has a settled past.
    options.years = std::max(2, transactions / 10000);
    options.open_years = 10;
    options.today = today;
    return options;
}

void add_older_history(const QString& path, int copies)
{
    Writer file(path);
    file.exec("BEGIN IMMEDIATE");
    // max(id) bounds the copy, so rows inserted by earlier copies are never copied again.
    sqlite3_stmt* span = file.prepare("SELECT min(due_date), max(due_date), max(id) FROM transactions");
    if (sqlite3_step(span) != SQLITE_ROW || sqlite3_column_type(span, 0) == SQLITE_NULL) {
        throw std::runtime_error("add_older_history: the file has no rows");
    }
    const QDate first = QDate::fromString(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(span, 0))), Qt::ISODate);
    const QDate last = QDate::fromString(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(span, 1))), Qt::ISODate);
    const std::int64_t original_rows = sqlite3_column_int64(span, 2);
    // Calendar years touched by the rows, e.g. 2016 to 2026 gives 11, so copy i shifts back by i
    // times 11 years and no copy overlaps the original years.
    const int years = last.year() - first.year() + 1;
    // Copies are settled whatever their status was; a row without paid_date is paid on its shifted
    // due date.
    sqlite3_stmt* copy = file.prepare(
        "INSERT INTO transactions (due_date, direction, amount, currency, partner_id, category_id, description, "
        "status, paid_date, note, created_at, updated_at) "
        "SELECT date(due_date, ?1), direction, amount, currency, partner_id, category_id, description, "
        "CASE direction WHEN 'IN' THEN 'RECEIVED' ELSE 'PAID' END, date(coalesce(paid_date, due_date), ?1), note, "
        "datetime(created_at, ?1), datetime(updated_at, ?1) FROM transactions WHERE id <= ?2");
    for (int i = 1; i <= copies; ++i) {
        // ?1 is a SQLite date modifier such as "-22 years".
        bind_text(copy, 1, "-" + std::to_string(i * years) + " years");
        sqlite3_bind_int64(copy, 2, original_rows);
        file.run(copy);
    }
    file.exec("COMMIT");
}

void add_bench_series(const QString& path)
{
    // The store sees yesterday as the current day while the series are added; starts lie 1 to 40
    // days before today.
    const clock::FixedClock yesterday(QDate::currentDate().addDays(-1));
    Database db(path);
    for (int i = 0; i < 500; ++i) {
        SeriesRecord series;
        series.amount = Money::from_real(10.0 + i);
        series.description = QStringLiteral("series %1").arg(i);
        series.rule.start = QDate::currentDate().addDays(-1 - i % 40);
        // Ranges by index: 0–99 daily, 100–199 weekly every one or two weeks, 200–399 monthly on
        // days 1 to 31, every seventh also on the last day, weekend rule cycling through values 0
        // to 2, and 400–499 yearly.
        if (i < 100) {
            series.rule.unit = recurrence::Unit::day;
        } else if (i < 200) {
            series.rule.unit = recurrence::Unit::week;
            series.rule.every = 1 + i % 2;
        } else if (i < 400) {
            series.rule.unit = recurrence::Unit::month;
            series.rule.month_day = 1 + i % 31;
            series.rule.last_day_of_month = i % 7 == 0;
            series.rule.weekend = static_cast<recurrence::WeekendRule>(i % 3);
        } else {
            series.rule.unit = recurrence::Unit::year;
        }
        db.add_series(series);
    }
}

}  // namespace tillwise::bench

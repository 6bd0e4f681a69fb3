#include "store/sql_postgresql.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace tillwise::sql::detail {

namespace {

// Type OIDs of the server's built-in types (pg_type.h, stable across versions).
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kOid = 26;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;
constexpr Oid kBytea = 17;
constexpr Oid kBool = 16;

// libpq's own messages end in a newline and may run over several lines, the
// later ones indented ("connection to server ... failed: ...\n\tIs the
// server running ...?"): one line of text.
std::string one_line(const char* message)
{
    std::string text;
    for (const char* p = message != nullptr ? message : ""; *p != '\0'; ++p) {
        if (*p == '\n' || *p == '\t') {
            if (!text.empty() && text.back() != ' ') {
                text += ' ';
            }
        } else {
            text += *p;
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

[[noreturn]] void throw_failure(PGconn* connection, const PGresult* result)
{
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // The server's own message, without its "ERROR:" and DETAIL lines.
    const char* message = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (message == nullptr || *message == '\0') {
        message = result != nullptr ? PQresultErrorMessage(result) : nullptr;
    }
    if (message == nullptr || *message == '\0') {
        message = PQerrorMessage(connection);
    }
    if (state == nullptr && PQstatus(connection) == CONNECTION_BAD) {
        // libpq's own report that the server went away (it gives no state).
        state = "08006";
    }
    throw ServerError(state != nullptr ? state : "", one_line(message));
}

// The rows an INSERT, UPDATE, DELETE or MERGE changed, as SQLite counts
// changes; other commands (a SELECT's rows among them) change none.
long long changed_rows(const PGresult* result)
{
    const char* status = PQcmdStatus(const_cast<PGresult*>(result));
    const char* rows = PQcmdTuples(const_cast<PGresult*>(result));
    if (status == nullptr || rows == nullptr || *rows == '\0') {
        return 0;
    }
    for (const char* command : {"INSERT ", "UPDATE ", "DELETE ", "MERGE "}) {
        if (std::strncmp(status, command, std::strlen(command)) == 0) {
            return std::atoll(rows);
        }
    }
    return 0;
}

// The server's messages below an error (a NOTICE that a table already
// exists, say) are of no use to the user and would only fill the terminal.
void ignore_notice(void*, const char*) {}

} // namespace

PgSession::PgSession(const std::string& conninfo)
{
    // A server that does not answer at all is given up after a while rather
    // than hanging the program; the connection string may say otherwise, as
    // it comes after the defaults.
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
    const char* values[] = {"10", "tillwise", conninfo.c_str(), nullptr};
    connection_ = PQconnectdbParams(keywords, values, 1);
    if (connection_ == nullptr) {
        throw ServerError("08001", "out of memory while connecting");
    }
    if (PQstatus(connection_) != CONNECTION_OK) {
        const std::string message = one_line(PQerrorMessage(connection_));
        PQfinish(connection_);
        connection_ = nullptr;
        throw ServerError("08001", message);
    }
    PQsetNoticeProcessor(connection_, ignore_notice, nullptr);
    try {
        exec("SET TimeZone = 'UTC'; SET DateStyle = 'ISO, YMD'; SET client_encoding = 'UTF8'");
    } catch (...) {
        PQfinish(connection_);
        connection_ = nullptr;
        throw;
    }
}

PgSession::~PgSession()
{
    if (connection_ != nullptr) {
        PQfinish(connection_);
    }
}

PgSession::Result PgSession::checked(PGresult* raw) const
{
    Result result(raw);
    const ExecStatusType status = raw != nullptr ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw_failure(connection_, raw);
    }
    return result;
}

void PgSession::exec(const char* sql)
{
    // Each statement of the text has a result of its own: all count, and the
    // first failure (the server runs nothing after it) is the one told.
    if (PQsendQuery(connection_, sql) == 0) {
        throw_failure(connection_, nullptr);
    }
    Result failure;
    while (PGresult* raw = PQgetResult(connection_)) {
        Result result(raw);
        const ExecStatusType status = PQresultStatus(raw);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            if (!failure) {
                failure = std::move(result);
            }
        } else {
            count_changes(changed_rows(raw));
        }
    }
    if (failure || PQstatus(connection_) == CONNECTION_BAD) {
        throw_failure(connection_, failure.get());
    }
}

bool PgSession::in_transaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(connection_);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

namespace {

bool identifier_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The end of the quoted text or name that starts at `p`: past its closing
// quote, or the end of the SQL. A doubled quote stays inside it, and so does
// a quote after a backslash in an E'...' text.
const char* quoted_end(const char* p, bool backslash_escapes)
{
    const char quote = *p;
    for (const char* end = p + 1; *end != '\0'; ++end) {
        if (backslash_escapes && *end == '\\' && end[1] != '\0') {
            ++end;
        } else if (*end == quote) {
            if (end[1] != quote) {
                return end + 1;
            }
            ++end;
        }
    }
    return p + std::strlen(p);
}

// The end of the /* comment */ that starts at `p`; they nest on the server.
const char* comment_end(const char* p)
{
    int depth = 0;
    while (*p != '\0') {
        if (p[0] == '/' && p[1] == '*') {
            ++depth;
            p += 2;
        } else if (p[0] == '*' && p[1] == '/') {
            p += 2;
            if (--depth == 0) {
                return p;
            }
        } else {
            ++p;
        }
    }
    return p;
}

} // namespace

std::string numbered_placeholders(const char* sql, int* count)
{
    std::string out;
    out.reserve(std::strlen(sql) + 16);
    int number = 0;
    for (const char* p = sql; *p != '\0';) {
        const char c = *p;
        const bool after_word = p != sql && identifier_char(p[-1]);
        const char* stop = nullptr;
        if (c == '\'' || c == '"') {
            // E'...' (not the end of a name like "name'") takes backslash escapes.
            const bool escapes = c == '\'' && p != sql && (p[-1] == 'E' || p[-1] == 'e') &&
                                 (p - 1 == sql || !identifier_char(p[-2]));
            stop = quoted_end(p, escapes);
        } else if (c == '-' && p[1] == '-') {
            const char* end = std::strchr(p, '\n');
            stop = end != nullptr ? end : p + std::strlen(p);
        } else if (c == '/' && p[1] == '*') {
            stop = comment_end(p);
        } else if (c == '$' && !after_word) {
            // A dollar-quoted body, $$ ... $$ or $tag$ ... $tag$ (a tag never
            // starts with a digit: "$1" is a parameter).
            const char* tag_end = p + 1;
            if (!std::isdigit(static_cast<unsigned char>(*tag_end))) {
                while (*tag_end != '$' && identifier_char(*tag_end)) {
                    ++tag_end;
                }
            }
            if (*tag_end == '$') {
                const std::string tag(p, tag_end + 1);
                const char* body_end = std::strstr(tag_end + 1, tag.c_str());
                stop = body_end != nullptr ? body_end + tag.size() : p + std::strlen(p);
            }
        }
        if (stop != nullptr) {
            out.append(p, stop);
            p = stop;
        } else if (c == '?' && std::isdigit(static_cast<unsigned char>(p[1]))) {
            // SQLite's numbered form, ?NNN, may name one value several times.
            const char* digits = p + 1;
            const char* end = digits;
            while (std::isdigit(static_cast<unsigned char>(*end))) {
                ++end;
            }
            number = std::max(number, std::atoi(std::string(digits, end).c_str()));
            out += '$';
            out.append(digits, end);
            p = end;
        } else if (c == '?') {
            out += '$';
            out += std::to_string(++number);
            ++p;
        } else {
            out += c;
            ++p;
        }
    }
    if (count != nullptr) {
        *count = number;
    }
    return out;
}

PgStatement::PgStatement(PgSession& session, const char* sql) : session_(session)
{
    int count = 0;
    sql_ = numbered_placeholders(sql, &count);
    values_.resize(static_cast<std::size_t>(count));
    types_.resize(static_cast<std::size_t>(count), 0);
}

namespace {

std::size_t slot(const std::vector<std::optional<std::string>>& values, int index)
{
    if (index < 1 || static_cast<std::size_t>(index) > values.size()) {
        throw std::out_of_range("no placeholder " + std::to_string(index));
    }
    return static_cast<std::size_t>(index - 1);
}

} // namespace

void PgStatement::bind(int index, long long value)
{
    const std::size_t at = slot(values_, index);
    values_[at] = std::to_string(value);
    types_[at] = kInt8;
}

void PgStatement::bind(int index, double value)
{
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::size_t at = slot(values_, index);
    values_[at] = std::string(buffer, written.ptr);
    types_[at] = kFloat8;
}

void PgStatement::bind_text(int index, const char* text, int bytes)
{
    const std::size_t at = slot(values_, index);
    values_[at] = std::string(text, static_cast<std::size_t>(bytes));
    types_[at] = 0;
}

void PgStatement::bind_null(int index)
{
    const std::size_t at = slot(values_, index);
    values_[at].reset();
    types_[at] = 0;
}

void PgStatement::run()
{
    std::vector<const char*> values;
    values.reserve(values_.size());
    for (const auto& value : values_) {
        values.push_back(value ? value->c_str() : nullptr);
    }
    result_ = session_.checked(PQexecParams(session_.handle(), sql_.c_str(), static_cast<int>(values.size()),
                                            types_.data(), values.data(), nullptr, nullptr, 0));
    session_.count_changes(changed_rows(result_.get()));
    row_ = -1;
}

bool PgStatement::step()
{
    // Once past its last row the statement runs again, as SQLite's does.
    if (!result_ || row_ >= PQntuples(result_.get())) {
        run();
    }
    ++row_;
    return row_ < PQntuples(result_.get());
}

int PgStatement::exec()
{
    run();
    if (PQntuples(result_.get()) > 0) {
        throw std::logic_error("a statement run for its changes returned rows");
    }
    return static_cast<int>(changed_rows(result_.get()));
}

void PgStatement::reset()
{
    result_.reset();
    row_ = -1;
}

void PgStatement::check_row(int column) const
{
    if (!result_ || row_ < 0 || row_ >= PQntuples(result_.get()) || column < 0 ||
        column >= PQnfields(result_.get())) {
        throw std::out_of_range("no column " + std::to_string(column) + " in the current row");
    }
}

bool PgStatement::is_null(int column) const
{
    check_row(column);
    return PQgetisnull(result_.get(), row_, column) != 0;
}

const char* PgStatement::text(int column) const
{
    check_row(column);
    return PQgetvalue(result_.get(), row_, column);
}

int PgStatement::bytes(int column) const
{
    check_row(column);
    return PQgetlength(result_.get(), row_, column);
}

namespace {

// A number as the server writes it, read whatever the C library's locale
// (the program's own may write a decimal comma).
double parsed_real(const char* value, const char* end)
{
    double number = 0.0;
    if (std::from_chars(value, end, number).ec == std::errc()) {
        return number;
    }
    // "Infinity", "-Infinity", "NaN"
    return std::strtod(value, nullptr);
}

// A numeric that holds a whole number ("12", never "12.00" or "1e3").
bool whole_numeric(const char* value, const char* end)
{
    const char* digits = value != end && *value == '-' ? value + 1 : value;
    return digits != end && std::all_of(digits, end, [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::int64_t PgStatement::int64(int column) const
{
    if (is_null(column)) {
        return 0;
    }
    const char* value = text(column);
    const char* end = value + bytes(column);
    const Oid type = PQftype(result_.get(), column);
    if (type == kBool) {
        return *value == 't' ? 1 : 0;
    }
    std::int64_t number = 0;
    const auto parsed = std::from_chars(value, end, number);
    if (parsed.ec == std::errc() && parsed.ptr == end) {
        return number;
    }
    if (parsed.ec == std::errc() && *parsed.ptr == '.' && whole_numeric(parsed.ptr + 1, end)) {
        // A numeric with a fraction: its whole part, exactly, as SQLite
        // truncates a real read as a whole number.
        return number;
    }
    return static_cast<std::int64_t>(parsed_real(value, end));
}

double PgStatement::real(int column) const
{
    if (is_null(column)) {
        return 0.0;
    }
    const char* value = text(column);
    return parsed_real(value, value + bytes(column));
}

Type PgStatement::type(int column) const
{
    if (is_null(column)) {
        return Type::null;
    }
    switch (PQftype(result_.get(), column)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
    case kBool:
        return Type::integer;
    case kNumeric: {
        // The sum of whole numbers is a numeric: whole, as SQLite's is.
        const char* value = text(column);
        return whole_numeric(value, value + bytes(column)) ? Type::integer : Type::real;
    }
    case kFloat4:
    case kFloat8:
        return Type::real;
    case kBytea:
        return Type::blob;
    default:
        return Type::text;
    }
}

const PGresult* PgStatement::columns() const
{
    if (result_) {
        return result_.get();
    }
    if (!description_) {
        session_.checked(PQprepare(session_.handle(), "", sql_.c_str(), static_cast<int>(types_.size()),
                                   types_.data()));
        description_ = session_.checked(PQdescribePrepared(session_.handle(), ""));
    }
    return description_.get();
}

int PgStatement::column_count() const
{
    return PQnfields(columns());
}

const char* PgStatement::column_name(int column) const
{
    const PGresult* result = columns();
    if (column < 0 || column >= PQnfields(result)) {
        throw std::out_of_range("no column " + std::to_string(column));
    }
    return PQfname(result, column);
}

} // namespace tillwise::sql::detail

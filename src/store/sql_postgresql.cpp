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

std::string trimmed(const char* message)
{
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

[[noreturn]] void throw_failure(PGconn* connection, const PGresult* result)
{
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* message = result != nullptr ? PQresultErrorMessage(result) : nullptr;
    if (message == nullptr || *message == '\0') {
        message = PQerrorMessage(connection);
    }
    // A result without a state is libpq's own: it lost the server.
    throw ServerError(state != nullptr ? state : "", trimmed(message));
}

} // namespace

PgSession::PgSession(const std::string& conninfo) : connection_(PQconnectdb(conninfo.c_str()))
{
    if (connection_ == nullptr) {
        throw ServerError("08001", "out of memory while connecting");
    }
    if (PQstatus(connection_) != CONNECTION_OK) {
        const std::string message = trimmed(PQerrorMessage(connection_));
        PQfinish(connection_);
        connection_ = nullptr;
        throw ServerError("08001", message);
    }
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
    Result result = checked(PQexec(connection_, sql));
    const char* rows = PQcmdTuples(result.get());
    if (rows != nullptr && *rows != '\0') {
        count_changes(std::atoll(rows));
    }
}

bool PgSession::in_transaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(connection_);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

std::string numbered_placeholders(const char* sql, int* count)
{
    std::string out;
    out.reserve(std::strlen(sql) + 16);
    int number = 0;
    for (const char* p = sql; *p != '\0';) {
        const char c = *p;
        if (c == '\'' || c == '"') {
            // A quoted text or name; a doubled quote stays inside it.
            const char* end = p + 1;
            while (*end != '\0' && !(*end == c && end[1] != c)) {
                end += *end == c ? 2 : 1;
            }
            const char* stop = *end != '\0' ? end + 1 : end;
            out.append(p, stop);
            p = stop;
        } else if (c == '-' && p[1] == '-') {
            const char* end = std::strchr(p, '\n');
            const char* stop = end != nullptr ? end : p + std::strlen(p);
            out.append(p, stop);
            p = stop;
        } else if (c == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            const char* stop = end != nullptr ? end + 2 : p + std::strlen(p);
            out.append(p, stop);
            p = stop;
        } else if (c == '$' && (p[1] == '$' || std::isalpha(static_cast<unsigned char>(p[1])) || p[1] == '_')) {
            // A dollar-quoted body: $$ ... $$ or $tag$ ... $tag$.
            const char* tag_end = p + 1;
            while (std::isalnum(static_cast<unsigned char>(*tag_end)) || *tag_end == '_') {
                ++tag_end;
            }
            if (*tag_end != '$') {
                out += c;
                ++p;
                continue;
            }
            const std::string tag(p, tag_end + 1);
            const char* body_end = std::strstr(tag_end + 1, tag.c_str());
            const char* stop = body_end != nullptr ? body_end + tag.size() : p + std::strlen(p);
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
    const char* rows = PQcmdTuples(result_.get());
    if (rows != nullptr && *rows != '\0' && PQresultStatus(result_.get()) == PGRES_COMMAND_OK) {
        session_.count_changes(std::atoll(rows));
    } else if (rows != nullptr && *rows != '\0' && std::strncmp(PQcmdStatus(result_.get()), "SELECT", 6) != 0) {
        // INSERT ... RETURNING and the like change rows and return them.
        session_.count_changes(std::atoll(rows));
    }
    row_ = -1;
}

bool PgStatement::step()
{
    if (!result_) {
        run();
    }
    if (row_ < PQntuples(result_.get())) {
        ++row_;
    }
    return row_ < PQntuples(result_.get());
}

int PgStatement::exec()
{
    run();
    if (PQntuples(result_.get()) > 0) {
        throw std::logic_error("a statement run for its changes returned rows");
    }
    const char* rows = PQcmdTuples(result_.get());
    return rows != nullptr && *rows != '\0' ? std::atoi(rows) : 0;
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

std::int64_t PgStatement::int64(int column) const
{
    if (is_null(column)) {
        return 0;
    }
    const char* value = text(column);
    const Oid type = PQftype(result_.get(), column);
    if (type == kBool) {
        return *value == 't' ? 1 : 0;
    }
    std::int64_t number = 0;
    const char* end = value + bytes(column);
    const auto parsed = std::from_chars(value, end, number);
    if (parsed.ec != std::errc() || parsed.ptr != end) {
        // A numeric or float column read as a whole number, as SQLite would.
        return static_cast<std::int64_t>(std::strtod(value, nullptr));
    }
    return number;
}

double PgStatement::real(int column) const
{
    if (is_null(column)) {
        return 0.0;
    }
    return std::strtod(text(column), nullptr);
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
    case kFloat4:
    case kFloat8:
    case kNumeric:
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

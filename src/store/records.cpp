/*
 * Translates the Direction and Status values into the texts the data file stores, and back again.
 * The readers try each value through the writers, so each mapping is written once, and unknown or
 * differently cased text yields no value.
 */
#include "store/records.h"

namespace tillwise {

const char* direction_code(Direction direction)
{
    // Any value but incoming is written as OUT.
    return direction == Direction::incoming ? "IN" : "OUT";
}

const char* status_code(Status status)
{
    switch (status) {
    case Status::planned:
        return "PLANNED";
    case Status::paid:
        return "PAID";
    case Status::received:
        return "RECEIVED";
    case Status::overdue:
        break;
    }
    // Overdue, and any value outside the four, falls through to OVERDUE.
    return "OVERDUE";
}

std::optional<Direction> direction_from_code(std::string_view code)
{
    for (const Direction direction : {Direction::incoming, Direction::outgoing}) {
        if (code == direction_code(direction)) {
            return direction;
        }
    }
    return std::nullopt;
}

std::optional<Status> status_from_code(std::string_view code)
{
    for (const Status status : {Status::planned, Status::paid, Status::received, Status::overdue}) {
        if (code == status_code(status)) {
            return status;
        }
    }
    return std::nullopt;
}

std::optional<Status> status_from_code(const QString& code)
{
    return status_from_code(std::string_view(code.toUtf8().constData()));
}

} // namespace tillwise

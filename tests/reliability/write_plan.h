#pragma once

// The deterministic sequence of store writes that the crash test's writer
// process performs, and the model of what the data file holds after the first
// n of them. Op k is one store call; each names its rows by text ("t-<k>",
// "p-<k>") so a restarted writer and the checking test find them again.

#include <QString>

#include <map>
#include <optional>

namespace tillwise::testing::crash {

enum class OpKind {
    add_plain,       // add_transaction OUT "t-k"
    add_partner,     // add_partner "p-k"
    add_with_partner,  // add_transaction IN "t-k" naming p-(k-1)
    edit,            // update_transaction of t-(k-1): amount + 0.5, description "t-(k-1)-e"
    mark_paid,       // update_transaction_status(t-(k-4), PAID, 2026-01-01)
    delete_partner,  // delete_partner(p-(k-4)): detaches t-(k-3)
    add_plain_2,     // add_transaction OUT "t-k"
    mark_planned,    // update_transaction_status(t-(k-1), PLANNED, none)
    delete_row,      // delete_transaction(t-(k-2))
    clear_or_setting,  // every fourth decade clear_all_user_data, else set current_balance to k
};

inline OpKind op_kind(int k)
{
    return static_cast<OpKind>(k % 10);
}

inline bool op_clears(int k)
{
    return op_kind(k) == OpKind::clear_or_setting && (k / 10) % 4 == 3;
}

inline QString row_name(int k)
{
    return QStringLiteral("t-%1").arg(k);
}

inline QString partner_name(int k)
{
    return QStringLiteral("p-%1").arg(k);
}

// Due dates far ahead, so a row's status depends on the writes alone.
inline QString due_date(int k)
{
    return QStringLiteral("2099-%1-%2").arg(1 + k % 12, 2, 10, QChar(u'0')).arg(1 + k % 28, 2, 10, QChar(u'0'));
}

struct Row {
    QString description;
    QString direction;
    double amount = 0.0;
    QString status;
    std::optional<QString> paid_date;
    std::optional<QString> partner;
    QString due_date;
    bool operator==(const Row&) const = default;
};

struct State {
    std::map<int, Row> rows;  // by the k that added the row
    std::map<int, bool> partners;  // partner k -> exists
    QString current_balance = QStringLiteral("0");
    bool operator==(const State&) const = default;
};

// The state after op k, applied to the state after op k-1.
inline void apply(State& state, int k)
{
    switch (op_kind(k)) {
    case OpKind::add_plain:
    case OpKind::add_plain_2:
        state.rows[k] = Row{row_name(k), QStringLiteral("OUT"), double(k), QStringLiteral("PLANNED"), std::nullopt,
                            std::nullopt, due_date(k)};
        break;
    case OpKind::add_partner:
        state.partners[k] = true;
        break;
    case OpKind::add_with_partner:
        state.rows[k] = Row{row_name(k), QStringLiteral("IN"), double(k), QStringLiteral("PLANNED"), std::nullopt,
                            partner_name(k - 1), due_date(k)};
        break;
    case OpKind::edit: {
        Row& row = state.rows.at(k - 1);
        row.amount = double(k - 1) + 0.5;
        row.description = row_name(k - 1) + QStringLiteral("-e");
        row.due_date = due_date(k);
        break;
    }
    case OpKind::mark_paid: {
        Row& row = state.rows.at(k - 4);
        row.status = row.direction == QLatin1String("IN") ? QStringLiteral("RECEIVED") : QStringLiteral("PAID");
        row.paid_date = QStringLiteral("2026-01-01");
        break;
    }
    case OpKind::delete_partner:
        state.partners.erase(k - 4);
        for (auto& [key, row] : state.rows) {
            if (row.partner == partner_name(k - 4)) {
                row.partner.reset();
            }
        }
        break;
    case OpKind::mark_planned: {
        Row& row = state.rows.at(k - 1);
        row.status = QStringLiteral("PLANNED");
        row.paid_date.reset();
        break;
    }
    case OpKind::delete_row:
        state.rows.erase(k - 2);
        break;
    case OpKind::clear_or_setting:
        if (op_clears(k)) {
            state = State{};
        } else {
            state.current_balance = QString::number(k);
        }
        break;
    }
}

}  // namespace tillwise::testing::crash

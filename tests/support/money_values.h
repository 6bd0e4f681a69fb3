#pragma once

// Amounts in tests are written as plain numbers, the way a person types them.

#include "util/money.h"

#include <ostream>

namespace tillwise {

inline Money money(double real, const QString& currency = {})
{
    return Money::from_real(real, currency);
}

inline void PrintTo(const Money& amount, std::ostream* out)
{
    *out << amount.plain_text().toStdString();
    if (!amount.currency().isEmpty()) {
        *out << ' ' << amount.currency().toStdString();
    }
}

} // namespace tillwise

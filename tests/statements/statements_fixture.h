#pragma once

// The payments screen's fixture (a fixed Saturday, 15 March 2025, scripted
// message boxes) with what the statement dialogs need: a few open payments a
// statement can settle, and a way to act inside a modal dialog.

#include "payments/payments_fixture.h"
#include "bank/statement_line.h"

#include <QApplication>
#include <QTimer>

#include <functional>

namespace tillwise::testing {

class StatementsFixture : public PaymentsFixture {
protected:
    // Open payments around the fixed day.
    void add_open_payments()
    {
        elektro_ = db().add_partner(QStringLiteral("Elektro d.o.o."));
        kupac_ = db().add_partner(QStringLiteral("Kupac"));
        drugi_ = db().add_partner(QStringLiteral("Drugi kupac"));
        veliki_ = db().add_partner(QStringLiteral("Veliki Trgovac"));
        add("2025-03-10", Direction::outgoing, 120.50, "Struja", elektro_);   // overdue
        add("2025-03-14", Direction::incoming, 500.0, "Faktura 11", kupac_);   // overdue
        add("2025-03-14", Direction::incoming, 500.0, "Faktura 12", drugi_);   // overdue
        add("2025-03-20", Direction::incoming, 100000.0, "Faktura 13", veliki_);
    }

    static bank::StatementLine line(const char* date, Direction direction, double amount, const char* counterparty,
                                    const char* description = "")
    {
        bank::StatementLine l;
        l.booking_date = QString::fromLatin1(date);
        l.direction = direction;
        l.amount = Money::from_real(amount);
        l.counterparty = QString::fromUtf8(counterparty);
        l.description = QString::fromUtf8(description);
        return l;
    }

    // Runs `act` inside the next modal dialog of type Dialog once it is up;
    // whatever `act` leaves open is closed, so a failed check never hangs the test.
    template <typename Dialog> void when_open(std::function<void(Dialog&)> act, int tries = 200)
    {
        QTimer::singleShot(10, [this, act, tries] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                if (tries > 0) {
                    when_open<Dialog>(act, tries - 1);
                } else {
                    ADD_FAILURE() << "no dialog opened";
                }
                return;
            }
            act(*dialog);
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
    }

    std::int64_t elektro_ = 0, kupac_ = 0, drugi_ = 0, veliki_ = 0;
};

} // namespace tillwise::testing

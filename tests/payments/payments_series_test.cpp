// Occurrences of a recurring series in the payments list: ordinary rows whose
// details say which series they belong to.
#include "payments_fixture.h"

#include <gtest/gtest.h>

namespace tillwise::testing {
namespace {

TEST_F(PaymentsFixture, TheDetailsPaneNamesTheSeriesOfAnOccurrenceAndOnlyThen)
{
    SeriesRecord rent;
    rent.amount = Money::from_real(700.0);
    rent.description = QStringLiteral("Rent series");
    rent.rule.start = QDate(2025, 3, 20);
    db().add_series(rent);
    db().add_transaction(QStringLiteral("2025-03-21"), Direction::outgoing, Money::from_real(5.0), QStringLiteral("RSD"), std::nullopt,
                         std::nullopt, QStringLiteral("Plain one"));
    build();

    click_row("Rent series");
    EXPECT_TRUE(details().contains(QStringLiteral("Deo serije: svakog meseca, 20. u mesecu"))) << details().toStdString();
    click_row("Plain one");
    ASSERT_FALSE(details().isEmpty());
    EXPECT_FALSE(details().contains(QStringLiteral("Deo serije"))) << details().toStdString();
}

}  // namespace
}  // namespace tillwise::testing

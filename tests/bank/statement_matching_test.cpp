// Proposing the open payments a statement's lines settle.
#include "bank/statement_matching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tillwise::bank {
namespace {

// Builds an open payment for the cases. A null partner or description leaves that field as a
// default-constructed record has it, which is how the cases model a payment with no named partner.
// The currency defaults to RSD, so only other_currency_never has to pass one.
TransactionRecord payment(std::int64_t id, const char* due, Direction direction, double amount,
                          const char* partner = nullptr, const char* description = nullptr,
                          const char* currency = "RSD")
{
    TransactionRecord record;
    record.id = id;
    record.due_date = QString::fromLatin1(due);
    record.direction = direction;
    record.amount = Money::from_real(amount);
    record.currency = QString::fromLatin1(currency);
    if (partner) {
        record.partner_name = QString::fromUtf8(partner);
    }
    if (description) {
        record.description = QString::fromUtf8(description);
    }
    return record;
}

// Builds a statement line whose counterparty, description and currency default to empty. The cases
// expect an empty currency to meet the RSD payments but not the EUR ones: in other_currency_never
// only the line that spells EUR gets a proposal.
StatementLine line(const char* date, Direction direction, double amount, const char* counterparty = "",
                   const char* description = "", const char* currency = "")
{
    StatementLine l;
    l.booking_date = QString::fromLatin1(date);
    l.direction = direction;
    l.amount = Money::from_real(amount);
    l.counterparty = QString::fromUtf8(counterparty);
    l.description = QString::fromUtf8(description);
    l.currency = QString::fromLatin1(currency);
    return l;
}

// Short names keep each case's payments and lines on one row of the table.
constexpr Direction in = Direction::incoming;
constexpr Direction out = Direction::outgoing;

// What a line should get: the payment's id (0: nothing) and how.
struct Expected {
    std::int64_t id = 0;
    bool exact = true;
    bool preselected = false;
    int days_late = 0;
    bool partner = false;
    bool invoice = false;
};

// expected holds one entry per line, in the order of lines.
struct Case {
    const char* name;
    std::vector<TransactionRecord> payments;
    std::vector<StatementLine> lines;
    std::vector<Expected> expected;
};

class MatchingCases : public ::testing::TestWithParam<Case> {};

TEST_P(MatchingCases, ProposesThePaymentAndTheReason)
{
    const Case& c = GetParam();
    // Default options throughout. too_late's line comes 91 days after its due date (21 + 28 + 31 +
    // 11), and the second early line comes 8 days before its own. Both fall outside the reach that
    // TheDueWindowFollowsTheLinesDates shows for these options, while 30 days late and 5 days
    // early fall inside it.
    const auto proposals = match_statement(c.lines, c.payments, MatchOptions{});
    // There is one optional proposal per line, so indexing proposals by line position below stays
    // in range; expected must be as long as lines too.
    ASSERT_EQ(proposals.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        const Expected& want = c.expected[i];
        if (want.id == 0) {
            // The streamed message is built only when the assertion fails, that is when a proposal
            // exists, so the dereference runs only on a present proposal.
            EXPECT_FALSE(proposals[i]) << "proposed payment " << c.payments[proposals[i]->candidate].id;
            continue;
        }
        // A fatal assertion here ends the test before got is bound to an empty proposal.
        ASSERT_TRUE(proposals[i]);
        const Proposal& got = *proposals[i];
        EXPECT_EQ(got.line, i);
        // candidate is an index into payments, not an id, so the id is looked up before comparing
        // with the case.
        EXPECT_EQ(c.payments[got.candidate].id, want.id);
        EXPECT_EQ(got.exact_amount, want.exact);
        EXPECT_EQ(got.preselected, want.preselected);
        // days_late is signed. The early case expects -5 for a line booked 2027-01-05 against a
        // due date of 2027-01-10, and late_by_a_month expects 30 from 2027-01-10 to 2027-02-09.
        EXPECT_EQ(got.days_late, want.days_late);
        EXPECT_EQ(got.partner_named, want.partner);
        EXPECT_EQ(got.invoice_named, want.invoice);
    }
}

// each_payment_once_the_closer_line_first expects the second line, one day late, to take payment
// 1, and the first line, ten days late, to get nothing.
// a_partner_with_two_equal_payments_is_no_tell expects no preselection when the partner fits both
// payments. The last case keeps partner credit through diacritics and legal forms, but gives
// Mueller none against Müller. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Statements, MatchingCases,
    ::testing::Values(
        Case{"exact_on_the_due_date",
             {payment(1, "2027-01-10", out, 120.50)},
             {line("2027-01-10", out, 120.50)},
             {{1, true, true, 0}}},
        Case{"late_by_a_month",
             {payment(1, "2027-01-10", out, 120.50)},
             {line("2027-02-09", out, 120.50)},
             {{1, true, true, 30}}},
        Case{"early_inside_and_outside_the_window",
             {payment(1, "2027-01-10", out, 120.50), payment(2, "2027-01-20", out, 80.0)},
             {line("2027-01-05", out, 120.50), line("2027-01-12", out, 80.0)},
             {{1, true, true, -5}, {}}},
        Case{"too_late", {payment(1, "2027-01-10", out, 120.50)}, {line("2027-04-11", out, 120.50)}, {{}}},
        Case{"equal_amounts_told_apart_by_partner",
             {payment(1, "2027-01-10", out, 500.0, "Elektro d.o.o."),
              payment(2, "2027-01-10", out, 500.0, "JKP Vodovod")},
             {line("2027-01-11", out, 500.0, "JKP VODOVOD BEOGRAD"), line("2027-01-11", out, 500.0, "ELEKTRO DOO")},
             {{2, true, true, 1, true}, {1, true, true, 1, true}}},
        Case{"one_partner_named_of_two_equal_payments",
             {payment(1, "2027-01-10", out, 4800.0, "Elektro d.o.o."),
              payment(2, "2027-01-10", out, 4800.0, "JKP Vodovod")},
             {line("2027-01-10", out, 4800.0, "JKP VODOVOD BEOGRAD")},
             {{2, true, true, 0, true}}},
        Case{"a_partner_with_two_equal_payments_is_no_tell",
             {payment(1, "2027-01-10", out, 4800.0, "Elektro d.o.o."),
              payment(2, "2027-01-10", out, 4800.0, "Elektro d.o.o.")},
             {line("2027-01-10", out, 4800.0, "ELEKTRO DOO")},
             {{1, true, false, 0, true}}},
        Case{"equal_amounts_told_apart_by_invoice_number",
             {payment(1, "2027-01-10", in, 900.0, nullptr, "Račun 2027-0042"),
              payment(2, "2027-01-10", in, 900.0, nullptr, "Račun 2027-0043")},
             {line("2027-01-10", in, 900.0, "Kupac", "Placanje po racunu 2027-0043.")},
             {{2, true, true, 0, false, true}}},
        Case{"no_match",
             {payment(1, "2027-01-10", out, 120.50, "Elektro")},
             {line("2027-01-10", out, 99.0, "Pekara")},
             {{}}},
        Case{"partial_told_by_partner",
             {payment(1, "2027-01-10", in, 100000.0, "Kupac S.L.")},
             {line("2027-01-20", in, 40000.0, "KUPAC SL MADRID")},
             {{1, false, false, 10, true}}},
        Case{"partial_never_by_amount_and_date_alone",
             {payment(1, "2027-01-10", in, 100000.0)},
             {line("2027-01-10", in, 40000.0, "Neko")},
             {{}}},
        Case{"larger_than_the_payment_is_no_part",
             {payment(1, "2027-01-10", in, 100.0, "Kupac")},
             {line("2027-01-10", in, 400.0, "Kupac")},
             {{}}},
        Case{"other_direction_never",
             {payment(1, "2027-01-10", out, 500.0, "Elektro")},
             {line("2027-01-10", in, 500.0, "Elektro")},
             {{}}},
        Case{"other_currency_never",
             {payment(1, "2027-01-10", out, 500.0, nullptr, nullptr, "EUR"),
              payment(2, "2027-01-10", out, 700.0, nullptr, nullptr, "EUR")},
             {line("2027-01-10", out, 500.0), line("2027-01-10", out, 700.0, "", "", "EUR")},
             {{}, {2, true, true, 0}}},
        Case{"each_payment_once_the_closer_line_first",
             {payment(1, "2027-01-10", out, 500.0)},
             {line("2027-01-20", out, 500.0), line("2027-01-11", out, 500.0)},
             {{}, {1, true, false, 1}}},
        Case{"diacritics_and_legal_forms_do_not_hide_a_partner",
             {payment(1, "2027-01-10", out, 300.0, "Đorđević Špedicija GmbH"),
              payment(2, "2027-01-10", out, 300.0, "Müller & Söhne")},
             {line("2027-01-10", out, 300.0, "DJORDJEVIC SPEDICIJA"), line("2027-01-10", out, 300.0, "Mueller")},
             {{1, true, true, 0, true}, {2, true, false, 0}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The skip flags run parallel to lines. The first line, flagged as already imported, gets no
// proposal, so the one payment is left for the identical second line and is preselected there.
TEST(StatementMatching, LinesImportedBeforeAreLeftOut)
{
    const std::vector<TransactionRecord> payments = {payment(1, "2027-01-10", out, 500.0)};
    const std::vector<StatementLine> lines = {line("2027-01-10", out, 500.0), line("2027-01-10", out, 500.0)};
    const std::vector<bool> skip = {true, false};
    const auto proposals = match_statement(lines, payments, MatchOptions{}, &skip);
    EXPECT_FALSE(proposals[0]);
    ASSERT_TRUE(proposals[1]);
    EXPECT_TRUE(proposals[1]->preselected);
}

TEST(StatementMatching, TheDueWindowFollowsTheLinesDates)
{
    // With no lines there are no dates, so there is no window.
    EXPECT_FALSE(candidate_due_window({}, MatchOptions{}));
    // The lines are out of date order on purpose. The window runs from 90 days before the earliest
    // line, 2027-01-31, back across December to 2026-11-02, and ends 7 days after the latest line,
    // 2027-03-01.
    const auto window = candidate_due_window(
        {line("2027-03-01", out, 1.0), line("2027-01-31", out, 1.0), line("2027-02-10", out, 1.0)}, MatchOptions{});
    ASSERT_TRUE(window);
    EXPECT_EQ(window->first, QStringLiteral("2026-11-02"));  // 90 days before the first line
    EXPECT_EQ(window->second, QStringLiteral("2027-03-08")); // 7 days after the last
}

TEST(StatementMatching, ChoicesForALineKeepItsDirectionCurrencyAndWindow)
{
    const std::vector<TransactionRecord> payments = {
        payment(1, "2027-01-10", out, 480.0), payment(2, "2027-01-10", in, 500.0),
        payment(3, "2027-01-10", out, 500.0, nullptr, nullptr, "EUR"), payment(4, "2026-06-01", out, 500.0),
        payment(5, "2027-01-12", out, 500.0), payment(6, "2027-01-09", out, 900.0)};
    // Payment 2 differs in direction, 3 differs in currency, and 4 falls far outside the window.
    // Payments 1 at 480 and 6 at 900 stay although neither equals 500, so this list does not
    // filter on amount.
    const auto choices = eligible_candidates(line("2027-01-11", out, 500.0), payments, MatchOptions{});
    std::vector<std::int64_t> ids;
    for (std::size_t i : choices) {
        ids.push_back(payments[i].id);
    }
    // The comparison is order-sensitive: the exact-amount payment 5 comes first, then 1, then 6.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{5, 1, 6}));
}

TEST(StatementMatching, NamesAndNumbersAsCompared)
{
    // The pairs show the comparison form: lower case, and diacritics folded with Đ as dj and ü as
    // plain u. Legal forms such as d.o.o., DOO, S.L., GmbH and a.d. are dropped, commas and & are
    // removed, spaces are trimmed and collapsed, and a trailing 有限公司 is dropped.
    const std::pair<const char*, const char*> names[] = {
        {"Elektro d.o.o.", "elektro"},          {"ELEKTRO DOO", "elektro"},     {"Kupac, S.L.", "kupac"},
        {"Đorđević Špedicija GmbH", "djordjevic spedicija"}, {"Telekom Srbija a.d.", "telekom srbija"},
        {"北京科技有限公司", "北京科技"},              {"  Müller  &  Söhne ", "muller sohne"},
    };
    for (const auto& [raw, expected] : names) {
        EXPECT_EQ(normalised_name(QString::fromUtf8(raw)), QString::fromUtf8(expected)) << raw;
    }
    // The expected tokens are upper-cased and keep inner hyphens and slashes. They lose the #, the
    // parentheses and the trailing punctuation, and the bare numbers 12 and 99 give no token.
    const auto tokens = number_tokens(QStringLiteral("Račun br. 2027-0042, ref #INV/77; 12 x 99 (pdv20)"));
    EXPECT_EQ(tokens, (std::vector<QString>{QStringLiteral("2027-0042"), QStringLiteral("INV/77"),
                                            QStringLiteral("PDV20")}));
}

} // namespace
} // namespace tillwise::bank

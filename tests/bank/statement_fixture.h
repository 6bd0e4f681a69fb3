/*
 * Shared helpers for statement tests. Expected holds one line's values as literals, and
 * expect_lines compares read lines against such a list field by field. read_guessed runs the whole
 * CSV path with every setting guessed: encoding, delimiter, rows and layout.
 */
#pragma once

#include "bank/statement_reader.h"
#include "support/money_values.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace tillwise::bank::testing {

// One statement line as a person reading the file would write it down.
struct Expected {
    int source_line;
    const char* date;
    Direction direction;
    double amount;
    const char* currency;
    const char* description;
    const char* counterparty;
    const char* reference;
};

inline void expect_lines(const std::vector<StatementLine>& lines, const std::vector<Expected>& expected)
{
    // The counts are asserted first, so the index loop never reads past either vector.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        const StatementLine& line = lines[i];
        const Expected& want = expected[i];
        EXPECT_EQ(line.source_line, want.source_line);
        EXPECT_EQ(line.booking_date, QString::fromUtf8(want.date));
        EXPECT_EQ(line.direction, want.direction);
        // The expected amount is a double turned into Money through money() before the comparison.
        EXPECT_EQ(line.amount, money(want.amount));
        EXPECT_EQ(line.currency, QString::fromUtf8(want.currency));
        EXPECT_EQ(line.description, QString::fromUtf8(want.description));
        EXPECT_EQ(line.counterparty, QString::fromUtf8(want.counterparty));
        EXPECT_EQ(line.reference, QString::fromUtf8(want.reference));
    }
}

// Reads a CSV file the way the preview first shows it: every choice guessed.
inline ReadStatement read_guessed(const QByteArray& bytes)
{
    // Order matters here. The encoding is guessed from the raw bytes and the delimiter from the
    // decoded text. The layout is guessed from the split rows together with both earlier guesses.
    const Encoding encoding = guess_encoding(bytes);
    const QString text = decode(bytes, encoding);
    const char delimiter = guess_delimiter(text);
    const CsvRows rows = split_csv(text, delimiter);
    return read_csv_rows(rows, guess_layout(rows, encoding, delimiter), QStringLiteral("statement.csv"));
}

} // namespace tillwise::bank::testing

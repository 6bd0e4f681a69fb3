#include "i18n/localization.h"

#include "support/temp_dir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tillwise {
namespace {

using ::tillwise::testing::TempDirTest;

class LocalizationTest : public TempDirTest {
protected:
    void write_file(const QString& name, const QByteArray& bytes)
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
};

TEST(Languages, ListsTheFiveCodesInOrderWithNativeNames)
{
    const std::vector<std::pair<QString, QString>> expected{
        {"sr", "Srpski"}, {"en", "English"}, {"de", "Deutsch"}, {"es", "Español"}, {"zh", "中文"}};
    ASSERT_EQ(LANGUAGES.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(QString::fromUtf8(LANGUAGES[i].code), expected[i].first);
        EXPECT_EQ(QString::fromUtf8(LANGUAGES[i].native_name), expected[i].second);
    }
    EXPECT_TRUE(is_known_language("zh"));
    EXPECT_FALSE(is_known_language("EN")); // codes compare exactly
    EXPECT_FALSE(is_known_language(""));
}

TEST_F(LocalizationTest, WithoutFileEachLanguageGetsItsBuiltInTable)
{
    for (const LanguageEntry& entry : LANGUAGES) {
        const QString code = QString::fromUtf8(entry.code);
        const Localization loc(code);
        EXPECT_EQ(loc.get_language(), code);
        EXPECT_EQ(loc.translations(), builtin_translations(code)) << entry.code;
        EXPECT_EQ(loc.get_default_translations(), builtin_translations(code)) << entry.code;
    }
    EXPECT_EQ(Localization().get_language(), "sr");
    EXPECT_EQ(Localization().t("save"), "Sačuvaj");
}

TEST_F(LocalizationTest, UnknownCodeFallsBackToEnglishButKeepsTheCode)
{
    const Localization loc("fr");
    EXPECT_EQ(loc.get_language(), "fr");
    EXPECT_EQ(loc.translations(), builtin_translations("en"));
    EXPECT_EQ(loc.get_default_translations(), builtin_translations("en"));
    EXPECT_EQ(loc.t("save"), "Save");

    // A file of that code is still read.
    write_file("translations_fr.json", R"({"save": "Enregistrer"})");
    const Localization with_file("fr");
    EXPECT_EQ(with_file.t("save"), "Enregistrer");
    EXPECT_EQ(with_file.translations().size(), 1);
}

TEST_F(LocalizationTest, LookupFallsBackToTheSerbianTextThenKey)
{
    write_file("translations_en.json", R"({"save": "Store", "delete": ""})");
    const Localization loc("en");
    EXPECT_EQ(loc.t("save"), "Store");
    // An empty text in the catalogue is shown as it is, not replaced by the default.
    EXPECT_EQ(loc.t("delete"), "");
    // A key the file lacks shows the built-in Serbian text, the one default of every text.
    EXPECT_EQ(loc.t("cancel"), "Otkaži");
    EXPECT_EQ(loc.t("missing"), "missing");
}

TEST_F(LocalizationTest, FileReplacesTheBuiltInTableWhole)
{
    write_file("translations_de.json", R"({"save": "Sichern", "payments": "Zahlungsverkehr 💰", "cancel": "X {0}"})");
    const Localization loc("de");
    EXPECT_EQ(loc.translations().size(), 3);
    EXPECT_EQ(loc.t("save"), "Sichern");
    EXPECT_EQ(loc.t("payments"), "Zahlungsverkehr 💰");
    EXPECT_EQ(loc.t("cancel"), "X {0}");
    // Keys the file lacks show the Serbian default of the call, not the German built-in text.
    EXPECT_EQ(loc.t("delete"), "Obriši");
    EXPECT_EQ(loc.get_default_translations(), builtin_translations("de"));
}

TEST_F(LocalizationTest, KeyGivenTwiceTakesTheLaterText)
{
    write_file("translations_sr.json", R"({"save": "prvi", "cancel": "C", "save": "drugi", "save": "treci"})");
    const Localization loc("sr");
    EXPECT_EQ(loc.t("save"), "treci");
    EXPECT_EQ(loc.t("cancel"), "C");
    EXPECT_EQ(loc.translations().size(), 2);
}

TEST_F(LocalizationTest, MembersThatAreNotTextsAreLeftOut)
{
    write_file("translations_sr.json",
               R"({"save": "S", "cancel": 5, "delete": null, "edit": ["x"], "search": {"a": "b"},
                   "date": true, "amount": "later text", "amount": 7})");
    const Localization loc("sr");
    EXPECT_EQ(loc.translations().size(), 1);
    EXPECT_EQ(loc.t("save"), "S");
    EXPECT_EQ(loc.t("cancel"), "Otkaži");
    EXPECT_EQ(loc.t("delete"), "Obriši");
    EXPECT_EQ(loc.t("edit"), "Izmeni");
    EXPECT_EQ(loc.t("search"), "Pretraži");
    EXPECT_EQ(loc.t("date"), "Datum");
    // The later member counts even when it is not a text.
    EXPECT_EQ(loc.t("amount"), "Iznos");
}

// Every one of these files leaves the catalogue empty, so the whole interface
// shows its Serbian defaults.
TEST_F(LocalizationTest, UnreadableFilesGiveAnEmptyCatalogue)
{
    const QByteArray valid = R"({"save": "Spremi"})";
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases{
        {"byte-order mark", QByteArray("\xEF\xBB\xBF") + valid},
        {"byte-order mark before whitespace", QByteArray("\xEF\xBB\xBF \n") + valid},
        {"stray byte in a text", QByteArray("{\"save\": \"Spr\xFFmi\"}")},
        {"stray byte in a key", QByteArray("{\"sa\xC3ve\": \"x\"}")},
        {"overlong encoding", QByteArray("{\"save\": \"\xC0\xAF\"}")},
        {"encoded surrogate", QByteArray("{\"save\": \"\xED\xA0\x80\"}")},
        {"truncated sequence at the end", valid + QByteArray("\xE2\x82")},
        {"Latin-1 file", QByteArray("{\"save\": \"Sa\xE8uvaj\"}")},
        {"missing closing brace", R"({"save": "Spremi")"},
        {"trailing comma", R"({"save": "Spremi",})"},
        {"single quotes", R"({'save': 'Spremi'})"},
        {"garbage after the object", valid + " x"},
        {"two objects", valid + valid},
        {"empty file", ""},
        {"whitespace only", " \n\t"},
        {"array at top level", R"([{"save": "Spremi"}])"},
        {"number at top level", "42"},
        {"text at top level", R"("save")"},
        {"null at top level", "null"},
        {"raw TAB in a text", "{\"save\": \"Spr\temi\"}"},
        {"raw line break in a text", "{\"save\": \"Spr\nemi\"}"},
        {"raw TAB in a key", "{\"sa\tve\": \"Spremi\"}"},
        {"raw TAB after an escaped quote", "{\"save\": \"Spr\\\"\temi\"}"},
    };
    // The same content without the fault does load, so each case fails for its own reason.
    write_file("translations_sr.json", valid);
    ASSERT_EQ(Localization("sr").t("save"), "Spremi");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("translations_sr.json", c.bytes);
        const Localization loc("sr");
        EXPECT_TRUE(loc.translations().isEmpty());
        EXPECT_EQ(loc.t("save"), "Sačuvaj");
        EXPECT_EQ(loc.t("app_title"), "Norvale Tillwise & Payments Tracker");
    }
}

// Control characters are refused only inside strings: between the tokens
// they are whitespace, and written as escapes they are part of the text.
TEST_F(LocalizationTest, EscapedControlsAndTabsBetweenTokensStillLoad)
{
    write_file("translations_sr.json", "{\t\"save\":\t\"Spr\\temi \\\"x\\\\\"\r\n}");
    EXPECT_EQ(Localization("sr").t("save"), "Spr\temi \"x\\");
}

TEST_F(LocalizationTest, EntriesThatAreNotRegularFilesGiveAnEmptyCatalogue)
{
    ASSERT_TRUE(QDir().mkdir("translations_en.json"));
    EXPECT_TRUE(Localization("en").translations().isEmpty());
    EXPECT_EQ(Localization("en").t("save"), "Sačuvaj");

    // A link pointing nowhere is still an entry of that name.
    ASSERT_EQ(::symlink("nowhere.json", "translations_de.json"), 0);
    EXPECT_TRUE(Localization("de").translations().isEmpty());

    // A pipe must not be opened: reading it would block start-up.
    ASSERT_EQ(::mkfifo("translations_es.json", 0600), 0);
    EXPECT_TRUE(Localization("es").translations().isEmpty());

    // A link to a regular file is read like the file itself.
    write_file("real.json", R"({"save": "Guardar ya"})");
    ASSERT_EQ(::symlink("real.json", "translations_zh.json"), 0);
    EXPECT_EQ(Localization("zh").t("save"), "Guardar ya");
}

TEST_F(LocalizationTest, FileIsLookedUpInTheWorkingDirectoryOnly)
{
    ASSERT_TRUE(QDir().mkdir("elsewhere"));
    write_file("elsewhere/translations_en.json", R"({"save": "wrong"})");
    EXPECT_EQ(Localization("en").t("save"), "Save");

    ASSERT_TRUE(QDir::setCurrent(path("elsewhere")));
    EXPECT_EQ(Localization("en").t("save"), "wrong");
}

// A stored language code is outside input; it must never lead the file name
// out of the working directory. Such codes get the English built-in table.
TEST_F(LocalizationTest, CodesThatAreNotBareNamesAreNotLookedUpAsFiles)
{
    const QByteArray planted = R"({"save": "planted"})";
    ASSERT_TRUE(QDir().mkpath("translations_sub"));
    write_file("translations_sub/x.json", planted);
    ASSERT_TRUE(QDir().mkpath("translations_/tmp"));
    write_file("translations_/tmp/y.json", planted);
    write_file("translations_.hidden.json", planted);
    write_file("translations_a\\b.json", planted);
    ASSERT_TRUE(QDir().mkpath("translations_.."));
    write_file("translations_../z.json", planted);

    for (const char* code : {"sub/x", "/tmp/y", ".hidden", "a\\b", "../z"}) {
        SCOPED_TRACE(code);
        const Localization loc(QString::fromUtf8(code));
        EXPECT_EQ(loc.get_language(), code);
        EXPECT_EQ(loc.t("save"), "Save");
    }

    // A code with a dot inside is an ordinary bare name.
    write_file("translations_sr.v2.json", planted);
    EXPECT_EQ(Localization("sr.v2").t("save"), "planted");
}

TEST_F(LocalizationTest, SetLanguageSwitchesOnlyToListedCodes)
{
    Localization loc("sr");
    write_file("translations_fr.json", R"({"save": "Enregistrer"})");
    for (const char* ignored : {"fr", "EN", "", " en", "en "}) {
        loc.set_language(QString::fromUtf8(ignored));
        EXPECT_EQ(loc.get_language(), "sr") << ignored;
        EXPECT_EQ(loc.translations(), builtin_translations("sr")) << ignored;
    }

    loc.set_language("zh");
    EXPECT_EQ(loc.get_language(), "zh");
    EXPECT_EQ(loc.translations(), builtin_translations("zh"));
}

TEST_F(LocalizationTest, SetLanguageWithTheCurrentCodeReadsTheFileAgain)
{
    Localization loc("en");
    EXPECT_EQ(loc.t("save"), "Save");

    write_file("translations_en.json", R"({"save": "Keep"})");
    EXPECT_EQ(loc.t("save"), "Save"); // nothing is read behind the caller's back
    loc.set_language("en");
    EXPECT_EQ(loc.t("save"), "Keep");

    ASSERT_TRUE(QFile::remove("translations_en.json"));
    loc.load_translations();
    EXPECT_EQ(loc.t("save"), "Save");
}

TEST_F(LocalizationTest, CataloguesLoadIndependently)
{
    write_file("translations_sr.json", R"({"save": "Iz fajla"})");
    const Localization first("sr");
    write_file("translations_sr.json", "{");
    const Localization second("sr");
    EXPECT_EQ(first.t("save"), "Iz fajla");
    EXPECT_EQ(second.t("save"), "Sačuvaj");
}

TEST(FillText, FillsEachPlaceholderOnceFromItsOwnArgument)
{
    struct Case {
        const char* text;
        std::initializer_list<QString> args;
        const char* filled;
    };
    const Case cases[] = {
        {"Line {0}: {1}", {"7", "bad date"}, "Line 7: bad date"},
        {"{1} before {0}", {"a", "b"}, "b before a"},
        {"{0} and {0} again", {"x"}, "x and x again"},
        // An argument's own braces are its text, not placeholders.
        {"{0} / {1}", {"{1}", "two"}, "{1} / two"},
        {"{0}", {"{0}{0}"}, "{0}{0}"},
        // A placeholder without an argument stays for the reader to see.
        {"{0} of {1}", {"3"}, "3 of {1}"},
        {"{2}", {"a", "b"}, "{2}"},
        // Braces that are not a placeholder are kept as written.
        {"{a} {} {-1} {0", {"x"}, "{a} {} {-1} {0"},
        {"{{0}}", {"x"}, "{x}"},
        {"{10}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten"},
        {"no placeholders", {"x"}, "no placeholders"},
        {"", {"x"}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fill_text(QString::fromUtf8(c.text), c.args), QString::fromUtf8(c.filled)) << c.text;
    }
}

TEST_F(LocalizationTest, TakesTextsAndWholeNumbersAsArguments)
{
    const Localization en("en");
    EXPECT_EQ(en.t("statement_at_line", 12, QStringLiteral("{1} is {0}")), "Line 12: {1} is {0}");
    EXPECT_EQ(en.t("stmt_summary", std::size_t{40}, 3, -2LL, 0u),
              "Lines: 40 · proposed: 3 · ticked: -2 · already imported: 0");
    // A key with no text of its own is still filled.
    EXPECT_EQ(en.t("no such key {0}", 5), "no such key 5");
    // The plural form picks its text and fills in the count.
    const Localization sr("sr");
    EXPECT_EQ(sr.t_count("stmt_days_late", 21), "21 dan kasnije");
    EXPECT_EQ(sr.t_count("stmt_days_late", 11), "11 dana kasnije");
}

} // namespace
} // namespace tillwise

/*
 * Checks formatting, ASCII-only letter folding and exception texts through tables of cases. The
 * formatting tests are parameterised: each table row holds a closure that makes one Format call,
 * and the test body runs it and compares the text, or catches the EConvertError it must raise. The
 * comparison and folding tests loop over local tables, and one of them ties CompareText and
 * AsciiLowerCase together, since both must agree on which texts are equal. The last tests cover
 * the text and the UTF-8 bytes that exceptions carry.
 */
#include <rtl/SysUtils.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The call is stored as a closure and not as its result, so Format runs inside the test body. An
// exception then fails that one case instead of escaping while the table is being built.
struct FormatCase {
    const char *Name;
    std::function<QString()> Run;
    QString Expected;
};

const QString strTitle = u"QVR Vorizev Uzuvid %d.%d%s for %s"_s;
// Passed as an argument, never as the format: its placeholders must come out as plain text and
// must not use up further arguments.
const QString strHostile = u"%s%n%d"_s;
// A null string is still an argument. It formats as no text and must not be reported as a missing
// one.
const QString strNull;

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, Formats)
{
    EXPECT_EQ(GetParam().Run(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTest,
    ::testing::Values(
        FormatCase{"empty", [] { return Format(QString(), {}); }, QString()},
        FormatCase{"literal", [] { return Format(u"no placeholders"_s, {}); },
                   u"no placeholders"_s},
        FormatCase{"percent", [] { return Format(u"100%% sure %%d"_s, {}); }, u"100% sure %d"_s},
        FormatCase{"string", [] { return Format(u"FileName: %s"_s, {u"C:\\x.bpl"_s}); },
                   u"FileName: C:\\x.bpl"_s},
        FormatCase{"empty string", [] { return Format(u"Description: %s"_s, {strNull}); },
                   u"Description: "_s},
        FormatCase{"utf16 literal", [] { return Format(u"<%s>"_s, {u"ä𝄞"}); }, u"<ä𝄞>"_s},
        FormatCase{"integers",
                   [] {
                       // INT_MIN is the edge case here: its magnitude does not fit in an int, so
                       // negating it as an int before printing would overflow.
                       return Format(u"%d|%d|%d"_s, {0, INT_MIN, INT_MAX});
                   },
                   u"0|-2147483648|2147483647"_s},
        FormatCase{"title",
                   [] {
                       return Format(strTitle, {1, 0, u"c"_s, u"Host"_s});
                   },
                   u"QVR Vorizev Uzuvid 1.0c for Host"_s},
        FormatCase{"blank revision",
                   [] {
                       // The revision is a space and the format has another one after it, so two
                       // spaces before "for" are expected: nothing is trimmed.
                       return Format(strTitle, {1, 0, u" "_s, u"T"_s});
                   },
                   u"QVR Vorizev Uzuvid 1.0  for T"_s},
        FormatCase{"mixed",
                   [] {
                       return Format(u"%s and %d%%"_s, {u"x"_s, 5});
                   },
                   u"x and 5%"_s},
        FormatCase{"argument text is not a format",
                   [] {
                       // Substituted text must not be scanned again. If it were, the %s inside the
                       // first argument would take the second one, and the result would no longer
                       // show both as given.
                       return Format(u"[%s][%s]"_s, {strHostile, u"%d"_s});
                   },
                   u"[%s%n%d][%d]"_s}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "empty
        // string" becomes "empty_string". Names must still differ after the replacement, because
        // duplicates are refused.
        QString name = QString::fromLatin1(info.param.Name);
        name.replace(u' ', u'_');
        return name.toStdString();
    });

struct FormatErrorCase {
    const char *Name;
    std::function<QString()> Run;
    // A part of the message that must occur somewhere in it, so a row pins the placeholder's
    // number and kind without fixing the whole wording.
    const char16_t *MessagePart;
};

class FormatErrorTest : public ::testing::TestWithParam<FormatErrorCase> {};

TEST_P(FormatErrorTest, RaisesEConvertErrorNamingThePlaceholder)
{
    try {
        // Reaching the line after this call is itself the failure, and the text that came out is
        // reported. An exception of another type is not caught here, so GoogleTest reports it as a
        // failure too.
        const QString result = GetParam().Run();
        FAIL() << "formatted as " << result.toStdString();
    } catch (const EConvertError &e) {
        EXPECT_TRUE(e.Message().contains(QString::fromUtf16(GetParam().MessagePart))) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatErrorTest,
    ::testing::Values(
        FormatErrorCase{"string_for_d", [] { return Format(u"%d"_s, {u"7"_s}); },
                        u"placeholder 1 (%d) needs an integer argument"},
        FormatErrorCase{"integer_for_s", [] { return Format(u"Name: %s"_s, {7}); },
                        u"placeholder 1 (%s) needs a string argument"},
        FormatErrorCase{"second_missing", [] { return Format(u"%s and %s"_s, {u"a"_s}); },
                        u"placeholder 2 (%s) has no argument"},
        FormatErrorCase{"none_given", [] { return Format(u"%d"_s, {}); },
                        u"placeholder 1 (%d) has no argument"},
        FormatErrorCase{"title_short",
                        [] {
                            // Three arguments for four placeholders: %d, %d and %s are served, and
                            // the error must name the fourth by its position counted from 1.
                            return Format(strTitle, {1, 0, u"c"_s});
                        },
                        u"placeholder 4 (%s) has no argument"},
        FormatErrorCase{"unknown_kind", [] { return Format(u"%x"_s, {1}); },
                        u"placeholder 1 (%x) is not a known placeholder"},
        FormatErrorCase{"trailing_percent", [] { return Format(u"50%"_s, {}); }, u"is incomplete"},
        FormatErrorCase{"names_the_format", [] { return Format(u"Loaded: %d"_s, {u"x"_s}); },
                        u"\"Loaded: %d\""}),
    [](const auto &info) { return std::string(info.param.Name); });

struct CompareCase {
    const char16_t *A;
    const char16_t *B;
    // The expected sign of the result, not its value: -1, 0 or 1.
    int Sign;
};

TEST(CompareTextTest, FoldsOnlyAsciiLetters)
{
    const CompareCase cases[] = {
        {u"", u"", 0},
        {u"Components", u"COMPONENTS", 0},
        {u"components", u"Components", 0},
        {u"abc", u"abd", -1},
        {u"abd", u"ABC", 1},
        {u"abc", u"abcd", -1},
        {u"abcd", u"ABC", 1},
        {u"", u"a", -1},
        // Letters fold to upper case, so '_' (0x5F) sorts after every letter.
        {u"_", u"a", 1},
        {u"[", u"z", 1},
        // Only ASCII letters fold.
        {u"\u00e4", u"\u00c4", 1},
        {u"\u00c4", u"\u00e4", -1},
    };
    for (const CompareCase &c : cases) {
        const int r = CompareText(QString::fromUtf16(c.A), QString::fromUtf16(c.B));
        // Reduces the result to its sign, as the size of a nonzero result is not part of the
        // contract: 32 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.Sign) << QString::fromUtf16(c.A).toStdString() << " vs "
                                             << QString::fromUtf16(c.B).toStdString();
    }
}

TEST(AsciiLowerCaseTest, FoldsOnlyAsciiCapitals)
{
    // The row with "AZ@[`{az" holds the direct neighbours of both letter ranges, so a range check
    // that is off by one shows up. The last row has capitals outside ASCII, which must stay as
    // they are.
    const struct {
        const char16_t *Text;
        const char16_t *Folded;
    } cases[] = {
        {u"", u""},
        {u"CwbDataRtl250", u"cwbdatartl250"},
        {u"already lower", u"already lower"},
        {u"AZ@[`{az", u"az@[`{az"},
        {u"\u00c4\u00d6 \u0130 \uff21", u"\u00c4\u00d6 \u0130 \uff21"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AsciiLowerCase(QString::fromUtf16(c.Text)), QString::fromUtf16(c.Folded))
            << QString::fromUtf16(c.Text).toStdString();
}

TEST(AsciiLowerCaseTest, FoldsTextsCompareTextFindsEqualToOneKey)
{
    // Every text is compared with every other and with itself. Texts that CompareText calls equal
    // must give the same key, and different ones different keys; otherwise a lookup by key and a
    // comparison would disagree.
    const QString texts[] = {u"Components"_s, u"COMPONENTS"_s, u"components"_s, u"Component"_s,
                             u"_"_s,          u"a"_s,          u"A"_s,          u"\u00e4"_s,
                             u"\u00c4"_s,     u"["_s,          u"{"_s,          u""_s};
    for (const QString &a : texts)
        for (const QString &b : texts)
            EXPECT_EQ(CompareText(a, b) == 0, AsciiLowerCase(a) == AsciiLowerCase(b))
                << a.toStdString() << " vs " << b.toStdString();
}

TEST(AsciiLowerCaseTest, SharesNoDataWithItsText)
{
    // A key must outlive the text it was made from, even a literal of a module since unloaded.
    const QString literal = QStringLiteral("already lower");
    // The text is already in lower case, the one situation where handing back the argument itself
    // would look right. QString shares its data on copying, so such a key would still point into
    // the literal.
    const QString key = AsciiLowerCase(literal);
    EXPECT_EQ(key, literal);
    // Equal contents are not enough: the addresses must differ, which proves that the key has
    // storage of its own.
    EXPECT_NE(key.constData(), literal.constData());
}

TEST(ExceptionMessageTest, NamesEveryKindOfException)
{
    // The rows go from the most specific kind to the least: the library's own exception, a
    // standard one, and a thrown int that has no text at all and so gets the fixed sentence.
    const struct {
        const char *Name;
        std::exception_ptr Error;
        QString Text;
    } cases[] = {
        {"Exception", std::make_exception_ptr(EInvalidOperation(u"Schlüssel fehlt"_s)),
         u"Schlüssel fehlt"_s},
        {"std::exception", std::make_exception_ptr(std::runtime_error("disk full")),
         u"disk full"_s},
        {"anything else", std::make_exception_ptr(42), u"An unknown error occurred."_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExceptionMessage(c.Error), c.Text) << c.Name;
}

TEST(ExceptionTest, CarriesItsMessageAsUtf8)
{
    const ERegistryException e(u"Schlüssel \"x\" fehlt"_s);
    // Read through the base class, as a handler that catches Exception sees it.
    const Exception &base = e;
    EXPECT_EQ(base.Message(), u"Schlüssel \"x\" fehlt"_s);
    // The umlaut is one UTF-16 unit but two bytes in UTF-8, C3 BC. The escape \xbc ends at the
    // "s", which is no hexadecimal digit.
    EXPECT_STREQ(base.what(), "Schl\xc3\xbcssel \"x\" fehlt");
}

} // namespace

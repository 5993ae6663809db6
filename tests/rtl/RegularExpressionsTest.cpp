#include <rtl/RegularExpressions.hpp>
#include <rtl/SysUtils.hpp>

#include <gtest/gtest.h>

#include <initializer_list>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

// Expected holds for both engines, so one row describes two checks.
struct MatchCase {
    const char16_t *Pattern;
    TRegExOptions Options;
    QString Text;
    bool Expected;
};

const TRegExOptions NotEmpty{roNotEmpty};

// Text with a lone surrogate: not valid UTF-16, but node texts may hold anything.
QString LoneSurrogate()
{
    QString s = u"ab"_s;
    // Gives three UTF-16 units: "a", the unpaired 0xD800, "b". The rows using it expect "b" to be
    // found behind the surrogate and "c" to be reported as absent, without an error.
    s.insert(1, QChar(0xD800));
    return s;
}

QString Units(std::initializer_list<char16_t> units)
{
    return QString(reinterpret_cast<const QChar *>(units.begin()), qsizetype(units.size()));
}

const MatchCase matchCases[] = {
    {u"Rtl", {}, u"rtl250 Rtl"_s, true},
    {u"rtl", {}, u"RTL250"_s, false}, // letter case counts
    {u"RTL", {}, u"rtl250"_s, false},
    {u"250", {}, u"rtl250.bpl"_s, true}, // unanchored
    {u"^rtl", {}, u"xrtl"_s, false},
    {u"bpl$", {}, u"rtl250.bpl"_s, true},
    {u"Loaded: (True|False)", {}, u"Loaded: False"_s, true},
    {u"\\d{3}", {}, u"vcl25"_s, false},
    // Zero-length matches count without roNotEmpty...
    {u"^", {}, u"abc"_s, true},
    {u"$", {}, QString(), true},
    {u"", {}, u"x"_s, true},
    // ...and never with it.
    {u"^", NotEmpty, u"abc"_s, false},
    {u"$", NotEmpty, u"abc"_s, false},
    {u"\\b", NotEmpty, u"two words"_s, false},
    {u"", NotEmpty, u"x"_s, false},
    {u"x*", NotEmpty, u"abc"_s, false},
    {u"x*", NotEmpty, QString(), false},
    {u"a*", NotEmpty, u"baa"_s, true}, // a longer match later on still counts
    {u"^$", NotEmpty, QString(), false},
    {u"Components", NotEmpty, u"Components"_s, true},
    // Unicode text.
    {u"Grüße", {}, u"Viele Grüße"_s, true},
    {u"^.$", {}, u"𝄞"_s, true}, // one character, two UTF-16 units
    {u"\\x{1D11E}", {}, u"a𝄞b"_s, true},
    // A lone surrogate reads as U+FFFD, as the tree draws it, wherever it stands.
    {u"b", {}, LoneSurrogate(), true},
    {u"c", {}, LoneSurrogate(), false},
    {u"a.b", {}, LoneSurrogate(), true},
    {u"a\\x{FFFD}b", {}, LoneSurrogate(), true},
    {u"$", {}, Units({0xD923}), true},
    {u"^.$", {}, Units({0xD923}), true},
    {u"x?$", {}, Units({u'a', 0xDC00}), true},
    {u"a$", {}, Units({u'a', 0xDC00}), false},
    {u"a\\z", {}, Units({u'a', 0xD800}), false},
    {u"^..$", {}, Units({0xDC00, 0xD800}), true}, // low before high: two lone ones
    {u"^.$", {}, Units({0xD834, 0xDD1E}), true},  // a pair stays one character
    // Calls of groups, recursion among them.
    {u"^(\\((?:[^()]|(?1))*\\))$", {}, u"(a(b)(c(d)))"_s, true},
    {u"^(\\((?:[^()]|(?1))*\\))$", {}, u"(a(b)(c(d))"_s, false},
    {u"(?<pair>ab)\\g<pair>", {}, u"xabab"_s, true},
    {u"||||(?R)", NotEmpty, QString(), false}, // recursing without moving on only fails
    {u"a\\x{0}b", {}, QStringView(u"a\0b", 3).toString(), true},
    // Texts shorter than any match are turned away before the engine; just long enough still
    // match, also where a look-behind reads more than the match holds.
    {u"TCwb\\w*Column", {}, u"TCwbColum"_s, false},
    {u"TCwb\\w*Column", {}, u"TCwbColumn"_s, true},
    {u"(?<=Cwb)Grid", {}, u"CwbGrid"_s, true},
    {u"^.{3}$", {}, u"𝄞𝄞"_s, false}, // four units but two characters
    {u"a|bcd", {}, u"a"_s, true},
};

TEST(TRegExTest, JitAndInterpreterGiveTheExpectedResults)
{
    for (const MatchCase &c : matchCases) {
        const QString pattern = QString::fromUtf16(c.Pattern);
        const TRegEx jit(pattern, c.Options);
        const TRegEx interpreter(pattern, c.Options, TRegExEngine::Interpreter);
        EXPECT_EQ(jit.IsMatch(c.Text), c.Expected) << pattern.toStdString();
        EXPECT_EQ(interpreter.IsMatch(c.Text), c.Expected) << pattern.toStdString();
    }
}

// Texts are looked through eight units at a time, with overlapping reads near the end: a lone
// surrogate counts at every place of texts of every length around those steps, and a pair
// stays what it is.
TEST(TRegExTest, ALoneSurrogateReadsAsTheReplacementCharacterWhereverItStands)
{
    for (TRegExEngine engine : {TRegExEngine::Default, TRegExEngine::Interpreter}) {
        const TRegEx replacement(u"\\x{FFFD}"_s, {}, engine);
        const TRegEx pair(u"\\x{1D11E}"_s, {}, engine);
        for (qsizetype length = 1; length <= 70; ++length) {
            for (qsizetype at = 0; at < length; ++at) {
                QString text(length, u'x');
                text[at] = QChar(at % 2 ? 0xDC00 : 0xD834);
                ASSERT_TRUE(replacement.IsMatch(text)) << length << " " << at;
                if (at + 1 < length) {
                    text[at] = QChar(0xD834);
                    text[at + 1] = QChar(0xDD1E);
                    ASSERT_FALSE(replacement.IsMatch(text)) << length << " " << at;
                    ASSERT_TRUE(pair.IsMatch(text)) << length << " " << at;
                }
            }
        }
    }
}

TEST(TRegExTest, OneExpressionServesManyTextsAndViews)
{
    const TRegEx re(u"Vcl\\w+"_s, {roNotEmpty});
    const QString text = u"rtl250 vcl250 VclActnBand"_s;
    EXPECT_TRUE(re.IsMatch(text));
    // The first 13 units are "rtl250 vcl250", which has no capital "Vcl"; the match lies just past
    // the end of the view. From offset 14 the view is "VclActnBand". This fails if a view is read
    // beyond its bounds.
    EXPECT_FALSE(re.IsMatch(QStringView(text).left(13)));
    EXPECT_TRUE(re.IsMatch(QStringView(text).mid(14)));
    EXPECT_FALSE(re.IsMatch(QStringView()));
    // Alternating between a matching and a failing text shows that no result is carried over from
    // the call before.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(re.IsMatch(i % 2 ? text : u"none"_s), i % 2 == 1);
}

TEST(TRegExTest, MovesButDoesNotCopy)
{
    // Checked at compile time: copying must stay impossible, and the move constructor must stay
    // noexcept, which lets standard containers move elements when they grow.
    static_assert(!std::is_copy_constructible_v<TRegEx>);
    static_assert(!std::is_copy_assignable_v<TRegEx>);
    static_assert(std::is_nothrow_move_constructible_v<TRegEx>);

    TRegEx first(u"^a"_s);
    TRegEx second = std::move(first);
    EXPECT_TRUE(second.IsMatch(u"abc"));
    EXPECT_EQ(second.Pattern(), u"^a"_s);
    // Assigning to the moved-from object makes it usable again, and second must keep its own
    // pattern: "^a" still fails on "xyz".
    first = TRegEx(u"z"_s, {roNotEmpty});
    EXPECT_TRUE(first.IsMatch(u"xyz"));
    EXPECT_FALSE(second.IsMatch(u"xyz"));
}

TEST(TRegExTest, UsingAMovedFromExpressionRaises)
{
    TRegEx first(u"a"_s);
    TRegEx second = std::move(first);
    // Using an emptied object is an error of the caller, so it raises EInvalidOperation and not
    // the ERegularExpressionError used for patterns.
    EXPECT_THROW(first.IsMatch(u"a"), EInvalidOperation);
}

struct BadPattern {
    const char16_t *Pattern;
    const char16_t *Message;
};

TEST(TRegExTest, InvalidPatternRaisesWithOffsetAndReason)
{
    // The whole message is compared, so a change in wording or offset fails. Offsets count from 0
    // and may equal the pattern's length: "(ab" fails at 3, its end. In "a{2,1}" offset 5 is the
    // closing brace, where the range is complete and found to be reversed.
    const BadPattern cases[] = {
        {u"(ab", u"Error in regular expression \"(ab\" at offset 3: missing closing parenthesis"},
        {u"[a", u"Error in regular expression \"[a\" at offset 2: missing terminating ] for "
                u"character class"},
        {u"*a", u"Error in regular expression \"*a\" at offset 0: quantifier does not follow a "
                u"repeatable item"},
        {u"a{2,1}", u"Error in regular expression \"a{2,1}\" at offset 5: numbers out of order "
                    u"in {} quantifier"},
        {u"ab\\", u"Error in regular expression \"ab\\\" at offset 3: \\ at end of pattern"},
    };
    for (const BadPattern &c : cases) {
        for (TRegExEngine engine : {TRegExEngine::Default, TRegExEngine::Interpreter}) {
            try {
                TRegEx re(QString::fromUtf16(c.Pattern), {roNotEmpty}, engine);
                ADD_FAILURE() << "compiled: " << QString::fromUtf16(c.Pattern).toStdString();
            } catch (const ERegularExpressionError &e) {
                EXPECT_EQ(e.Message(), QString::fromUtf16(c.Message));
            }
        }
    }
}

TEST(TRegExTest, InvalidPatternInUtf16Raises)
{
    QString pattern = u"a"_s;
    // A low surrogate without its high half. Such a unit is tolerated in a text, as the rows with
    // LoneSurrogate() show, but not in a pattern.
    pattern.append(QChar(0xDC00));
    EXPECT_THROW(TRegEx{pattern}, ERegularExpressionError);
}

struct Runaway {
    const char16_t *Pattern;
    QString Text;
};

TEST(TRegExTest, CatastrophicBacktrackingRaisesTooComplex)
{
    // Each text ends in a character that defeats the closing "$", so the engine tries every way of
    // dividing the run before it. For (a+)+ three letters can already be divided in 4 ways (3,
    // 2+1, 1+2, 1+1+1), and each further letter doubles the number.
    const Runaway cases[] = {
        {u"(a+)+$", QString(10000, u'a') + u'b'},
        {u"(a|aa)+$", QString(10000, u'a') + u'b'},
        {u"(\\w+\\s?)+$", QString(5000, u'w') + u'!'},
        {u"^(a|a?)+$", QString(3000, u'a') + u'b'},
    };
    for (const Runaway &c : cases) {
        const QString pattern = QString::fromUtf16(c.Pattern);
        for (TRegExEngine engine : {TRegExEngine::Default, TRegExEngine::Interpreter}) {
            const TRegEx re(pattern, {roNotEmpty}, engine);
            try {
                // Returning either result counts as a failure; giving up has to be reported by an
                // exception, so that it cannot be mistaken for "no match".
                re.IsMatch(c.Text);
                ADD_FAILURE() << "matched to the end: " << pattern.toStdString();
            } catch (const ERegularExpressionError &e) {
                EXPECT_TRUE(e.Message().startsWith(u"The expression is too complex")) << e.what();
                EXPECT_TRUE(e.Message().contains(pattern)) << e.what();
            }
            // The object stays usable after the error.
            EXPECT_TRUE(re.IsMatch(u"a"));
        }
    }
}

// (*NO_JIT) asks for the interpreter: the expression matches as any other, under the same
// bounds, whichever engine was asked for.
TEST(TRegExTest, NoJitPatternsMatchWithTheInterpreterAndItsLimits)
{
    for (TRegExEngine engine : {TRegExEngine::Default, TRegExEngine::Interpreter}) {
        const TRegEx re(u"(*NO_JIT)Cwb\\w+"_s, {roNotEmpty}, engine);
        EXPECT_TRUE(re.IsMatch(u"TCwbGrid"));
        EXPECT_FALSE(re.IsMatch(u"Cwb"));
        EXPECT_FALSE(TRegEx(u"(*NO_JIT)^$"_s, {roNotEmpty}, engine).IsMatch(QString()));

        const TRegEx runaway(u"(*NO_JIT)(a+)+$"_s, {}, engine);
        try {
            runaway.IsMatch(QString(10000, u'a') + u'b');
            ADD_FAILURE() << "matched to the end";
        } catch (const ERegularExpressionError &e) {
            EXPECT_TRUE(e.Message().startsWith(u"The expression is too complex")) << e.what();
        }
    }
}

// Machine code recursed until its stack ran out, for seconds; both engines now refuse at once.
TEST(TRegExTest, ARecursionThatDoesNotMoveOnIsRefused)
{
    for (TRegExEngine engine : {TRegExEngine::Default, TRegExEngine::Interpreter}) {
        const TRegEx re(u"a|(?R)b"_s, {roNotEmpty}, engine);
        try {
            re.IsMatch(u"bb");
            ADD_FAILURE() << "answered";
        } catch (const ERegularExpressionError &e) {
            EXPECT_EQ(e.Message(), u"Error matching regular expression \"a|(?R)b\": nested "
                                   u"recursion at the same subject position"_s);
        }
        EXPECT_TRUE(re.IsMatch(u"ab"));
    }
}

TEST(TRegExTest, LongTextsWithinTheLimitsStillMatch)
{
    // The match sits at the very end of 1,000,003 units, so the limits that stop the runaway
    // patterns must not be reached by merely scanning a long text. The repeat in "q+R" gets a
    // shorter text of 5,001 units and matches from the first position.
    const QString text = QString(1'000'000, u'q') + u"Rtl"_s;
    for (TRegExEngine engine : {TRegExEngine::Default, TRegExEngine::Interpreter}) {
        EXPECT_TRUE(TRegEx(u"Rtl"_s, {}, engine).IsMatch(text));
        EXPECT_FALSE(TRegEx(u"Vcl"_s, {}, engine).IsMatch(text));
        EXPECT_TRUE(TRegEx(u"q+R"_s, {}, engine).IsMatch(QString(5000, u'q') + u'R'));
    }
}

} // namespace

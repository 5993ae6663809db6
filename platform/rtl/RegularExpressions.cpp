#include <rtl/RegularExpressions.hpp>

#include <rtl/SysUtils.hpp>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

// Bounds on one match, so that a pattern that backtracks catastrophically (or a huge text)
// costs a few milliseconds and an error rather than a frozen IDE. Measured with (a+)+$ against
// 10,000 a's and a b: the match limit stops it after about 1 ms with JIT and 3 ms without;
// (a|aa)+$ meets the depth limit after 3 ms in the interpreter.
constexpr std::uint32_t MatchLimit = 200'000;
constexpr std::uint32_t DepthLimit = 10'000;
constexpr std::uint32_t HeapLimitKiB = 16 * 1024;
constexpr std::size_t JitStackStart = 32 * 1024;
constexpr std::size_t JitStackMax = 1024 * 1024;

// Whether the pattern may call a group as a subroutine or recurse into itself: (?R), (?1),
// (?+1), (?-1), (?&name), (?P>name), \g<name>, \g'1'. Machine code has no check against a call
// that recurses without moving on and no bound but its stack, so with roNotEmpty "||(?R)" ran
// for seconds against an empty text; the interpreter refuses such a loop at once and keeps the
// depth and heap limits. A call seen inside a class or a quoted run costs only speed.
bool MayCallASubroutine(QStringView pattern)
{
    for (qsizetype i = 0; i + 2 < pattern.size(); ++i) {
        const QChar first = pattern[i], second = pattern[i + 1];
        QChar third = pattern[i + 2];
        if (first == u'(' && second == u'?') {
            if (third == u'+' || third == u'-') {
                if (i + 3 >= pattern.size()) continue;
                third = pattern[i + 3];
            }
            if (third == u'R' || third == u'&' || third.isDigit() ||
                (third == u'P' && i + 3 < pattern.size() && pattern[i + 3] == u'>'))
                return true;
        } else if (first == u'\\' && second == u'g' && (third == u'<' || third == u'\'')) {
            return true;
        }
    }
    return false;
}

// Whether any unit of the text is a surrogate, eight at a time: Qt's own validity check walks
// the text one character at a time and cost as much as the match itself over a tree's texts.
// Up to 32 units (most texts in a tree) are read in four overlapping loads, with no branch that
// depends on the length.
bool HasSurrogates(QStringView text)
{
    const char16_t *units = text.utf16();
    const qsizetype n = text.size();
#ifdef __SSE2__
    if (n >= 8) {
        const __m128i mask = _mm_set1_epi16(std::int16_t(0xF800));
        const __m128i surrogate = _mm_set1_epi16(std::int16_t(0xD800));
        const auto surrogatesAt = [&](qsizetype i) {
            const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
            return _mm_cmpeq_epi16(_mm_and_si128(eight, mask), surrogate);
        };
        __m128i found = _mm_or_si128(surrogatesAt(0), surrogatesAt(n - 8));
        if (n <= 32) {
            found = _mm_or_si128(found, surrogatesAt(std::min<qsizetype>(8, n - 8)));
            found = _mm_or_si128(found, surrogatesAt(std::max<qsizetype>(0, n - 16)));
        } else {
            for (qsizetype i = 8; i < n - 8; i += 8)
                found = _mm_or_si128(found, surrogatesAt(i));
        }
        return _mm_movemask_epi8(found) != 0;
    }
#endif
    for (qsizetype i = 0; i < n; ++i)
        if (QChar::isSurrogate(units[i])) return true;
    return false;
}

// The text with every lone surrogate replaced by U+FFFD, one unit for one, so that the engine
// sees valid UTF-16 and a match reads the text as the tree draws it.
QString WithReplacementCharacters(QStringView text)
{
    QString repaired = text.toString();
    char16_t *units = reinterpret_cast<char16_t *>(repaired.data());
    const qsizetype n = repaired.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (QChar::isHighSurrogate(units[i]) && i + 1 < n && QChar::isLowSurrogate(units[i + 1]))
            ++i;
        else if (QChar::isSurrogate(units[i]))
            units[i] = QChar::ReplacementCharacter;
    }
    return repaired;
}

QString ErrorText(int code)
{
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    if (n < 0) return QStringLiteral("error %1").arg(code);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), n);
}

} // namespace

void TRegEx::TDeleter::operator()(pcre2_real_code_16 *p) const noexcept
{
    pcre2_code_free(p);
}
void TRegEx::TDeleter::operator()(pcre2_real_match_data_16 *p) const noexcept
{
    pcre2_match_data_free(p);
}
void TRegEx::TDeleter::operator()(pcre2_real_match_context_16 *p) const noexcept
{
    pcre2_match_context_free(p);
}
void TRegEx::TDeleter::operator()(pcre2_real_jit_stack_16 *p) const noexcept
{
    pcre2_jit_stack_free(p);
}

TRegEx::TRegEx(const QString &pattern, TRegExOptions options, TRegExEngine engine)
    : FPattern(pattern)
{
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // Texts are made valid UTF-16 before they are matched (a lone surrogate reads as U+FFFD):
    // the engine's own mode for invalid text answers differently with and without machine code
    // ("$" against a lone surrogate matched in one and not in the other).
    FCode.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()),
                              PCRE2_SIZE(pattern.size()), PCRE2_UTF, &errorCode, &errorOffset,
                              nullptr));
    if (!FCode)
        throw ERegularExpressionError(
            Format(u"Error in regular expression \"%s\" at offset %d: %s"_s,
                   {pattern, int(errorOffset), ErrorText(errorCode)}));

    FContext.reset(pcre2_match_context_create(nullptr));
    FMatchData.reset(pcre2_match_data_create(1, nullptr));
    if (!FContext || !FMatchData)
        throw EOutOfResources(
            Format(u"Not enough memory to match the regular expression \"%s\""_s, {pattern}));
    pcre2_set_match_limit(FContext.get(), MatchLimit);
    pcre2_set_depth_limit(FContext.get(), DepthLimit);
    pcre2_set_heap_limit(FContext.get(), HeapLimitKiB);

    // A pattern that starts with (*NO_JIT) "compiles" without machine code; only the size of
    // the code tells, and such a pattern is matched by the interpreter.
    std::size_t jitSize = 0;
    if (engine == TRegExEngine::Default && !MayCallASubroutine(pattern) &&
        pcre2_jit_compile(FCode.get(), PCRE2_JIT_COMPLETE) == 0 &&
        pcre2_pattern_info(FCode.get(), PCRE2_INFO_JITSIZE, &jitSize) == 0 && jitSize != 0) {
        FJitStack.reset(pcre2_jit_stack_create(JitStackStart, JitStackMax, nullptr));
        if (FJitStack) pcre2_jit_stack_assign(FContext.get(), nullptr, FJitStack.get());
        FJit = true;
    }
    if (options.testFlag(roNotEmpty)) FMatchOptions |= PCRE2_NOTEMPTY;
    if (pcre2_pattern_info(FCode.get(), PCRE2_INFO_MINLENGTH, &FMinLength) != 0) FMinLength = 0;
}

TRegEx::TRegEx(TRegEx &&) noexcept = default;
TRegEx &TRegEx::operator=(TRegEx &&) noexcept = default;
TRegEx::~TRegEx() = default;

bool TRegEx::IsMatch(QStringView text) const
{
    static constexpr char16_t empty[] = u"";
    // An empty view may have no data at all, which the engine refuses.
    const auto *subject = reinterpret_cast<PCRE2_SPTR>(text.isNull() ? empty : text.utf16());
    const PCRE2_SIZE length = PCRE2_SIZE(text.size());
    if (!FCode) RaiseMatchError(PCRE2_ERROR_NULL);
    // The engine's own first check, made here without a call: a search through a million
    // short texts skips most of them.
    if (length < FMinLength) return false;
    if (HasSurrogates(text) && !text.isValidUtf16())
        return IsMatch(WithReplacementCharacters(text));
    // Checked just now; the machine code never checks.
    const int rc = FJit ? pcre2_jit_match(FCode.get(), subject, length, 0, FMatchOptions,
                                          FMatchData.get(), FContext.get())
                        : pcre2_match(FCode.get(), subject, length, 0,
                                      FMatchOptions | PCRE2_NO_UTF_CHECK, FMatchData.get(),
                                      FContext.get());
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    RaiseMatchError(rc);
}

void TRegEx::RaiseMatchError(int code) const
{
    switch (code) {
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
        throw ERegularExpressionError(
            Format(u"The expression is too complex: matching \"%s\" was stopped because the text "
                   u"is too long or the expression backtracks too much (%s)"_s,
                   {FPattern, ErrorText(code)}));
    case PCRE2_ERROR_NULL:
        if (!FCode)
            throw EInvalidOperation(Format(u"The regular expression \"%s\" was moved away and "
                                           u"cannot match"_s,
                                           {FPattern}));
        [[fallthrough]];
    default:
        throw ERegularExpressionError(
            Format(u"Error matching regular expression \"%s\": %s"_s, {FPattern, ErrorText(code)}));
    }
}

#include <rtl/RegularExpressions.hpp>

#include <rtl/SysUtils.hpp>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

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
    // Text that is not valid UTF-16 (a lone surrogate) simply does not match there.
    FCode.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()),
                              PCRE2_SIZE(pattern.size()), PCRE2_UTF | PCRE2_MATCH_INVALID_UTF,
                              &errorCode, &errorOffset, nullptr));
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
    if (engine == TRegExEngine::Default &&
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
    const int rc = FJit ? pcre2_jit_match(FCode.get(), subject, length, 0, FMatchOptions,
                                          FMatchData.get(), FContext.get())
                        : pcre2_match(FCode.get(), subject, length, 0, FMatchOptions,
                                      FMatchData.get(), FContext.get());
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

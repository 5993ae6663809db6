#pragma once

#include "RtlExport.hpp"

#include <QFlags>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

struct pcre2_real_code_16;
struct pcre2_real_match_data_16;
struct pcre2_real_match_context_16;
struct pcre2_real_jit_stack_16;

enum TRegExOption : unsigned {
    roNotEmpty = 0x1, // a match of zero length does not count
};
Q_DECLARE_FLAGS(TRegExOptions, TRegExOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TRegExOptions)

// How a compiled expression is run: machine code when the machine allows it, or always the
// interpreter (the two give the same results; tests compare them).
enum class TRegExEngine { Default, Interpreter };

// A Perl-compatible regular expression over UTF-16 text: case-sensitive and unanchored.
// Matching a text whose cost would run away (deep backtracking, a very long text) raises
// ERegularExpressionError instead of hanging the caller. A lone surrogate in a text matches as
// U+FFFD, the character drawn for it. One object serves any number of matches without
// allocating (but for a text with a lone surrogate); it is movable, not copyable, and used on
// one thread at a time.
class RTL_EXPORT TRegEx {
public:
    // Raises ERegularExpressionError, with the offset of the fault, for a pattern that does not
    // compile.
    explicit TRegEx(const QString &pattern, TRegExOptions options = {},
                    TRegExEngine engine = TRegExEngine::Default);
    TRegEx(TRegEx &&) noexcept;
    TRegEx &operator=(TRegEx &&) noexcept;
    TRegEx(const TRegEx &) = delete;
    TRegEx &operator=(const TRegEx &) = delete;
    ~TRegEx();

    // True when the expression matches somewhere in text.
    bool IsMatch(QStringView text) const;

    const QString &Pattern() const noexcept { return FPattern; }

private:
    struct TDeleter {
        RTL_EXPORT void operator()(pcre2_real_code_16 *) const noexcept;
        RTL_EXPORT void operator()(pcre2_real_match_data_16 *) const noexcept;
        RTL_EXPORT void operator()(pcre2_real_match_context_16 *) const noexcept;
        RTL_EXPORT void operator()(pcre2_real_jit_stack_16 *) const noexcept;
    };
    [[noreturn]] void RaiseMatchError(int code) const;

    QString FPattern;
    std::unique_ptr<pcre2_real_code_16, TDeleter> FCode;
    std::unique_ptr<pcre2_real_jit_stack_16, TDeleter> FJitStack;
    std::unique_ptr<pcre2_real_match_context_16, TDeleter> FContext;
    // Reused by every match, so that matching allocates nothing.
    std::unique_ptr<pcre2_real_match_data_16, TDeleter> FMatchData;
    std::uint32_t FMatchOptions = 0;
    // No text shorter than this (in characters, so in UTF-16 units too) can hold a match.
    std::uint32_t FMinLength = 0;
    bool FJit = false;
};

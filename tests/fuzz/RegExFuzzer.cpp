// TRegEx on a pattern and a text from outside (the find dialog's): compiling and matching end
// in a result or ERegularExpressionError, within the match limits, and the machine-code engine
// and the interpreter agree whenever both give a result.
//
// Input: a flags byte (1: roNotEmpty, 2: texts are raw UTF-16, 4: the text is repeated as many
// times as the next byte says, plus one), then the pattern and the text, split at the first
// NUL (a zero code unit for UTF-16).

#include "FuzzSupport.hpp"

#include <rtl/RegularExpressions.hpp>
#include <rtl/SysUtils.hpp>

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace {

enum : std::uint8_t { NotEmpty = 1, Utf16 = 2, Repeat = 4 };

QString FromUtf16Bytes(QByteArrayView bytes)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    std::memcpy(text.data(), bytes.data(), std::size_t(text.size()) * 2);
    return text;
}

std::pair<QString, QString> PatternAndText(QByteArrayView input, bool utf16)
{
    if (!utf16) {
        const std::vector<QByteArrayView> fields = SplitFields(input, 2);
        return {QString::fromUtf8(fields[0]),
                fields.size() > 1 ? QString::fromUtf8(fields[1]) : QString()};
    }
    const QString all = FromUtf16Bytes(input);
    const qsizetype nul = all.indexOf(QChar(0));
    if (nul < 0) return {all, QString()};
    return {all.first(nul), all.sliced(nul + 1)};
}

// A compiled expression, or the message of the error that stopped its compiling.
struct TCompiled {
    std::optional<TRegEx> RegEx;
    QString Error;
};

TCompiled Compile(const QString &pattern, TRegExOptions options, TRegExEngine engine)
{
    TCompiled compiled;
    try {
        compiled.RegEx.emplace(pattern, options, engine);
    } catch (const ERegularExpressionError &error) {
        compiled.Error = error.Message();
        FUZZ_CHECK(!compiled.Error.isEmpty() && compiled.Error.contains(pattern),
                   QStringLiteral("the compile error \"%1\" does not name the pattern \"%2\"")
                       .arg(compiled.Error, pattern));
    }
    return compiled;
}

// Whether the expression matches; nullopt when the limits stopped it.
std::optional<bool> Match(const TRegEx &regex, const QString &text)
{
    try {
        return regex.IsMatch(text);
    } catch (const ERegularExpressionError &error) {
        FUZZ_CHECK(error.Message().contains(regex.Pattern()),
                   QStringLiteral("the match error \"%1\" does not name the pattern \"%2\"")
                       .arg(error.Message(), regex.Pattern()));
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    QByteArrayView rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    int copies = 1;
    if ((flags & Repeat) && !rest.isEmpty()) {
        copies += std::uint8_t(rest[0]);
        rest = rest.sliced(1);
    }
    auto [pattern, text] = PatternAndText(rest, flags & Utf16);
    text = text.repeated(copies);
    const TRegExOptions options = (flags & NotEmpty) ? TRegExOptions(roNotEmpty) : TRegExOptions();

    const TCompiled machine = Compile(pattern, options, TRegExEngine::Default);
    const TCompiled interpreter = Compile(pattern, options, TRegExEngine::Interpreter);
    FUZZ_CHECK(machine.RegEx.has_value() == interpreter.RegEx.has_value(),
               QStringLiteral("the engines disagree whether \"%1\" compiles: \"%2\" / \"%3\"")
                   .arg(pattern, machine.Error, interpreter.Error));
    if (!machine.RegEx) return 0;

    const std::optional<bool> byMachine = Match(*machine.RegEx, text);
    const std::optional<bool> byInterpreter = Match(*interpreter.RegEx, text);
    if (byMachine && byInterpreter)
        FUZZ_CHECK(
            *byMachine == *byInterpreter,
            QStringLiteral("\"%1\" against \"%2\": machine code says %3, the interpreter %4")
                .arg(pattern, text, QString::number(*byMachine), QString::number(*byInterpreter)));
    // The match data is reused; a second match must not see the first one's state.
    if (byMachine) {
        const std::optional<bool> again = Match(*machine.RegEx, text);
        FUZZ_CHECK(!again || *again == *byMachine,
                   QStringLiteral("\"%1\" against \"%2\" changed its answer the second time")
                       .arg(pattern, text));
    }
    return 0;
}

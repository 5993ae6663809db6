// Format with a format string and arguments that come from outside (as a string table does):
// it returns a text or raises EConvertError, and what it returns is what a plain reading of
// the format gives.
//
// Input: the format (UTF-8), then up to four arguments, each after a NUL byte. An argument
// starting with 'd' is an integer (decimal text, else the raw bytes), with 'p' a NUL-ended
// UTF-16 text, anything else a QString of the bytes after its first.

#include "FuzzSupport.hpp"

#include <rtl/SysUtils.hpp>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <variant>
#include <vector>

namespace {

constexpr int MaxArguments = 4;

using TArgument = std::variant<int, QString>;

int IntegerOf(QByteArrayView digits)
{
    int value = 0;
    const auto [end, error] = std::from_chars(digits.begin(), digits.end(), value);
    if (error == std::errc() && end == digits.end()) return value;
    std::memcpy(&value, digits.data(), std::min<std::size_t>(sizeof value, digits.size()));
    return value;
}

// The format read the plain way: %% is a percent sign, %d and %s take the next argument of
// their kind, extra arguments are ignored, anything else is an error.
std::optional<QString> Expected(const QString &format, const std::vector<TArgument> &args)
{
    QString out;
    std::size_t next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') {
            out += format[i];
            continue;
        }
        if (++i == format.size()) return std::nullopt;
        const QChar kind = format[i];
        if (kind == u'%') {
            out += u'%';
        } else if (next < args.size() && kind == u'd' && args[next].index() == 0) {
            out += QString::number(std::get<int>(args[next++]));
        } else if (next < args.size() && kind == u's' && args[next].index() == 1) {
            out += std::get<QString>(args[next++]);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

QString Describe(const QString &format, const std::vector<TArgument> &args)
{
    QString text = QStringLiteral("format \"%1\"").arg(format);
    for (const TArgument &arg : args)
        text += arg.index() == 0 ? QStringLiteral(", %1").arg(std::get<int>(arg))
                                 : QStringLiteral(", \"%1\"").arg(std::get<QString>(arg));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<QByteArrayView> fields = SplitFields(
        QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)), MaxArguments + 1);
    const QString format = QString::fromUtf8(fields[0]);

    std::vector<TArgument> args;
    // Both ways a text argument can be passed; the pointer form needs its text to end in NUL.
    std::vector<bool> byPointer;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const QByteArrayView field = fields[i];
        const char kind = field.isEmpty() ? 's' : field[0];
        const QByteArrayView payload = field.isEmpty() ? field : field.sliced(1);
        if (kind == 'd')
            args.emplace_back(IntegerOf(payload));
        else if (const qsizetype nul = payload.indexOf('\0'); kind == 'p' && nul >= 0)
            // The last field may hold NULs; a NUL-ended text ends at the first.
            args.emplace_back(QString::fromUtf8(payload.first(nul)));
        else
            args.emplace_back(QString::fromUtf8(payload));
        byPointer.push_back(kind == 'p');
    }

    std::vector<TVarRec> recs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (const int *value = std::get_if<int>(&args[i]))
            recs.emplace_back(*value);
        else if (byPointer[i])
            recs.emplace_back(
                reinterpret_cast<const char16_t *>(std::get<QString>(args[i]).utf16()));
        else
            recs.emplace_back(std::get<QString>(args[i]));
    }

    const std::optional<QString> expected = Expected(format, args);
    try {
        QString result;
        switch (recs.size()) {
        case 0: result = Format(format, {}); break;
        case 1: result = Format(format, {recs[0]}); break;
        case 2: result = Format(format, {recs[0], recs[1]}); break;
        case 3: result = Format(format, {recs[0], recs[1], recs[2]}); break;
        default: result = Format(format, {recs[0], recs[1], recs[2], recs[3]}); break;
        }
        FUZZ_CHECK(expected.has_value(), Describe(format, args) + QStringLiteral(" gave \"") +
                                             result + QStringLiteral("\" instead of an error"));
        FUZZ_CHECK(result == *expected, Describe(format, args) + QStringLiteral(" gave \"") +
                                            result + QStringLiteral("\", not \"") + *expected +
                                            QStringLiteral("\""));
    } catch (const EConvertError &error) {
        FUZZ_CHECK(!expected.has_value(), Describe(format, args) + QStringLiteral(" raised \"") +
                                              error.Message() + QStringLiteral("\""));
        // The message must let a user find the faulty format.
        FUZZ_CHECK(error.Message().contains(format),
                   Describe(format, args) + QStringLiteral(" raised \"") + error.Message() +
                       QStringLiteral("\", which does not name the format"));
    }
    return 0;
}

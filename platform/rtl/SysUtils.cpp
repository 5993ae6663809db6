/*
 * Gives the runtime its exception base, a small "%s"/"%d" formatter and ASCII-only case handling.
 * Format walks its text once, taking arguments strictly in order, and reports a mismatch by
 * throwing EConvertError through raiseFormatError. CompareText and AsciiLowerCase share one fold,
 * so texts equal to the first become identical under the second.
 */
#include <rtl/SysUtils.hpp>

// FUtf8 reads FMessage, not the moved-from parameter, so FMessage must stay declared before FUtf8
// in the class.
Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
Exception::~Exception() = default;

const char *Exception::what() const noexcept
{
    // The bytes were converted at construction, so the pointer holds as long as the exception
    // does.
    return FUtf8.constData();
}

#define RTL_EXCEPTION_IMPL(Name) Name::~Name() = default;
RTL_EXCEPTION_IMPL(EConvertError)
RTL_EXCEPTION_IMPL(EIntfCastError)
RTL_EXCEPTION_IMPL(EArgumentException)
RTL_EXCEPTION_IMPL(EArgumentOutOfRangeException)
RTL_EXCEPTION_IMPL(EInvalidOperation)
RTL_EXCEPTION_IMPL(EStringListError)
RTL_EXCEPTION_IMPL(EOSError)
RTL_EXCEPTION_IMPL(ERegistryException)
RTL_EXCEPTION_IMPL(ERegularExpressionError)
RTL_EXCEPTION_IMPL(EOutOfResources)
RTL_EXCEPTION_IMPL(EFCreateError)

QString ExceptionMessage(std::exception_ptr e)
{
    // The pointer must not be null: rethrowing a null one is undefined.
    try {
        std::rethrow_exception(e);
    } catch (const Exception &x) {
        return x.Message();
    } catch (const std::exception &x) {
        return QString::fromLocal8Bit(x.what());
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}

void TVarRec::AppendText(QString &out) const
{
    // The text is reached through a stored pointer, so it must outlive this call; an integer
    // argument appends nothing.
    if (auto s = std::get_if<const QString *>(&FValue))
        out += **s;
    else if (auto u = std::get_if<const char16_t *>(&FValue))
        out += QString::fromUtf16(*u);
}

namespace {

[[noreturn]] void raiseFormatError(const QString &format, int placeholder, QChar kind,
                                   const char16_t *problem)
{
    // In "%%3" only "%3" is a marker, so kind 'd' prints as "%d".
    throw EConvertError(
        QStringLiteral("Format \"%1\" invalid or incompatible with argument: "
                       "placeholder %2 (%%3) %4")
            .arg(format, QString::number(placeholder), QString(kind), QString::fromUtf16(problem)));
}

} // namespace

QString Format(const QString &format, std::initializer_list<TVarRec> args)
{
    QString out;
    out.reserve(format.size() + 16 * qsizetype(args.size()));
    const QChar *p = format.constData();
    const QChar *const end = p + format.size();
    const TVarRec *arg = args.begin();
    int placeholder = 0;
    while (p < end) {
        const QChar *literal = p;
        while (p < end && *p != u'%')
            ++p;
        out.append(literal, p - literal);
        if (p == end) break;
        ++p; // past '%'
        // This placeholder is not counted yet, hence the + 1.
        if (p == end) raiseFormatError(format, placeholder + 1, u' ', u"is incomplete");
        const QChar kind = *p++;
        if (kind == u'%') {
            out += u'%';
            // "%%" uses up neither a placeholder number nor an argument.
            continue;
        }
        ++placeholder;
        if (kind != u's' && kind != u'd')
            raiseFormatError(format, placeholder, kind, u"is not a known placeholder");
        if (arg == args.end()) raiseFormatError(format, placeholder, kind, u"has no argument");
        if (kind == u'd') {
            if (!arg->IsInteger())
                raiseFormatError(format, placeholder, kind, u"needs an integer argument");
            out += QString::number(arg->Integer());
        } else {
            if (arg->IsInteger())
                raiseFormatError(format, placeholder, kind, u"needs a string argument");
            arg->AppendText(out);
        }
        ++arg;
    }
    // Arguments left over are ignored.
    return out;
}

namespace {

// The one ASCII case fold of the runtime.
constexpr char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

int CompareText(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = AsciiLower(a[i].unicode()), y = AsciiLower(b[i].unicode());
        if (x == y) continue;
        // Where they differ, a letter takes the place of its capital.
        const auto place = [](char16_t c) {
            // This matters for the characters between 'Z' and 'a': "a" against "_" gives 65 - 95 =
            // -30, so letters sort before the underscore.
            return c >= u'a' && c <= u'z' ? int(c) - (u'a' - u'A') : int(c);
        };
        return place(x) - place(y);
    }
    // With a common prefix the shorter text comes first: "ab" against "abc" gives 0 - 1 = -1.
    return int(a.size() - b.size() > 0) - int(a.size() - b.size() < 0);
}

QString AsciiLowerCase(const QString &text)
{
    // The buffer starts without contents; the loop must write every unit.
    QString folded(text.size(), Qt::Uninitialized);
    const QChar *in = text.constData();
    QChar *out = folded.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(AsciiLower(in[i].unicode()));
    return folded;
}

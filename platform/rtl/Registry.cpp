#include <rtl/Registry.hpp>

#include <rtl/SysUtils.hpp>

#include <QSettings>

#include <limits>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

struct TKeyParts {
    QString Organisation;
    QString Application;
};

TKeyParts SplitKey(const QString &key)
{
    QStringList parts = key.split(u'\\');
    if (parts.size() == 4 && parts.last().isEmpty()) parts.removeLast();
    const auto usable = [](const QString &part) {
        return !part.trimmed().isEmpty() && !part.contains(u'/');
    };
    if (parts.size() != 3 || CompareText(parts[0], u"Software"_s) != 0 || !usable(parts[1]) ||
        !usable(parts[2]))
        throw ERegistryException(Format(u"The settings key \"%s\" is not of the form "
                                        u"\"Software\\<Organisation>\\<Application>\\\""_s,
                                        {key}));
    return {parts[1], parts[2]};
}

QString ValueKey(const QString &section, const QString &name)
{
    return section.isEmpty() ? name : section + u'/' + name;
}

// Text as the INI store gives it back in a new process: only an optional minus sign and
// decimal digits count, and only within int's range.
std::optional<int> ParseInteger(QStringView text)
{
    const QStringView digits = text.startsWith(u'-') ? text.mid(1) : text;
    if (digits.isEmpty() || digits.size() > 10) return std::nullopt;
    for (QChar c : digits)
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<int> ToInteger(const QVariant &value)
{
    const auto inRange = [](auto n) -> std::optional<int> {
        if (std::cmp_less(n, std::numeric_limits<int>::min()) ||
            std::cmp_greater(n, std::numeric_limits<int>::max()))
            return std::nullopt;
        return int(n);
    };
    switch (value.typeId()) {
    case QMetaType::Int: return value.toInt();
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong: return inRange(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: return inRange(value.toULongLong());
    case QMetaType::QString: return ParseInteger(value.toString());
    case QMetaType::QByteArray: return ParseInteger(QString::fromLatin1(value.toByteArray()));
    default: return std::nullopt;
    }
}

QString StatusText(QSettings::Status status)
{
    switch (status) {
    case QSettings::AccessError: return u"the file cannot be written"_s;
    case QSettings::FormatError: return u"the file is damaged"_s;
    case QSettings::NoError: break;
    }
    return QString();
}

} // namespace

TRegIniFile::TRegIniFile(const QString &key) : FKey(key)
{
    const TKeyParts parts = SplitKey(key);
    FSettings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            parts.Organisation, parts.Application);
}

TRegIniFile::~TRegIniFile()
{
    // A destructor cannot raise: callers that must hear of a failure call UpdateFile first.
    if (FModified) FSettings->sync();
}

void TRegIniFile::UpdateFile()
{
    if (!FModified) return;
    FModified = false;
    FSettings->sync();
    const QSettings::Status status = FSettings->status();
    if (status != QSettings::NoError)
        throw ERegistryException(Format(u"Cannot save the settings key \"%s\" in \"%s\": %s"_s,
                                        {FKey, FSettings->fileName(), StatusText(status)}));
}

QString TRegIniFile::FileName() const
{
    return FSettings->fileName();
}

int TRegIniFile::ReadInteger(const QString &section, const QString &name, int defaultValue) const
{
    return ToInteger(FSettings->value(ValueKey(section, name))).value_or(defaultValue);
}

void TRegIniFile::WriteInteger(const QString &section, const QString &name, int value)
{
    Write(section, name, value);
}

QString TRegIniFile::ReadString(const QString &section, const QString &name,
                                const QString &defaultValue) const
{
    const QVariant value = FSettings->value(ValueKey(section, name));
    return value.typeId() == QMetaType::QString ? value.toString() : defaultValue;
}

void TRegIniFile::WriteString(const QString &section, const QString &name, const QString &value)
{
    Write(section, name, value);
}

void TRegIniFile::Write(const QString &section, const QString &name, const QVariant &value)
{
    if (name.isEmpty())
        throw ERegistryException(Format(
            u"Cannot write a value without a name in section \"%s\" of \"%s\""_s, {section, FKey}));
    FSettings->setValue(ValueKey(section, name), value);
    FModified = true;
}

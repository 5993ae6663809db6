#include <rtl/Registry.hpp>

#include <rtl/SysUtils.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Where Qt's native store keeps a user's settings on this system.
QString UserSettingsFile(const TKeyParts &parts)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           parts.Organisation + u'/' + parts.Application + u".conf"_s;
}

// What is at path: nothing yet, a regular file (through links), or something else that
// must not be opened (a FIFO would block the reader for ever, a device could be anything).
enum class TFileKind { Missing, Regular, Other };

// Reads a regular file without ever blocking on what is there instead.
TFileKind ReadRegularFile(const QString &path, QByteArray *bytes)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) return TFileKind::Missing;
    if (!S_ISREG(st.st_mode)) return TFileKind::Other;
    // Not blocking, in case something else was put there since.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return TFileKind::Regular; // unreadable: the store will say so when saving
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return TFileKind::Other;
    }
    QFile file;
    if (bytes && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        *bytes = file.readAll();
    else
        ::close(fd);
    return TFileKind::Regular;
}

// Why the store's own reader would not give back all of these bytes, or an empty text when
// it would: text that is not UTF-8, or lines that are neither a section, a setting, a
// comment nor blank. A UTF-8 byte-order mark at the start is fine.
QString Damage(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    if (bytes.contains('\0')) return u"it holds NUL bytes"_s;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return u"it is not valid UTF-8 text"_s;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && !line.first(equals).trimmed().isEmpty()) continue;
        return Format(u"line %d is not a setting"_s, {int(i + 1)});
    }
    return QString();
}

// A name beside path that no earlier copy has taken.
QString FreeCopyName(const QString &path)
{
    QString name = path + u".damaged"_s;
    for (int i = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++i)
        name = path + u".damaged."_s + QString::number(i);
    return name;
}

} // namespace

TRegIniFile::TRegIniFile(const QString &key) : FKey(key)
{
    const TKeyParts parts = SplitKey(key);
    FFileName = UserSettingsFile(parts);
    // The store reads its file as soon as it is made: look at what is there first.
    QByteArray bytes;
    switch (ReadRegularFile(FFileName, &bytes)) {
    case TFileKind::Other: FNotRegular = true; return;
    case TFileKind::Regular: FDamage = Damage(bytes); break;
    case TFileKind::Missing: break;
    }
    FSettings = std::make_unique<QSettings>(FFileName, QSettings::IniFormat);
}

TRegIniFile::~TRegIniFile()
{
    // A destructor cannot raise: callers that must hear of a failure call UpdateFile first.
    if (!FModified) return;
    try {
        Save();
    } catch (...) {
        // Nothing was rewritten that could not be kept aside first.
    }
}

void TRegIniFile::UpdateFile()
{
    if (!FModified) return;
    const QString copy = Save();
    if (!copy.isEmpty())
        throw ERegistryException(
            Format(u"The settings file \"%s\" could not be read cleanly (%s). The settings key "
                   u"\"%s\" was saved in it anew, and the file as it was is kept in \"%s\"."_s,
                   {FFileName, FDamage, FKey, copy}));
}

QString TRegIniFile::Save()
{
    FModified = false;
    const auto fail = [this](const QString &reason) {
        return ERegistryException(Format(u"Cannot save the settings key \"%s\" in \"%s\": %s"_s,
                                         {FKey, FFileName, reason}));
    };
    // Look again: the file may have been changed (or replaced) since it was read.
    QByteArray bytes;
    const TFileKind kind = ReadRegularFile(FFileName, &bytes);
    if (FNotRegular || kind == TFileKind::Other) throw fail(u"it is not a regular file"_s);
    QString copy;
    if (kind == TFileKind::Regular) {
        const QString damage = Damage(bytes);
        if (!damage.isEmpty()) {
            FDamage = damage;
            copy = FreeCopyName(FFileName);
            QFile out(copy);
            if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
                out.write(bytes) != bytes.size() || !out.flush()) {
                out.remove();
                throw fail(Format(u"%s, and no copy of it could be kept in \"%s\", so it was "
                                  u"left as it is"_s,
                                  {damage, copy}));
            }
        }
    }
    FSettings->sync();
    // A file the store found damaged reads as a format error even once it has been written
    // anew: only a failure to write counts here.
    if (FSettings->status() == QSettings::AccessError) throw fail(u"the file cannot be written"_s);
    return copy;
}

QString TRegIniFile::FileName() const
{
    return FFileName;
}

int TRegIniFile::ReadInteger(const QString &section, const QString &name, int defaultValue) const
{
    if (!FSettings) return defaultValue;
    return ToInteger(FSettings->value(ValueKey(section, name))).value_or(defaultValue);
}

void TRegIniFile::WriteInteger(const QString &section, const QString &name, int value)
{
    Write(section, name, value);
}

QString TRegIniFile::ReadString(const QString &section, const QString &name,
                                const QString &defaultValue) const
{
    if (!FSettings) return defaultValue;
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
    if (FSettings) FSettings->setValue(ValueKey(section, name), value);
    FModified = true;
}

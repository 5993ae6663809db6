/*
 * Tests a settings class that takes a registry-style key but stores its values in an INI file
 * below the configuration folder. Values are written through one object and read back through a
 * fresh one, or exchanged with the file directly through QSettings or plain text, to check both
 * directions of the format. Further tests cover what a save does with damaged files, special files
 * and a folder that cannot be created. The settings folder is shared by the whole process, so
 * tests keep apart by key, and the case that needs another folder runs in a child process.
 */
#include "support/ChildProcess.hpp"

#include <rtl/Registry.hpp>
#include <rtl/SysUtils.hpp>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <climits>
#include <string_view>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QString strRegistryKey = u"Software\\Cobbleworth\\Vorizev Uzuvid\\"_s;

// Each test works on a product of its own, so no file is shared between tests.
QString TestKey()
{
    // There is a current test only while one is running, so this must be called from a test body
    // and not from a static initialiser. The test's name becomes the application part of the key
    // and thereby the file name.
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return u"Software\\Cobbleworth Tests\\"_s + QString::fromLatin1(info->name()) + u'\\';
}

QString ConfigHome()
{
    // The variable must be set for the path comparisons to hold; unset, this gives an empty
    // string, while QSettings falls back to a folder in the user's home.
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

TEST(TRegIniFileTest, KeyNamesOrganisationAndApplication)
{
    // The trailing backslash is optional and "Software" is matched without regard to case.
    // Organisation becomes the folder and application the file name, while Key() returns the text
    // exactly as it was passed.
    const struct {
        QString Key;
        QString File;
    } cases[] = {
        {strRegistryKey, u"/Cobbleworth/Vorizev Uzuvid.conf"_s},
        {u"Software\\Cobbleworth\\Vorizev Uzuvid"_s, u"/Cobbleworth/Vorizev Uzuvid.conf"_s},
        {u"SOFTWARE\\Maker\\Product\\"_s, u"/Maker/Product.conf"_s},
    };
    for (const auto &c : cases) {
        const TRegIniFile ini(c.Key);
        EXPECT_EQ(ini.FileName(), ConfigHome() + c.File) << c.Key.toStdString();
        EXPECT_EQ(ini.Key(), c.Key);
    }
}

TEST(TRegIniFileTest, KeyOfAnotherShapeRaises)
{
    // A valid key has exactly three non-empty parts and at most one backslash at its end. A slash
    // inside a part is refused as well, since the parts become path components and it would add a
    // folder level.
    const QString keys[] = {
        QString(),
        u"Software"_s,
        u"Software\\Cobbleworth\\"_s,
        u"Software\\\\Vorizev Uzuvid\\"_s,
        u"Hardware\\Cobbleworth\\Vorizev Uzuvid\\"_s,
        u"Software\\Cobbleworth\\Vorizev Uzuvid\\Setup\\"_s,
        u"Software\\Cobbleworth\\Vorizev Uzuvid\\\\"_s,
        u"\\Software\\Cobbleworth\\Vorizev Uzuvid\\"_s,
        u"Software\\Cobble/worth\\Vorizev Uzuvid\\"_s,
        u"Software/Cobbleworth/Vorizev Uzuvid/"_s,
    };
    for (const QString &key : keys) {
        try {
            TRegIniFile ini(key);
            ADD_FAILURE() << "accepted " << key.toStdString();
        } catch (const ERegistryException &e) {
            // The key appears in quotes, so even the empty key leaves a visible trace, "", in the
            // message.
            EXPECT_TRUE(e.Message().contains(u'"' + key + u'"')) << e.what();
        }
    }
}

TEST(TRegIniFileTest, IntegersRoundTripThroughTheFile)
{
    const int values[] = {0, 100, -1, 502, INT_MIN, INT_MAX};
    {
        // The inner scope destroys the writer before the reader below is created, so the values
        // must have been handed over to the store by then.
        TRegIniFile ini(TestKey());
        for (int i = 0; i < int(std::size(values)); ++i)
            ini.WriteInteger(u"Setup"_s, u"Value"_s + QString::number(i), values[i]);
    }
    const TRegIniFile ini(TestKey());
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(ini.ReadInteger(u"Setup"_s, u"Value"_s + QString::number(i), 7), values[i]);
    EXPECT_EQ(ini.ReadInteger(u"Setup"_s, u"Absent"_s, 7), 7);
    // The name exists in Setup, so this shows that the section takes part in the lookup.
    EXPECT_EQ(ini.ReadInteger(u"Other"_s, u"Value0"_s, 7), 7);

    // Saved at once, in the section and under the name given.
    QSettings raw(ini.FileName(), QSettings::IniFormat);
    // Index 4 of the table is INT_MIN; reading it with plain QSettings shows that the number is
    // stored as ordinary decimal text.
    EXPECT_EQ(raw.value(u"Setup/Value4"_s).toString(), u"-2147483648"_s);
}

TEST(TRegIniFileTest, StringsRoundTrip)
{
    {
        TRegIniFile ini(TestKey());
        // Quotes, semicolon, equals sign and non-ASCII letters have a meaning of their own in an
        // INI file or need encoding there, so they must be escaped on writing and restored on
        // reading.
        ini.WriteString(u"Setup"_s, u"Name"_s, u"Grüße, \"quoted\"; with = signs"_s);
        ini.WriteString(u"Setup"_s, u"Empty"_s, QString());
    }
    const TRegIniFile ini(TestKey());
    EXPECT_EQ(ini.ReadString(u"Setup"_s, u"Name"_s, u"d"_s), u"Grüße, \"quoted\"; with = signs"_s);
    // A stored empty string is a value and wins over the default; only an absent name gives "d".
    EXPECT_EQ(ini.ReadString(u"Setup"_s, u"Empty"_s, u"d"_s), QString());
    EXPECT_EQ(ini.ReadString(u"Setup"_s, u"Absent"_s, u"d"_s), u"d"_s);
}

struct StoredValue {
    const char *Name;
    // A variant, because the table holds both text and typed values such as numbers, a boolean and
    // a list.
    QVariant Value;
    int Expected; // -7 is the default passed in
};

// Values another program (or a hand edit) left in the store: only plain integers within
// range are read; everything else gives the default, never a wrapped number.
const StoredValue storedValues[] = {
    {"largest", u"2147483647"_s, INT_MAX},
    {"smallest", u"-2147483648"_s, INT_MIN},
    {"plain", u"42"_s, 42},
    {"leading_zeros", u"007"_s, 7},
    {"one_past_largest", u"2147483648"_s, -7},
    {"one_past_smallest", u"-2147483649"_s, -7},
    {"far_too_large", u"99999999999"_s, -7},
    {"twenty_digits", u"18446744073709551617"_s, -7},
    {"fraction", u"12.7"_s, -7},
    {"empty", QString(), -7},
    {"letters", u"abc"_s, -7},
    {"leading_blank", u" 5"_s, -7},
    {"trailing_blank", u"5 "_s, -7},
    {"plus_sign", u"+5"_s, -7},
    {"lone_minus", u"-"_s, -7},
    {"hexadecimal", u"0x10"_s, -7},
    {"exponent", u"1e3"_s, -7},
    {"arabic_digits", u"\u0664\u0662"_s, -7},
    {"number_too_large", QVariant(qint64(99999999999)), -7},
    {"number_in_range", QVariant(qint64(-5)), -5},
    {"unsigned_too_large", QVariant(uint(3000000000u)), -7},
    {"double", QVariant(12.7), -7},
    {"boolean", QVariant(true), -7},
    {"list", QVariant(QStringList{u"1"_s, u"2"_s}), -7},
};

// The large entries are chosen so that careless narrowing would give a believable result:
// 18446744073709551617 is 2^64 + 1 and would wrap to 1, and the unsigned 3000000000 would become
// -1294967296 as an int. A fraction is not truncated either, so 12.7 gives the default and not 12.
TEST(TRegIniFileTest, ReadIntegerGivesTheDefaultForAnythingButAPlainInteger)
{
    const TRegIniFile probe(TestKey());
    {
        // The scope ends before the store is opened below, and the QSettings destructor writes out
        // what is pending.
        QSettings raw(probe.FileName(), QSettings::IniFormat);
        for (const StoredValue &v : storedValues)
            raw.setValue(u"Setup/"_s + QString::fromLatin1(v.Name), v.Value);
    }
    const TRegIniFile ini(TestKey());
    for (const StoredValue &v : storedValues)
        EXPECT_EQ(ini.ReadInteger(u"Setup"_s, QString::fromLatin1(v.Name), -7), v.Expected)
            << v.Name;
}

TEST(TRegIniFileTest, ReadIntegerOfTextAsANewProcessSeesIt)
{
    // Written as text, the way the store is found by the next run of the program.
    const TRegIniFile probe(TestKey());
    // QFile does not create missing folders, and nothing in this test has saved through the store
    // yet.
    QDir().mkpath(QFileInfo(probe.FileName()).path());
    QFile file(probe.FileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The quotes around " 5" keep its leading blank, which QSettings would strip from an unquoted
    // value; the blank then makes the text no plain integer. An empty value, as for Width, gives
    // the default like an absent one.
    file.write("[Setup]\nTop=2147483648\nLeft=-2147483648\nHeight=12.7\nWidth=\n"
               "A=abc\nB=\" 5\"\nC=0x10\nD=42\nE=99999999999\n");
    // Closing flushes the text to disk before the store reads it.
    file.close();

    const TRegIniFile ini(TestKey());
    const struct {
        const char16_t *Name;
        int Expected;
    } cases[] = {{u"Top", 100}, {u"Left", INT_MIN}, {u"Height", 100}, {u"Width", 100},
                 {u"A", 100},   {u"B", 100},        {u"C", 100},      {u"D", 42},
                 {u"E", 100},   {u"Missing", 100}};
    for (const auto &c : cases)
        EXPECT_EQ(ini.ReadInteger(u"Setup"_s, QString::fromUtf16(c.Name), 100), c.Expected)
            << QString::fromUtf16(c.Name).toStdString();
}

// A file the store cannot read cleanly is kept aside before it is rewritten, and the one
// message says so and where; a byte-order mark is no damage; a FIFO or a device is never
// opened (it would block the reader or be written to).
TEST(TRegIniFileTest, FilesNotReadCleanlyAreKeptAsideAndOnlyRegularFilesAreOpened)
{
    // Saved means that UpdateFile raises nothing. CopiedAside means that it raises although the
    // new values were written, because the user has to learn where the old content went. Refused
    // means that it raises and nothing was written.
    enum class TExpect { Saved, CopiedAside, Refused };
    // The Nul case passes its length, 14 characters of text plus two NULs, because a QByteArray
    // made from a bare pointer would stop at the first NUL. In Latin1 the literal is split after
    // \xDF, since a hexadecimal escape would otherwise take in the following "e" as another digit.
    const struct {
        const char *Name;
        QByteArray Content; // what the settings file holds
        int Top;            // what ReadInteger gives for Setup/Top before the save
        TExpect Expect;
        const char16_t *Reason;
    } cases[] = {
        {"Clean", "[Setup]\nTop=7\n\n[Other]\nName=x\n", 7, TExpect::Saved, u""},
        {"Bom", "\xEF\xBB\xBF[Setup]\nTop=7\n", 7, TExpect::Saved, u""},
        {"Comments", "; mine\n# also mine\n[Setup]\nTop=7\n", 7, TExpect::Saved, u""},
        {"NotIni", "[Setup]\nTop=7\nmy own notes\n[Other]\nName=x\n", 7, TExpect::CopiedAside,
         u"line 3 is not a setting"},
        {"KeyWithoutValue", "[Setup]\nTop\n", 100, TExpect::CopiedAside,
         u"line 2 is not a setting"},
        {"Latin1",
         "[Setup]\nTop=7\n[Other]\nName=Gr\xFC\xDF"
         "e\n",
         7, TExpect::CopiedAside, u"not valid UTF-8"},
        {"Nul", QByteArray("[Setup]\nTop=7\n\0\0", 16), 7, TExpect::CopiedAside, u"NUL"},
        {"Fifo", {}, 100, TExpect::Refused, u"not a regular file"},
        {"Device", {}, 100, TExpect::Refused, u"not a regular file"},
        {"Folder", {}, 100, TExpect::Refused, u"not a regular file"},
        {"LinkToAFile", "[Setup]\nTop=7\n", 7, TExpect::Saved, u""},
    };
    QTemporaryDir elsewhere;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString key = u"Software\\Cobbleworth Tests\\Damage "_s + QLatin1StringView(c.Name);
        // A temporary object supplies only the path; it is gone before anything unusual is put in
        // that place.
        const QString file = TRegIniFile(key).FileName();
        QDir().mkpath(QFileInfo(file).path());
        const QByteArray name = QFile::encodeName(file);
        const std::string_view kind = c.Name;
        if (kind == "Fifo") {
            ASSERT_EQ(mkfifo(name.constData(), 0600), 0);
        } else if (kind == "Device") {
            // A link to the device stands in for a device file, which an ordinary user could not
            // create.
            ASSERT_TRUE(QFile::link(u"/dev/null"_s, file));
        } else if (kind == "Folder") {
            ASSERT_TRUE(QDir().mkpath(file));
        } else if (kind == "LinkToAFile") {
            QFile target(elsewhere.filePath(u"target.conf"_s));
            ASSERT_TRUE(target.open(QIODevice::WriteOnly));
            target.write(c.Content);
            target.close();
            ASSERT_TRUE(QFile::link(target.fileName(), file));
        } else {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The file object goes out of scope with this branch, which closes it and so flushes
            // the content before the store opens the path.
            f.write(c.Content);
        }

        // Stays empty when UpdateFile raises nothing, which is how the Saved cases are recognised
        // below.
        QString message;
        {
            TRegIniFile ini(key);
            EXPECT_EQ(ini.ReadInteger(u"Setup"_s, u"Top"_s, 100), c.Top);
            // 5 differs from the 7 in the files and from the default 100, so finding it later
            // proves that this save took effect.
            ini.WriteInteger(u"Setup"_s, u"Top"_s, 5);
            try {
                // Called explicitly because an exception can report the outcome only from here;
                // the destructor, which saves as well, must not throw.
                ini.UpdateFile();
            } catch (const ERegistryException &e) {
                message = e.Message();
            }
        }
        const QString copy = file + u".damaged"_s;
        switch (c.Expect) {
        case TExpect::Saved: {
            EXPECT_EQ(message, QString());
            EXPECT_FALSE(QFileInfo::exists(copy));
            QSettings raw(file, QSettings::IniFormat);
            EXPECT_EQ(raw.value(u"Setup/Top"_s).toInt(), 5);
            if (kind == "Clean") {
                // Saving one value must leave the other sections of the file as they were.
                EXPECT_EQ(raw.value(u"Other/Name"_s).toString(), u"x"_s);
            }
            break;
        }
        case TExpect::CopiedAside: {
            EXPECT_TRUE(message.contains(u"could not be read cleanly"_s)) << message.toStdString();
            EXPECT_TRUE(message.contains(QString::fromUtf16(c.Reason))) << message.toStdString();
            EXPECT_TRUE(message.contains(u"was saved"_s)) << message.toStdString();
            EXPECT_TRUE(message.contains(u'"' + copy + u'"')) << message.toStdString();
            // The same exception type reports a real failure too, so the wording has to make clear
            // that this save succeeded.
            EXPECT_FALSE(message.contains(u"Cannot save"_s)) << message.toStdString();
            QFile kept(copy);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            // The copy must match the original byte for byte, including the bytes that could not
            // be read.
            EXPECT_EQ(kept.readAll(), c.Content);
            QSettings raw(file, QSettings::IniFormat);
            EXPECT_EQ(raw.value(u"Setup/Top"_s).toInt(), 5);
            // The file is clean now: the next save keeps no further copy and says nothing.
            TRegIniFile again(key);
            again.WriteInteger(u"Setup"_s, u"Left"_s, 6);
            EXPECT_NO_THROW(again.UpdateFile());
            // A second copy would carry the suffix ".2", so its absence shows that the rewritten
            // file counts as clean.
            EXPECT_FALSE(QFileInfo::exists(copy + u".2"_s));
            break;
        }
        case TExpect::Refused:
            EXPECT_TRUE(message.startsWith(u"Cannot save"_s)) << message.toStdString();
            EXPECT_TRUE(message.contains(QString::fromUtf16(c.Reason))) << message.toStdString();
            EXPECT_TRUE(message.contains(file)) << message.toStdString();
            EXPECT_FALSE(QFileInfo::exists(copy));
            // isFile() follows links, so this also fails if the link to the device was replaced by
            // a regular file.
            EXPECT_FALSE(QFileInfo(file).isFile()) << "what was there is left as it was";
            break;
        }
    }
}

// Saves into a settings folder that can never be created; the argument is that folder, which
// the store's file must lie in (run by the test below).
CHILD_TEST(TRegIniFileTest, SavesWhereNoFolderCanBeMade)
{
    ASSERT_EQ(ChildArguments().size(), 1);
    {
        TRegIniFile ini(strRegistryKey);
        // Checked before the first write: if the child did not take over the folder, the test
        // stops here instead of changing a store that lies elsewhere.
        ASSERT_TRUE(ini.FileName().startsWith(ChildArguments()[0]))
            << "the store is elsewhere: " << ini.FileName().toStdString();
        // Reading from a store that cannot exist is no error and gives the default; only saving
        // reports the problem.
        EXPECT_EQ(ini.ReadInteger(u"Setup"_s, u"Top"_s, 100), 100);
        ini.WriteInteger(u"Setup"_s, u"Top"_s, 5);
        try {
            ini.UpdateFile();
            ADD_FAILURE() << "the failed save was not reported";
        } catch (const ERegistryException &e) {
            EXPECT_TRUE(e.Message().contains(ini.FileName())) << e.what();
            EXPECT_TRUE(e.Message().contains(strRegistryKey)) << e.what();
        }
        // Gives the destructor something unsaved to write, so it meets the same failure again. An
        // exception leaving a destructor would normally end the process, which the parent test
        // would see as a failed child.
        ini.WriteInteger(u"Setup"_s, u"Left"_s, 6);
    } // the destructor saves once more, and must not throw
}

// The store's folder lies below a regular file, so it can never be created. Qt fixes the
// settings folder at its first use in a process, so this runs in a child process of its own.
TEST(TRegIniFileTest, UnwritableStoreRaisesNamingTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A regular file in the path blocks the creation of a folder below it even for root, whom
    // missing write permission would not stop.
    QFile blocker(dir.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    TChildOptions options;
    // The same path goes to the child twice: as its configuration folder, and as the argument with
    // which it checks that the setting took effect.
    options.ConfigHome = dir.filePath(u"blocker/config"_s);
    EXPECT_TRUE(ChildTestPassed(RunChildTest(u"TRegIniFileTest.SavesWhereNoFolderCanBeMade"_s,
                                             {options.ConfigHome}, options)));
}

} // namespace

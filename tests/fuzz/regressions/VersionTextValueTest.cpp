// A version block whose string table holds a binary value where a text belongs: VerQueryValueW
// promises a NUL-ended text of len characters for "\StringFileInfo\<lang>\<Key>", so it must
// refuse such a value rather than hand it out with its length in bytes, and go on answering
// the rest of the block.
// Found by ModuleResourcesFuzzer (regressions/ModuleResourcesFuzzer/).

#include "support/Files.hpp"

#include <rtl/Windows.hpp>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

const QString strSeeds = QStringLiteral(FUZZ_SEEDS);

QByteArray ReadSeed(const QString &name)
{
    return ReadFileBytes(strSeeds + u'/' + name);
}

// Turns the text node named key into a binary one over the same bytes, less cut: the tree
// stays intact, so the whole block still passes as well formed.
QByteArray WithBinaryValue(QByteArray bytes, const QString &key, std::uint16_t cut)
{
    const QString keyWithNul = key + QChar(0);
    const qsizetype at = bytes.indexOf(
        QByteArrayView(reinterpret_cast<const char *>(keyWithNul.utf16()), keyWithNul.size() * 2));
    if (at < 6) throw std::runtime_error("no version node " + key.toStdString());
    std::uint16_t characters;
    std::memcpy(&characters, bytes.constData() + at - 4, sizeof characters);
    const std::uint16_t valueBytes = std::uint16_t(2 * characters - cut), binary = 0;
    std::memcpy(bytes.data() + at - 4, &valueBytes, sizeof valueBytes);
    std::memcpy(bytes.data() + at - 2, &binary, sizeof binary);
    return bytes;
}

// The text the path gives, or nothing when the query is refused. A text given must end in its
// NUL inside the block, as its length in characters promises.
std::optional<std::u16string> QueryText(const QByteArray &block, const char16_t *path)
{
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.constData(), path, &value, &length)) return std::nullopt;
    const auto *text = static_cast<const char *>(value);
    EXPECT_GT(length, 0u);
    if (length == 0) return std::u16string();
    EXPECT_LE(text + 2 * std::size_t(length), block.constData() + block.size())
        << "the text runs past the block";
    if (text + 2 * std::size_t(length) > block.constData() + block.size()) return std::nullopt;
    std::u16string result(length, u'\0');
    std::memcpy(result.data(), text, 2 * std::size_t(length));
    EXPECT_EQ(result.back(), u'\0')
        << "the text of " << length << " characters does not end in NUL";
    return result;
}

struct TBinaryValueCase {
    const char *Key;
    const char16_t *Path;
    std::uint16_t Cut;       // bytes less than the text had
    const char16_t *Sibling; // another text of the same table
};

void PrintTo(const TBinaryValueCase &c, std::ostream *out)
{
    *out << c.Key << " as binary, " << c.Cut << " bytes short";
}

// The damaged value is refused, and only it: the intact block gives it, and the rest of the
// damaged block is still answered as before.
void ExpectOnlyTheValueRefused(const QByteArray &intact, const QByteArray &damaged,
                               const TBinaryValueCase &c)
{
    EXPECT_TRUE(QueryText(intact, c.Path)) << "the intact block has no " << c.Key;
    EXPECT_EQ(QueryText(damaged, c.Path), std::nullopt) << "a binary value was handed out as text";
    const std::optional<std::u16string> sibling = QueryText(intact, c.Sibling);
    ASSERT_TRUE(sibling);
    EXPECT_EQ(QueryText(damaged, c.Sibling), sibling);
}

// The version block GetFileVersionInfoW gives for a module file holding bytes.
QByteArray VersionBlockOfFile(const QByteArray &module)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Module.bpl"));
    WriteFileBytes(path, module);
    const std::u16string fileName = path.toStdU16String();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(fileName.c_str(), &handle);
    QByteArray block(qsizetype(size), '\0');
    if (size != 0 && !GetFileVersionInfoW(fileName.c_str(), handle, size, block.data())) return {};
    return block;
}

class VersionTextValueTest : public ::testing::TestWithParam<TBinaryValueCase> {};

TEST_P(VersionTextValueTest, StraightFromTheBlock)
{
    const TBinaryValueCase &c = GetParam();
    const QByteArray intact = ReadSeed(QStringLiteral("product-version.block"));
    ExpectOnlyTheValueRefused(intact, WithBinaryValue(intact, QString::fromLatin1(c.Key), c.Cut),
                              c);
}

TEST_P(VersionTextValueTest, ThroughTheModuleFile)
{
    const TBinaryValueCase &c = GetParam();
    const QByteArray module = ReadSeed(QStringLiteral("CwbChartRtl250-with-product-resources.bpl"));
    const QByteArray intact = VersionBlockOfFile(module);
    ASSERT_FALSE(intact.isEmpty()) << "the intact module gives no version block";
    // The tree stays well formed, so the module still gives its block.
    const QByteArray damaged =
        VersionBlockOfFile(WithBinaryValue(module, QString::fromLatin1(c.Key), c.Cut));
    ASSERT_FALSE(damaged.isEmpty()) << "the damaged module gives no version block";
    ExpectOnlyTheValueRefused(intact, damaged, c);
}

INSTANTIATE_TEST_SUITE_P(
    Values, VersionTextValueTest,
    ::testing::Values(TBinaryValueCase{"CompanyName", u"\\StringFileInfo\\040904E4\\CompanyName", 0,
                                       u"\\StringFileInfo\\040904E4\\FileVersion"},
                      TBinaryValueCase{"FileVersion", u"\\StringFileInfo\\040904E4\\FileVersion", 1,
                                       u"\\StringFileInfo\\040904E4\\CompanyName"},
                      // The last value of the table: what follows is the next table.
                      TBinaryValueCase{"ProductVersion",
                                       u"\\StringFileInfo\\040904E4\\ProductVersion", 0,
                                       u"\\StringFileInfo\\040904E4\\CompanyName"}),
    [](const ::testing::TestParamInfo<TBinaryValueCase> &info) {
        return std::string(info.param.Key) + "Less" + std::to_string(info.param.Cut) + "Bytes";
    });

} // namespace

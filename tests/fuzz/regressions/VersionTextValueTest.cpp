// A version block whose string table holds a binary value where a text belongs: VerQueryValueW
// promises a NUL-ended text of len characters for "\StringFileInfo\<lang>\<Key>", so it must
// refuse such a value (or the block) rather than hand it out with its length in bytes.
// Found by ModuleResourcesFuzzer (regressions/ModuleResourcesFuzzer/).

#include <rtl/Windows.hpp>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

const QString strSeeds = QStringLiteral(FUZZ_SEEDS);

QByteArray ReadSeed(const QString &name)
{
    QFile file(strSeeds + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the seed " + name.toStdString());
    return file.readAll();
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

// Either the path gives no value, or a NUL-ended text of len characters inside the block.
void ExpectTextOrNothing(const QByteArray &block, const char16_t *path)
{
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.constData(), path, &value, &length)) return;
    const auto *text = static_cast<const char *>(value);
    ASSERT_GT(length, 0u);
    ASSERT_LE(text + 2 * std::size_t(length), block.constData() + block.size())
        << "the text runs past the block";
    char16_t last;
    std::memcpy(&last, text + 2 * (length - 1), sizeof last);
    EXPECT_EQ(last, u'\0') << "the text of " << length << " characters does not end in NUL";
}

struct TBinaryValueCase {
    const char *Key;
    const char16_t *Path;
    std::uint16_t Cut; // bytes less than the text had
};

void PrintTo(const TBinaryValueCase &c, std::ostream *out)
{
    *out << c.Key << " as binary, " << c.Cut << " bytes short";
}

class VersionTextValueTest : public ::testing::TestWithParam<TBinaryValueCase> {};

TEST_P(VersionTextValueTest, StraightFromTheBlock)
{
    const TBinaryValueCase &c = GetParam();
    const QByteArray block = WithBinaryValue(ReadSeed(QStringLiteral("product-version.block")),
                                             QString::fromLatin1(c.Key), c.Cut);
    ExpectTextOrNothing(block, c.Path);
}

TEST_P(VersionTextValueTest, ThroughTheModuleFile)
{
    const TBinaryValueCase &c = GetParam();
    const QByteArray module =
        WithBinaryValue(ReadSeed(QStringLiteral("CwbChartRtl250-with-product-resources.bpl")),
                        QString::fromLatin1(c.Key), c.Cut);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Damaged.bpl"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(module) == module.size());
    file.close();

    const std::u16string fileName = path.toStdU16String();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(fileName.c_str(), &handle);
    if (size == 0) return; // refused as damaged: as good as refusing the value
    QByteArray block(qsizetype(size), '\0');
    ASSERT_TRUE(GetFileVersionInfoW(fileName.c_str(), handle, size, block.data()));
    ExpectTextOrNothing(block, c.Path);
}

INSTANTIATE_TEST_SUITE_P(
    Values, VersionTextValueTest,
    ::testing::Values(
        TBinaryValueCase{"CompanyName", u"\\StringFileInfo\\040904E4\\CompanyName", 0},
        TBinaryValueCase{"FileVersion", u"\\StringFileInfo\\040904E4\\FileVersion", 1},
        // The last value of the table: what follows is the next table.
        TBinaryValueCase{"ProductVersion", u"\\StringFileInfo\\040904E4\\ProductVersion", 0}),
    [](const ::testing::TestParamInfo<TBinaryValueCase> &info) {
        return std::string(info.param.Key) + "Less" + std::to_string(info.param.Cut) + "Bytes";
    });

} // namespace

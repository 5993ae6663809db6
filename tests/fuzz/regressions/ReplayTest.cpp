// Replays the kept inputs of one fuzz target (its seeds in FUZZ_SEEDS, the inputs that once
// broke it in FUZZ_REGRESSIONS) through the target's own checks, one test per input.

#include "FuzzSupport.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// Paths as std::string, which the test's report prints as they are.
std::vector<std::string> KeptInputs()
{
    std::vector<std::string> inputs;
    for (const char *folder : {FUZZ_SEEDS, FUZZ_REGRESSIONS})
        for (const QFileInfo &file :
             QDir(QFile::decodeName(folder)).entryInfoList(QDir::Files, QDir::Name))
            inputs.push_back(QFile::encodeName(file.absoluteFilePath()).toStdString());
    return inputs;
}

class ReplayTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ReplayTest, KeepsEveryPromise)
{
    QFile file(QFile::decodeName(GetParam().c_str()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
    const QByteArray bytes = file.readAll();
    try {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                               std::size_t(bytes.size()));
    } catch (const TBrokenPromise &broken) {
        FAIL() << broken.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReplayTest, ::testing::ValuesIn(KeptInputs()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             // "corpus_<file>" or "regressions_<file>".
                             const QFileInfo file(QFile::decodeName(info.param.c_str()));
                             QString name = QFileInfo(file.absolutePath()).dir().dirName() + u'_' +
                                            file.fileName();
                             for (QChar &c : name)
                                 if (!c.isLetterOrNumber()) c = u'_';
                             return name.toStdString();
                         });

} // namespace

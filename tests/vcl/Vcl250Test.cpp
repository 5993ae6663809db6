/*
 * Reads the resources of the built vcl250.bpl from disk and checks the package record found there:
 * its kind flags, its required package, two of its units and a description that is not empty.
 */
#include <rtl/ModuleResources.hpp>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The IDE reads what the module states about itself from the file, without loading it.
TEST(Vcl250Test, StatesItsPackageInformation)
{
    QString error;
    const auto resources = ReadModuleResources(QStringLiteral(VU_BIN_DIR "/vcl250.bpl"), &error);
    // A failed read stops the test here, before resources is dereferenced; the later ASSERT lines
    // guard info and record likewise.
    ASSERT_TRUE(resources) << error.toStdString();
    const TModuleResource *info = FindResource(*resources, TResourceType::PackageInfo, 1u);
    ASSERT_NE(info, nullptr);
    const auto record = ParsePackageInfo(info->Data, &error);
    ASSERT_TRUE(record) << error.toStdString();
    EXPECT_TRUE(record->RunTime);
    EXPECT_TRUE(record->IDEPackage);
    EXPECT_FALSE(record->DesignTime);
    EXPECT_EQ(record->Requires, QStringList{u"rtl250"_s});
    EXPECT_TRUE(record->Contains.contains(u"Vcl.Forms"_s));
    EXPECT_TRUE(record->Contains.contains(u"Vcl.ComCtrls"_s));
    EXPECT_FALSE(record->Description.isEmpty());
}

} // namespace

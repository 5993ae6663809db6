/*
 * Builds the About box from hand-made entries and reads its labels back by object name, then
 * checks the conversion of bitmap bytes to a pixmap on good, empty and damaged input.
 */
#include "AboutBox.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>

namespace {

// Equal object names are shared by the labels of different entries, so the result has one text per
// entry, and the tests expect them in entry order.
QStringList LabelTexts(const QWidget &box, const char16_t *name)
{
    QStringList texts;
    for (const QLabel *label : box.findChildren<QLabel *>(QString::fromUtf16(name)))
        texts.append(label->text());
    return texts;
}

TEST(AboutBox, ShowsTheIDEsLineThenEveryEntryWithImageTitleDescriptionLicenceAndSku)
{
    std::vector<TAboutBoxEntry> entries(2);
    entries[0].Title = QStringLiteral("QVR Vorizev Uzuvid 1.0c for Hearth IDE");
    entries[0].Description = QStringLiteral("Browses the packages.");
    entries[0].ImageBits = BitmapFile(48, Qt::red);
    entries[0].LicenseStatus = QStringLiteral("Freeware (Build 1.0.3.117)");
    entries[0].SkuName = QStringLiteral("SKU Build 1.0.3.117");
    // Description, SKU and image stay unset here: the box must still create their labels, empty,
    // so that position 1 in each list belongs to this entry.
    entries[1].Title = QStringLiteral("Trial Tool");
    entries[1].IsUnRegistered = true;
    entries[1].LicenseStatus = QStringLiteral("30 days left");

    const QString previousName = QApplication::applicationDisplayName();
    TAboutBox box(entries, nullptr);
    EXPECT_TRUE(LabelTexts(box, u"aboutIdeTitle").constFirst().startsWith(previousName));
    EXPECT_EQ(LabelTexts(box, u"aboutEntryTitle"),
              (QStringList{entries[0].Title, entries[1].Title}));
    EXPECT_EQ(LabelTexts(box, u"aboutEntryDescription"),
              (QStringList{entries[0].Description, QString()}));
    // The unregistered mark is appended to the licence text of the second entry; the first is
    // shown unchanged.
    EXPECT_EQ(
        LabelTexts(box, u"aboutEntryLicense"),
        (QStringList{entries[0].LicenseStatus, QStringLiteral("30 days left (unregistered)")}));
    EXPECT_EQ(LabelTexts(box, u"aboutEntrySku"), (QStringList{entries[0].SkuName, QString()}));

    const QList<QLabel *> images = box.findChildren<QLabel *>(QStringLiteral("aboutEntryImage"));
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0]->pixmap().size(), QSize(48, 48));
    EXPECT_EQ(images[0]->pixmap().toImage().pixelColor(10, 10), QColor(Qt::red));
    EXPECT_TRUE(images[1]->pixmap().isNull());
}

TEST(AboutBox, DamagedOrMissingBitmapGivesNoPicture)
{
    EXPECT_TRUE(PixmapFromBitmapBits({}).isNull());
    // Has the right two opening bytes but no valid header after them, so checking the signature
    // alone would not be enough to refuse it.
    EXPECT_TRUE(PixmapFromBitmapBits("BMnot really a bitmap").isNull());
    EXPECT_EQ(PixmapFromBitmapBits(BitmapFile(24, Qt::green)).size(), QSize(24, 24));
}

} // namespace

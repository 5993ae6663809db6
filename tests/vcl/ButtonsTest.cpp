/*
 * Drives a TBitBtn the way a form would: clicks reach its OnClick handler, and a glyph set in code
 * or loaded from a file ends up as the button's icon. The ApplicationTest fixture supplies
 * Messages, which records message boxes, so an error raised in a handler can be read back as a
 * request. The click test shows the button first, because the simulated mouse needs an exposed
 * window.
 */
#include "support/ApplicationTest.hpp"

#include <rtl/SysUtils.hpp>
#include <vcl/Buttons.hpp>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class ButtonsTest : public ApplicationTest {};

TEST_F(ButtonsTest, ClickRaisesOnClickGuarded)
{
    TBitBtn button;
    button.SetCaption(u"&Load"_s);
    EXPECT_EQ(button.Caption(), u"&Load");
    int clicks = 0;
    button.OnClick = [&](TObject *sender) {
        EXPECT_EQ(sender, &button);
        // The mouse click brings the count to 1 and passes; click() brings it to 2 and throws. The
        // exception must end up as one message box and not leave click(), or the test would stop
        // here.
        if (++clicks == 2) throw EOSError(u"The package cannot be unloaded"_s);
    };
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    button.click();
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(Messages->Requests().size(), 1);
    EXPECT_EQ(Messages->Requests()[0].Text, u"The package cannot be unloaded");
    button.SetEnabled(false);
    EXPECT_FALSE(button.Enabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonsTest, TheGlyphsBottomLeftColourIsTransparent)
{
    // RGB32 carries no alpha, so transparency seen later can only come from SetGlyph. The
    // bottom-left pixel (0, 15) has the fill colour, hence both tested corners turn clear, while
    // the black line at y 8, x 4 to 11, stays opaque.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(0, 128, 128)); // the bitmap's background
    for (int i = 4; i < 12; ++i)
        image.setPixelColor(i, 8, Qt::black);
    TBitBtn button;
    button.SetGlyph(QPixmap::fromImage(image));
    EXPECT_EQ(button.iconSize(), QSize(16, 16));
    const QImage shown = button.icon().pixmap(16, 16).toImage();
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(shown.pixel(15, 15)), 0);
    EXPECT_EQ(shown.pixelColor(5, 8), QColor(Qt::black));
    EXPECT_EQ(button.Glyph().size(), QSize(16, 16));
}

TEST_F(ButtonsTest, GlyphsLoadFromFilesAndAMissingOneIsNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString path = dir.filePath(u"Binoculars.bmp"_s);
    ASSERT_TRUE(image.save(path, "BMP"));
    TBitBtn button;
    button.LoadGlyphFromFile(path);
    EXPECT_EQ(button.Glyph().size(), QSize(16, 16));
    const QString missing = dir.filePath(u"Missing.bmp"_s);
    try {
        button.LoadGlyphFromFile(missing);
        FAIL() << "a missing glyph file was accepted";
    } catch (const EInvalidGraphic &e) {
        EXPECT_TRUE(e.Message().contains(missing)) << e.Message().toStdString();
    }
    EXPECT_EQ(button.Glyph().size(), QSize(16, 16)); // the old glyph stays
}

} // namespace

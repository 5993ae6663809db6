// Texts the tree paints reach 4.5:1 against their background (WCAG 2.1 AA) in a light and a
// dark palette, plain and selected, and a grey text stays fainter than the normal one.

#include <vcl/Contrast.hpp>

#include "support/ApplicationTest.hpp"
#include "support/Palettes.hpp"

#include <vcl/ComCtrls.hpp>

#include <QHash>
#include <QImage>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

TEST(ContrastTest, RatiosAreTheWcagOnes)
{
    const struct {
        QColor A, B;
        double Ratio;
    } cases[] = {
        {Qt::white, Qt::black, 21.0},
        {Qt::white, Qt::white, 1.0},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54}, // the lightest grey that passes on white
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {QColor(0x30, 0x8c, 0xc6), Qt::white, 3.69}, // Fusion's selection with white text
        {QColor(0xbe, 0xbe, 0xbe), Qt::white, 1.86}, // Fusion's grey text
        {QColor(0xff, 0x00, 0x00), Qt::white, 4.00},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(ContrastRatio(c.A, c.B), c.Ratio, 0.01) << c.A.name().toStdString();
        EXPECT_DOUBLE_EQ(ContrastRatio(c.A, c.B), ContrastRatio(c.B, c.A));
    }
    EXPECT_DOUBLE_EQ(RelativeLuminance(Qt::white), 1.0);
    EXPECT_DOUBLE_EQ(RelativeLuminance(Qt::black), 0.0);
}

TEST(ContrastTest, AColourThatFallsShortMovesTheLeastWayThatReaches)
{
    const struct {
        const char *Label;
        QColor Color, Background;
        bool Darker; // the result lies below the background's luminance
    } cases[] = {
        {"grey on white darkens", QColor(0xbe, 0xbe, 0xbe), Qt::white, true},
        {"grey on dark lightens", QColor(0x82, 0x82, 0x82), QColor(0x24, 0x24, 0x24), false},
        {"white on a light selection turns dark", Qt::white, QColor(170, 200, 255), true},
        {"white on Fusion's blue turns dark", Qt::white, QColor(0x30, 0x8c, 0xc6), true},
        {"grey on a dark blue lightens", QColor(128, 128, 128), QColor(0, 0, 200), false},
        {"on mid grey", QColor(0x80, 0x80, 0x80), QColor(0x77, 0x77, 0x77), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        const QColor shown = WithContrast(c.Color, c.Background);
        EXPECT_GE(ContrastRatio(shown, c.Background), TextContrast);
        EXPECT_EQ(RelativeLuminance(shown) < RelativeLuminance(c.Background), c.Darker);
        // A grey stays a grey, and no colour nearer to the original on the way passes.
        if (c.Color.red() == c.Color.green() && c.Color.green() == c.Color.blue()) {
            EXPECT_EQ(shown.red(), shown.green());
            EXPECT_EQ(shown.green(), shown.blue());
            const int nearer = shown.red() + (c.Darker ? 1 : -1);
            if (nearer != c.Color.red() &&
                (c.Darker ? nearer < c.Color.red() : nearer > c.Color.red())) {
                EXPECT_LT(ContrastRatio(QColor(nearer, nearer, nearer), c.Background),
                          TextContrast);
            }
        }
    }
    // A readable colour is left as it is; so is one that is not a colour.
    EXPECT_EQ(WithContrast(Qt::black, Qt::white), QColor(Qt::black));
    EXPECT_EQ(WithContrast(QColor(0x76, 0x76, 0x76), Qt::white), QColor(0x76, 0x76, 0x76));
    EXPECT_FALSE(WithContrast(QColor(), Qt::white).isValid());
}

// A tree as the viewer sets it up, odd packages painted grey, in a palette.
class TreeContrastTest : public TreeWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ApplicationTest::SetUp();
        MakeWindow(300, 300);
        Window->setPalette(GetParam() ? DarkPalette() : LightPalette());
        Tree->SetRowSelect(true);
        Tree->SetHideSelection(false);
        UseAliasedFont();
        BuildTree(Tree->Items(), u"alpha *0\nbeta *1\ngamma *2\ndelta *3\n"_s);
        Tree->OnAdvancedCustomDrawItem = [](TCustomTreeView *sender, TTreeNode *node,
                                            TCustomDrawState, TCustomDrawStage, bool &,
                                            bool &defaultDraw) {
            defaultDraw = true;
            if (*node->Data() % 2) sender->Canvas()->Font()->SetColor(clGrayText);
        };
        ASSERT_TRUE(ShowWindow());
    }

    using TPainted = TPaintedRow;
    TPainted Painted(const QString &text) const { return PaintedRow(Tree, FindNode(Tree, text)); }
};

TEST_P(TreeContrastTest, EveryRowReachesTheRatioPlainAndSelectedWithTheGreyFainter)
{
    const auto expectReadable = [](const TPainted &p) {
        EXPECT_GE(ContrastRatio(p.Text, p.Background), TextContrast)
            << p.Text.name().toStdString() << " on " << p.Background.name().toStdString();
    };
    for (bool focused : {true, false}) {
        SCOPED_TRACE(focused ? "focused" : "unfocused");
        (focused ? static_cast<QWidget *>(Tree) : Other)->setFocus();
        // Plain rows, away from the current one.
        Tree->SetSelected(nullptr);
        Tree->selectionModel()->setCurrentIndex(Tree->IndexOf(FindNode(Tree, u"delta"_s)),
                                                QItemSelectionModel::NoUpdate);
        const TPainted grey = Painted(u"beta"_s);
        const TPainted loaded = Painted(u"alpha"_s);
        ASSERT_EQ(grey.Background, loaded.Background);
        expectReadable(grey);
        expectReadable(loaded);
        // Next to a loaded row a grey one reads fainter: nearer to the background, and apart.
        EXPECT_LT(ContrastRatio(grey.Text, grey.Background),
                  ContrastRatio(loaded.Text, loaded.Background));
        EXPECT_GE(ContrastRatio(grey.Text, loaded.Text), 1.5)
            << grey.Text.name().toStdString() << " " << loaded.Text.name().toStdString();
        // The current row, which the style may tint, and the selected row.
        for (const char16_t *text : {u"beta", u"alpha"}) {
            SCOPED_TRACE(QString::fromUtf16(text).toStdString());
            TTreeNode *node = FindNode(Tree, QString::fromUtf16(text));
            Tree->selectionModel()->setCurrentIndex(Tree->IndexOf(node),
                                                    QItemSelectionModel::NoUpdate);
            expectReadable(Painted(QString::fromUtf16(text)));
            Tree->SetSelected(node);
            const TPainted selected = Painted(QString::fromUtf16(text));
            EXPECT_NE(selected.Background, loaded.Background); // drawn selected
            expectReadable(selected);
            Tree->SetSelected(nullptr);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, TreeContrastTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Dark" : "Light";
                         });

} // namespace

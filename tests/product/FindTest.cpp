// Finding the next node whose text matches a regular expression.

#include "support/ProductTest.hpp"

#include <QPushButton>

namespace {

class FindTest : public ProductTest {
protected:
    // Runs one find-next request; returns the selected node's path, or the message shown.
    QString Find(const QString &text)
    {
        Messages->Clear();
        Viewer->FindDialog()->SetFindText(text);
        Viewer->dlgFindFind(Viewer->FindDialog());
        if (!Messages->Texts().isEmpty()) return u"message: "_s + Messages->Texts().join(u'|');
        return Path(Viewer->Packages()->Selected());
    }
    static QString Path(TTreeNode *n)
    {
        QStringList parts;
        for (; n; n = n->Parent())
            parts.prepend(n->Text().toString());
        return parts.join(u'/');
    }
    void Select(const QString &path)
    {
        Viewer->Packages()->SetSelected(path.isEmpty() ? nullptr
                                                       : FindNode(Viewer->Packages(), path));
    }
    TTreeNode *LastNode()
    {
        TTreeNode *last = nullptr;
        for (TTreeNode *n = Viewer->Packages()->Items()->GetFirstNode(); n; n = n->GetNext())
            last = n;
        return last;
    }
};

TEST_F(FindTest, TableOfRequests)
{
    struct Case {
        QString Text;
        QString SelectedBefore; // empty: nothing selected
        QString Expected;       // a node's path, or "message: ..."
    };
    const QString notFound = u"message: Find text \"%1\" not found!"_s;
    const Case cases[] = {
        // Inside collapsed branches.
        {u"TZ"_s, {}, u"zlibDcl250/Components/TZCompressor"_s},
        // With nothing selected the first top-level node is skipped, not tested.
        {u"^dbx"_s, {}, u"dbxDcl250/Properties/Contains/dbxReg"_s},
        {u"dbxDcl250"_s, {}, u"dbxDcl250/Properties/FileName: /opt/ide/bin/dbxDcl250.bpl"_s},
        // Starts after the selection and does not wrap to the top.
        {u"Loaded"_s, u"zlibDcl250/Properties/Loaded: True"_s, notFound.arg(u"Loaded"_s)},
        {u"^rtl250$"_s, u"dbxDcl250"_s, u"dbxDcl250/Properties/Requires/rtl250"_s},
        {u"^rtl250$"_s, u"dbxDcl250/Properties/Requires/rtl250"_s, u"rtl250"_s},
        // Patterns that can only match empty text never match.
        {u"^"_s, {}, notFound.arg(u"^"_s)},
        {u"$"_s, {}, notFound.arg(u"$"_s)},
        {u"\\b"_s, u"rtl250"_s, notFound.arg(u"\\b"_s)},
        {u"x*"_s, {}, u"dbxDcl250/Properties/Contains/dbxReg"_s},
        // Letter case counts.
        {u"tzcompressor"_s, {}, notFound.arg(u"tzcompressor"_s)},
        {u"(?i)tzcompressor"_s, {}, u"zlibDcl250/Components/TZCompressor"_s},
        // The find text stands in the message as typed.
        {u"100% \"sure\" Ærø"_s, {}, notFound.arg(u"100% \"sure\" Ærø"_s)},
        {u"%s%d%n"_s, {}, notFound.arg(u"%s%d%n"_s)},
    };
    OpenViewer();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text.toStdString() + " after " + c.SelectedBefore.toStdString());
        Select(c.SelectedBefore);
        EXPECT_EQ(Find(c.Text), c.Expected);
    }
}

TEST_F(FindTest, FromTheLastNodeEveryRequestReportsNotFound)
{
    OpenViewer();
    Viewer->Packages()->SetSelected(LastNode());
    for (const QString &text : {u"."_s, u"Z"_s, u"SymbolFileName"_s})
        EXPECT_EQ(Find(text), u"message: Find text \"%1\" not found!"_s.arg(text));
}

TEST_F(FindTest, EmptyTreeReportsNotFound)
{
    Host->Packages.clear();
    OpenViewer();
    EXPECT_EQ(Find(u"."_s), u"message: Find text \".\" not found!"_s);
}

TEST_F(FindTest, RequestsInARowWalkOnAndReachTheChangeHandler)
{
    OpenViewer();
    EXPECT_EQ(Find(u"^Name: "_s), u"dbxDcl250/Properties/Name: dbxDcl250"_s);
    EXPECT_FALSE(Viewer->LoadButton()->isEnabled());
    EXPECT_EQ(Find(u"^Name: "_s), u"rtl250/Properties/Name: rtl250"_s);
    EXPECT_EQ(Find(u"^Name: "_s), u"zlibDcl250/Properties/Name: zlibDcl250"_s);
    EXPECT_TRUE(Viewer->Packages()->Selected()->Focused());
    // A package node found by the search sets the button like a user's selection.
    Select(u"dbxDcl250/Properties/SymbolFileName: "_s);
    EXPECT_EQ(Find(u"^rtl"_s), u"rtl250"_s);
    EXPECT_TRUE(Viewer->LoadButton()->isEnabled());
    EXPECT_EQ(Viewer->LoadButton()->Caption(), u"&Unload");
}

TEST_F(FindTest, FailuresReachTheErrorDisplayAndKeepTheSelection)
{
    OpenViewer();
    // A catastrophic backtracking pattern against a long text stops with an error.
    Host->Packages.clear();
    FakePackage p;
    p.Name = u"Z"_s;
    p.Description = QString(40000, u'a') + u'!';
    Host->Packages.push_back(p);
    CloseViewer();
    OpenViewer();
    struct Case {
        QString Text;
        QString Fragment;
    };
    const Case cases[] = {
        {u"(ab"_s, u"missing closing parenthesis"_s},
        {u"[z-a]"_s, u"range out of order"_s},
        {u"(a+)+$"_s, u"too complex"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        Viewer->Packages()->SetSelected(FindNode(Viewer->Packages(), u"Z/Properties"_s));
        Messages->Clear();
        Viewer->FindDialog()->SetFindText(c.Text);
        // As the user asks for it: through the dialog's find-next command.
        Viewer->FindDialog()->Execute(Viewer.get());
        Viewer->FindDialog()->FindNextButton()->click();
        ASSERT_EQ(Messages->Texts().size(), 1);
        EXPECT_TRUE(Messages->Texts()[0].contains(c.Fragment, Qt::CaseInsensitive))
            << Messages->Texts()[0].toStdString();
        EXPECT_EQ(Viewer->Packages()->Selected()->Text(), u"Properties");
    }
}

} // namespace

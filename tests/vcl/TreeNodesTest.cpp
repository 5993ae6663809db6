/*
 * Checks the nodes of a TTreeView through its TTreeNodes: sorting, sorted insertion, navigation,
 * deletion, update locks, expansion, memory use and the Qt model the view shows. Most tests fill
 * the tree with BuildTree from indented text and compare DumpTree's output with a string in the
 * same form, two spaces per level and " *n" after a node that carries the number n. Changes made
 * under a TUpdateLock reach the model as one reset, while those made without one are told singly,
 * so tests of either path must choose where the lock begins and ends. The locale tests set the
 * default locale before the tree is built, since the tree takes its collation from there.
 */
#include "support/ApplicationTest.hpp"
#include "support/LogRecorder.hpp"

#include <rtl/SysUtils.hpp>
#include <vcl/ComCtrls.hpp>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <malloc.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Gives each test an empty tree of its own. The tree is made after the base fixture is set up and
// destroyed before that is torn down, so it never outlives what the base provides.
class TreeNodesTest : public ApplicationTest {
protected:
    void SetUp() override
    {
        ApplicationTest::SetUp();
        Tree = std::make_unique<TTreeView>();
        Items = Tree->Items();
    }
    void TearDown() override
    {
        Tree.reset();
        ApplicationTest::TearDown();
    }

    std::unique_ptr<TTreeView> Tree;
    // Borrowed from Tree, not owned; it dangles once TearDown has reset Tree.
    TTreeNodes *Items = nullptr;
};

// Input and Expected share one notation: two spaces of indentation per level, and " *n" for a
// node's number. The numbers tell equal texts apart, which is how a case can show that their order
// was kept.
struct SortCase {
    // Becomes part of the test's name, so gtest needs it unique within the suite and made of
    // letters, digits or underscores.
    const char *Name;
    QString Input;
    // False sorts the top level alone and leaves the children as they were added.
    bool Recurse;
    QString Expected;
};

class AlphaSortTest : public TreeNodesTest, public ::testing::WithParamInterface<SortCase> {};

// Checks the sorted tree twice, by its dump and by a walk with GetNext order, so that links
// between nodes and child lists cannot disagree unnoticed.
TEST_P(AlphaSortTest, SortsAsExpected)
{
    BuildTree(Items, GetParam().Input);
    Items->AlphaSort(GetParam().Recurse);
    EXPECT_EQ(DumpTree(Items), GetParam().Expected);
    // Walking in pre-order visits the dump's lines in order, collapsed branches included.
    QStringList lines;
    // Dropping empty parts removes the piece after the final newline and makes the empty tree
    // yield no lines at all.
    for (const QString &line : GetParam().Expected.split(u'\n', Qt::SkipEmptyParts)) {
        QString text = line.trimmed();
        // Cuts the number off, as the walk is compared by text alone: "rtl *1" becomes "rtl".
        // Searching from the end leaves an earlier star in the text alone.
        const qsizetype star = text.lastIndexOf(u" *");
        lines.append(star >= 0 ? text.left(star) : text);
    }
    EXPECT_EQ(PreOrder(Items), lines);
    EXPECT_EQ(Items->Count(), lines.size());
}

// Letters are compared first without case, and case decides only between otherwise equal words:
// "Aa" comes before "ab" although its first letter is upper case, yet "a" comes before "A". Digits
// are plain characters, so "item 10" precedes "item 9". In the stability case b *1, a *2, b *3, a
// *4, b *5 must give the numbers 2, 4, 1, 3, 5.
INSTANTIATE_TEST_SUITE_P(
    Trees, AlphaSortTest,
    ::testing::Values(
        SortCase{"Empty", u""_s, true, u""_s},
        SortCase{"Flat", u"c\na\nb\n"_s, true, u"a\nb\nc\n"_s},
        SortCase{"EveryLevel",
                 u"zlib *0\n  Properties\n    Name: z\n    FileName: z\n  Components\n    "
                 u"TZip\n    TUnzip\nrtl *1\n  Properties\n"_s,
                 true,
                 u"rtl *1\n  Properties\nzlib *0\n  Components\n    TUnzip\n    TZip\n  "
                 u"Properties\n    FileName: z\n    Name: z\n"_s},
        SortCase{"TopLevelOnly", u"b\n  y\n  x\na\n"_s, false, u"a\nb\n  y\n  x\n"_s},
        SortCase{"EqualTextsKeepTheirOrder", u"b *1\na *2\nb *3\na *4\nb *5\n"_s, true,
                 u"a *2\na *4\nb *1\nb *3\nb *5\n"_s},
        SortCase{"LowerCaseBeforeUpperCaseOfTheSameWord", u"B\nb\nA\na\n"_s, true,
                 u"a\nA\nb\nB\n"_s},
        SortCase{"CaseDoesNotComeBeforeLetters", u"ab\nAa\nB\n"_s, true, u"Aa\nab\nB\n"_s},
        SortCase{"PrefixFirst", u"Required By\nRequires\nRequire\n"_s, true,
                 u"Require\nRequired By\nRequires\n"_s},
        SortCase{"DigitsAsText", u"item 10\nitem 9\nitem 1\n"_s, true,
                 u"item 1\nitem 10\nitem 9\n"_s},
        SortCase{"PunctuationAndSpaceBeforeDigitsAndLetters", u"a1\na_\na b\na-\naa\n"_s, true,
                 u"a b\na_\na-\na1\naa\n"_s},
        SortCase{"AccentsByTheLocale", u"Zebra\n\u00c4pfel\nApfel\napfel\n"_s, true,
                 u"apfel\nApfel\n\u00c4pfel\nZebra\n"_s},
        SortCase{
            "LongCommonPrefixes",
            u"Package.Component.Editor.B\nPackage.Component.Editor.A\nPackage.Component.E\n"_s,
            true,
            u"Package.Component.E\nPackage.Component.Editor.A\nPackage.Component.Editor.B\n"_s}),
    [](const auto &info) { return std::string(info.param.Name); });

// Long sibling lists take another path than short ones; both keep equal texts in order, also
// where texts agree beyond what the sort keys hold.
TEST_F(TreeNodesTest, LongListsSortStablyToo)
{
    // Shared by all the texts, so only the last character decides a comparison.
    const QString prefix = u"C:\\Users\\Public\\Documents\\Studio\\19.0\\Bpl\\"_s;
    // The last digit is (i * 7) % 10, which runs 0, 7, 4, 1, 8 and repeats after ten items. Five
    // items are therefore all different, while the larger counts contain equal texts whose order
    // can be checked.
    for (int count : {5, 24, 25, 300}) {
        Items->Clear();
        {
            // Ends before the checks below, so they see the tree after the model has been reset.
            TTreeNodes::TUpdateLock lock(Items);
            for (int i = 0; i < count; ++i)
                Items->AddChildObject(nullptr, prefix + QString::number((i * 7) % 10), i);
            Items->AlphaSort(false);
        }
        ASSERT_EQ(Items->Count(), count);
        // The condition reads n's sibling before n is tested, which needs a list that is not
        // empty; the count asserted above ensures that.
        for (TTreeNode *n = Items->GetFirstNode(); n->getNextSibling(); n = n->getNextSibling()) {
            TTreeNode *next = n->getNextSibling();
            ASSERT_LE(n->Text().back(), next->Text().back()) << count;
            if (n->Text() == next->Text()) {
                // Data holds the position at which a node was added, so among equal texts it must
                // rise. Each node here was given a value, so both optionals can be dereferenced.
                ASSERT_LT(*n->Data(), *next->Data()) << count;
            }
            // Sorting must renumber the nodes as well as reorder them, without gaps.
            ASSERT_EQ(next->Index(), n->Index() + 1);
        }
    }
}

// Sorting stores a list's texts again in the new order where they lie together; lists with
// empty texts, with a text stored elsewhere after a change, or sorted twice keep every text.
TEST_F(TreeNodesTest, SortingKeepsEveryTextWhereverItIsStored)
{
    TTreeNode *p = Items->AddChild(nullptr, u"p");
    // Texts of different lengths, two of them empty, so an offset that is wrong by one text shows
    // up as a changed neighbour.
    for (const char16_t *text : {u"dd", u"", u"a", u"cccc", u"", u"bbb"})
        Items->AddChild(p, text);
    TTreeNode *q = Items->AddChild(nullptr, u"q");
    Items->AddChild(q, u"zz");
    // Replaced by a longer text after it was added, so it may no longer lie beside its siblings'
    // texts.
    Items->AddChild(q, u"yy")->SetText(u"a longer text than before"_s);
    Items->AddChild(q, u"xx");
    // An empty text is dumped as its indentation alone, and sorts before the others.
    const QString sorted = u"p\n  \n  \n  a\n  bbb\n  cccc\n  dd\nq\n  a longer text than before\n"
                           u"  xx\n  zz\n"_s;
    Items->AlphaSort(true);
    EXPECT_EQ(DumpTree(Items), sorted);
    // The second sort starts from a list already in order and from texts that the first one stored
    // again.
    Items->AlphaSort(true);
    EXPECT_EQ(DumpTree(Items), sorted);
    Items->AddChild(p, u"aardvark");
    Items->AlphaSort(true);
    // The two empty texts and "a" come before it, at 0, 1 and 2.
    EXPECT_EQ(p->Item(3)->Text(), u"aardvark");
    EXPECT_EQ(p->GetLastChild()->Text(), u"dd");
}

// Data is an optional, so zero and negative numbers remain ordinary values and "no value" needs no
// reserved number.
TEST_F(TreeNodesTest, DataTellsANodeWithoutOneFromEveryInt)
{
    TTreeNode *none = Items->AddChild(nullptr, u"none");
    TTreeNode *zero = Items->AddChildObject(nullptr, u"zero", 0);
    TTreeNode *negative = Items->AddChildObject(nullptr, u"negative", -1);
    EXPECT_FALSE(none->Data().has_value());
    EXPECT_EQ(zero->Data(), std::optional<int>(0));
    EXPECT_EQ(negative->Data(), std::optional<int>(-1));
    none->SetData(7);
    EXPECT_EQ(none->Data(), std::optional<int>(7));
    // Assigning nullopt takes the value away again, even where that value was 0.
    zero->SetData(std::nullopt);
    EXPECT_FALSE(zero->Data().has_value());
    // A node added in a deleted one's place does not inherit its value.
    Items->Delete(negative);
    TTreeNode *reused = Items->AddChild(nullptr, u"reused");
    EXPECT_FALSE(reused->Data().has_value());
    reused->SetData(5);
    // Giving the new node a value must leave the value of a node elsewhere untouched.
    EXPECT_EQ(none->Data(), std::optional<int>(7));
    EXPECT_EQ(reused->Data(), std::optional<int>(5));
}

// Checks the links in each direction and what they give at the edges: null above the top level,
// past the last node and for an Item index out of range.
TEST_F(TreeNodesTest, NavigationAndPosition)
{
    BuildTree(Items, u"a\n  a1\n  a2\n    a21\n  a3\nb\n"_s);
    TTreeNode *a = Items->GetFirstNode();
    TTreeNode *a2 = a->Item(1);
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(a2->Text(), u"a2");
    EXPECT_EQ(a2->Parent(), a);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(a2->Level(), 1);
    EXPECT_EQ(a2->getFirstChild()->Level(), 2);
    EXPECT_EQ(a2->Index(), 1);
    EXPECT_EQ(a2->getPrevSibling()->Text(), u"a1");
    EXPECT_EQ(a2->getNextSibling()->Text(), u"a3");
    EXPECT_EQ(a->GetLastChild()->Text(), u"a3");
    // With three children the valid positions are 0 to 2. Both 3 and -1 give null rather than an
    // error.
    EXPECT_EQ(a->Item(3), nullptr);
    EXPECT_EQ(a->Item(-1), nullptr);
    EXPECT_EQ(a->Count(), 3);
    EXPECT_TRUE(a->HasChildren());
    EXPECT_FALSE(a->Item(0)->HasChildren());
    // From the deepest node GetNext climbs to the next branch.
    EXPECT_EQ(a2->getFirstChild()->GetNext()->Text(), u"a3");
    EXPECT_EQ(a->GetLastChild()->GetNext()->Text(), u"b");
    // b is the last node in pre-order, so the walk ends with null. Loops over GetNext rely on
    // this.
    EXPECT_EQ(a->getNextSibling()->GetNext(), nullptr);
    EXPECT_EQ(a->Owner(), Items);
    EXPECT_EQ(a2->TreeView(), Tree.get());
    EXPECT_EQ(Items->TopLevelCount(), 2);
    EXPECT_EQ(Items->TopLevelItem(1)->Text(), u"b");
}

TEST_F(TreeNodesTest, NodesKeepTheirAddressesAsTheTreeGrowsAndSorts)
{
    // Pointers taken during the fill are used after 50000 more nodes and a sort. Callers hold on
    // to nodes in the same way, so neither growth nor sorting may move them in memory.
    std::vector<TTreeNode *> first;
    {
        TTreeNodes::TUpdateLock lock(Items);
        // Texts count down from 999 while the data counts up from 0, so node i must still have the
        // text 999 - i and the value i afterwards.
        for (int i = 0; i < 1000; ++i)
            first.push_back(Items->AddChildObject(nullptr, QString::number(999 - i), i));
        // Deals the children out in turn, 50 to each of the 1000 parents, so the child lists grow
        // interleaved. The total is 1000 + 50000 = 51000.
        for (int i = 0; i < 50000; ++i)
            Items->AddChild(first[std::size_t(i % 1000)], u"child");
        Items->AlphaSort(true);
    }
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(first[std::size_t(i)]->Text(), QString::number(999 - i));
        EXPECT_EQ(first[std::size_t(i)]->Data(), std::optional<int>(i));
        EXPECT_EQ(first[std::size_t(i)]->Count(), 50);
    }
    EXPECT_EQ(Items->Count(), 51000);
}

TEST_F(TreeNodesTest, AddedAfterTheFillGoesToItsSortedPlace)
{
    // From here on a single AddChild outside a lock inserts at the sorted position instead of at
    // the end.
    Tree->SetSortType(stText);
    BuildTree(Items, u"d *1\nb\n  y\n  x\n"_s);
    Items->AlphaSort(true);
    // After the sort b comes before d. The pointer stays usable as a parent although "a" is later
    // inserted in front of it.
    TTreeNode *b = Items->GetFirstNode();
    Items->AddChild(nullptr, u"c");
    Items->AddChild(nullptr, u"a");
    Items->AddChild(nullptr, u"e");
    Items->AddChildObject(nullptr, u"d", 2); // after the equal one
    Items->AddChild(b, u"Components");
    EXPECT_EQ(DumpTree(Items), u"a\nb\n  Components\n  x\n  y\nc\nd *1\nd *2\ne\n"_s);
    // Inside a lock nodes are appended; the caller sorts once at the end.
    {
        TTreeNodes::TUpdateLock lock(Items);
        Items->AddChild(nullptr, u"0");
        // Checked while the lock is still held. A digit sorts before the letters, so a sorted
        // insertion would have put "0" first, not last.
        EXPECT_EQ(Items->TopLevelItem(Items->TopLevelCount() - 1)->Text(), u"0");
    }
    // Without a sort type nodes are appended even outside a lock, though "1" would sort before the
    // letters.
    Tree->SetSortType(stNone);
    Items->AddChild(nullptr, u"1");
    EXPECT_EQ(Items->TopLevelItem(Items->TopLevelCount() - 1)->Text(), u"1");
}

TEST_F(TreeNodesTest, ChangingATextKeepsASortedTreeSorted)
{
    Tree->SetSortType(stText);
    BuildTree(Items, u"a\nb\nc\n"_s);
    // Renaming "a" to "d" must move the node from the first place to the last, with no call to
    // AlphaSort.
    Items->GetFirstNode()->SetText(u"d"_s);
    EXPECT_EQ(DumpTree(Items), u"b\nc\nd\n"_s);
}

// Only the outermost EndUpdate tells the model and switches painting back on; inner ones just
// lower the count.
TEST_F(TreeNodesTest, UpdateLocksNestAndBatchIntoOneReset)
{
    QSignalSpy resets(Tree->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(Tree->model(), &QAbstractItemModel::rowsInserted);
    EXPECT_EQ(Items->UpdateCount(), 0);
    Items->BeginUpdate();
    Items->BeginUpdate();
    EXPECT_EQ(Items->UpdateCount(), 2);
    EXPECT_FALSE(Tree->updatesEnabled());
    // The inner call runs first and returns the parent for the outer one, so a node added under
    // the lock can be used as a parent before the model has heard of it.
    Items->AddChild(Items->AddChild(nullptr, u"a"), u"b");
    Items->EndUpdate();
    EXPECT_EQ(Items->UpdateCount(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_FALSE(Tree->updatesEnabled());
    Items->EndUpdate();
    EXPECT_EQ(Items->UpdateCount(), 0);
    EXPECT_EQ(resets.count(), 1);
    // The two nodes are covered by the reset. Reporting them as inserted rows too would make views
    // count them twice.
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_TRUE(Tree->updatesEnabled());
    // Only "a" is at the top level; "b" is its child.
    EXPECT_EQ(Tree->model()->rowCount(), 1);
    // Unlocked, each change is told at once.
    Items->AddChild(nullptr, u"c");
    EXPECT_EQ(inserts.count(), 1);
    // A lock with no change resets nothing.
    {
        TTreeNodes::TUpdateLock lock(Items);
    }
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(TreeNodesTest, UnbalancedEndUpdateIsAnError)
{
    // Caught by hand rather than with EXPECT_THROW so that the message can be checked too.
    try {
        Items->EndUpdate();
        FAIL() << "EndUpdate without BeginUpdate was accepted";
    } catch (const EInvalidOperation &e) {
        EXPECT_TRUE(e.Message().contains(u"BeginUpdate")) << e.Message().toStdString();
    }
    // The refused call must not leave the count at -1, or the next BeginUpdate would not lock.
    EXPECT_EQ(Items->UpdateCount(), 0);
}

TEST_F(TreeNodesTest, UpdateLockIsReleasedWhenTheFillFails)
{
    EXPECT_THROW(
        {
            TTreeNodes::TUpdateLock lock(Items);
            Items->AddChild(nullptr, u"a");
            throw EOSError(u"failed while filling"_s);
        },
        EOSError);
    // The lock's destructor runs while the exception unwinds the block, so the view is not left
    // frozen.
    EXPECT_EQ(Items->UpdateCount(), 0);
    EXPECT_TRUE(Tree->updatesEnabled());
    // The node added before the failure stays, and the model has been told of it.
    EXPECT_EQ(Tree->model()->rowCount(), 1);
}

// A refused call must change neither tree, which the two counts at the end confirm.
TEST_F(TreeNodesTest, NodesOfAnotherTreeAreRefused)
{
    TTreeView other;
    TTreeNode *foreign = other.Items()->AddChild(nullptr, u"foreign");
    try {
        Items->AddChild(foreign, u"x");
        FAIL() << "a parent of another tree was accepted";
    } catch (const EInvalidOperation &e) {
        // The message has to name both the method called and the node's text, so the mistake can
        // be found from a report.
        EXPECT_TRUE(e.Message().contains(u"AddChild")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(u"\"foreign\"")) << e.Message().toStdString();
    }
    EXPECT_THROW(Items->Delete(foreign), EInvalidOperation);
    // Null is a bad argument and raises another exception type than a node of the wrong tree.
    EXPECT_THROW(Items->Delete(nullptr), EArgumentException);
    EXPECT_THROW(Tree->SetSelected(foreign), EInvalidOperation);
    EXPECT_EQ(Items->Count(), 0);
    EXPECT_EQ(other.Items()->Count(), 1);
}

TEST_F(TreeNodesTest, DeleteRemovesTheSubtreeAndRenumbersSiblings)
{
    BuildTree(Items, u"a\n  a1\n    a11\n  a2\nb\nc\n"_s);
    TTreeNode *a = Items->GetFirstNode();
    // Takes a11 along with a1. a2 then moves up from index 1 to 0.
    Items->Delete(a->Item(0));
    EXPECT_EQ(DumpTree(Items), u"a\n  a2\nb\nc\n"_s);
    EXPECT_EQ(a->Item(0)->Index(), 0);
    Items->Delete(a);
    EXPECT_EQ(DumpTree(Items), u"b\nc\n"_s);
    // c was third; with a gone its index falls from 2 to 1.
    EXPECT_EQ(Items->GetFirstNode()->getNextSibling()->Index(), 1);
    EXPECT_EQ(Items->Count(), 2);
    // Slots of deleted nodes are reused.
    Items->AddChild(nullptr, u"d");
    EXPECT_EQ(DumpTree(Items), u"b\nc\nd\n"_s);
    Items->Clear();
    EXPECT_EQ(Items->Count(), 0);
    EXPECT_EQ(Items->GetFirstNode(), nullptr);
    // A cleared tree must accept new nodes as a fresh one does.
    Items->AddChild(nullptr, u"again");
    EXPECT_EQ(DumpTree(Items), u"again\n"_s);
}

// Two parents grow their child lists in turn through every size, past the largest that shares
// the store's array blocks, then shrink back to nothing: each step reuses or splits arrays the
// other has just given up, so an array handed to two parents at once shows as a wrong child.
TEST_F(TreeNodesTest, ChildListsGrowAndShrinkThroughEverySize)
{
    constexpr int count = 3000;
    TTreeNode *a = Items->AddChild(nullptr, u"a");
    TTreeNode *b = Items->AddChild(nullptr, u"b");
    for (int i = 0; i < count; ++i) {
        // Alternating between the parents makes both lists outgrow the same sizes one right after
        // the other.
        Items->AddChild(a, u"a%1"_s.arg(i));
        Items->AddChild(b, u"b%1"_s.arg(i));
    }
    // Expects the texts name + first, name + (first + 1) and so on. A failed ASSERT leaves only
    // this lambda, not the test.
    const auto expectChildren = [&](TTreeNode *parent, QChar name, int first, int size) {
        ASSERT_EQ(parent->Count(), size);
        for (int i = 0; i < size; ++i) {
            ASSERT_EQ(parent->Item(i)->Text(), u"%1%2"_s.arg(name).arg(first + i)) << i;
            ASSERT_EQ(parent->Item(i)->Index(), i);
            ASSERT_EQ(parent->Item(i)->Parent(), parent);
        }
    };
    expectChildren(a, u'a', 0, count);
    expectChildren(b, u'b', 0, count);
    // left is the size before this round's deletions. Taking a's first child shifts all its other
    // children down, while taking b's last shifts none, so both ends are covered.
    for (int left = count; left > 0; --left) {
        Items->Delete(a->getFirstChild());
        Items->Delete(b->GetLastChild());
        // Reading whole lists in each round would be slow, so it is done at multiples of 97 and
        // for the last three rounds. At left = 2910, a has lost 91 children and must run from a91
        // to a2999, which is 2909 nodes.
        if (left % 97 == 0 || left < 4) {
            expectChildren(a, u'a', count - left + 1, left - 1);
            expectChildren(b, u'b', 0, left - 1);
        }
    }
    EXPECT_FALSE(a->HasChildren());
    EXPECT_FALSE(b->HasChildren());
    // A list that has shrunk to nothing must be able to grow again.
    Items->AddChild(a, u"again");
    EXPECT_EQ(DumpTree(Items), u"a\n  again\nb\n"_s);
}

TEST_F(TreeNodesTest, ModelStaysConsistentThroughEveryChange)
{
    // The model tester's complaints go to the log.
    const TLogRecorder messages;
    // In warning mode a broken model is logged instead of stopping the program. The recorder is
    // declared first, so it already listens when the tester starts its checks.
    QAbstractItemModelTester tester(Tree->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    BuildTree(Items, u"zlib *0\n  Properties\n    b\n    a\n  Components\nrtl *1\n  "
                     u"Properties\n    Name\nvcl *2\n"_s);
    Tree->expandAll();
    Items->AlphaSort(true); // unlocked: rows move under the persistent indexes
    Tree->SetSortType(stText);
    TTreeNode *zlib = Items->TopLevelItem(Items->TopLevelCount() - 1);
    ASSERT_EQ(zlib->Text(), u"zlib");
    Items->AddChild(zlib, u"Another");
    Items->AddChild(nullptr, u"aaa");
    // Inserts a row at its sorted place and then gives that row its first child, two different
    // notifications to the model.
    Items->AddChild(Items->AddChild(nullptr, u"mmm"), u"child");
    Tree->SetSortType(stNone);
    Items->AddChild(nullptr, u"aaa at the end");
    Items->GetFirstNode()->SetText(u"renamed"_s);
    Items->Delete(zlib->getFirstChild());
    {
        // Takes the reset path, with the tester still attached, after the single changes above.
        TTreeNodes::TUpdateLock lock(Items);
        Items->AddChild(nullptr, u"in a lock");
        Items->AlphaSort(true);
    }
    // zlib has been through two sorts and a reset by now and is still the same node.
    Items->Delete(zlib);
    Items->Clear();
    Items->AddChild(nullptr, u"after clear");
    EXPECT_TRUE(messages.Messages().isEmpty()) << messages.Messages().join(u'\n').toStdString();
}

TEST_F(TreeNodesTest, ModelAnswersFromTheNodes)
{
    BuildTree(Items, u"a\n  a1\n  a2\nb\n"_s);
    QAbstractItemModel *model = Tree->model();
    TTreeNode *a2 = Items->GetFirstNode()->Item(1);
    // IndexOf and NodeAt must be each other's inverse, for the parent's index as well.
    const QModelIndex i = Tree->IndexOf(a2);
    EXPECT_EQ(i.row(), 1);
    EXPECT_EQ(i.data().toString(), u"a2");
    EXPECT_EQ(Tree->NodeAt(i), a2);
    EXPECT_EQ(Tree->NodeAt(i.parent()), Items->GetFirstNode());
    EXPECT_EQ(model->rowCount(i.parent()), 2);
    EXPECT_EQ(model->columnCount(), 1);
    // "a" has two children and the model one column, so row 2 and column 1 are the first positions
    // out of range.
    EXPECT_FALSE(model->index(2, 0, i.parent()).isValid());
    EXPECT_FALSE(model->index(0, 1).isValid());
    Tree->SetReadOnly(true);
    EXPECT_FALSE(model->flags(i) & Qt::ItemIsEditable);
    Tree->SetReadOnly(false);
    ASSERT_TRUE(model->flags(i) & Qt::ItemIsEditable);
    // An edit in the view arrives this way, and must change the node's own text.
    EXPECT_TRUE(model->setData(i, u"edited"_s, Qt::EditRole));
    EXPECT_EQ(a2->Text(), u"edited");
}

TEST_F(TreeNodesTest, ExpandSetsTheFlagOnNodesWithChildren)
{
    BuildTree(Items, u"a\n  a1\n    a11\n  a2\nb\n"_s);
    TTreeNode *a = Items->GetFirstNode();
    // The argument says whether the branches below are expanded too; with false a1 stays closed.
    a->Expand(false);
    EXPECT_TRUE(a->Expanded());
    EXPECT_FALSE(a->Item(0)->Expanded());
    EXPECT_TRUE(Tree->isExpanded(Tree->IndexOf(a)));
    // Closes "a" first, so the recursive call starts from a wholly collapsed tree.
    a->Collapse(false);
    a->Expand(true);
    EXPECT_TRUE(a->Item(0)->Expanded());
    EXPECT_FALSE(a->Item(1)->Expanded()); // a leaf cannot be expanded
    EXPECT_FALSE(a->getNextSibling()->Expanded());
    // The user collapsing a branch is seen by the node.
    Tree->collapse(Tree->IndexOf(a->Item(0)));
    EXPECT_FALSE(a->Item(0)->Expanded());
    a->Collapse(true);
    EXPECT_FALSE(a->Expanded());
}

// A model reset makes QTreeView forget which rows are open, so the open branches have to be
// restored when the lock ends.
TEST_F(TreeNodesTest, ExpandedBranchesSurviveALockedChange)
{
    BuildTree(Items, u"a\n  a1\n    a11\nb\n  b1\n"_s);
    TTreeNode *a1 = Items->GetFirstNode()->Item(0);
    Items->GetFirstNode()->Expand(true);
    {
        TTreeNodes::TUpdateLock lock(Items);
        Items->AddChild(nullptr, u"c");
    }
    EXPECT_TRUE(Tree->isExpanded(Tree->IndexOf(Items->GetFirstNode())));
    EXPECT_TRUE(Tree->isExpanded(Tree->IndexOf(a1)));
    // b has a child but was never expanded, so restoring must not simply open whatever can be
    // opened.
    EXPECT_FALSE(Tree->isExpanded(Tree->IndexOf(Items->GetFirstNode()->getNextSibling())));
}

// The heap's own count, not the store's: what a million nodes really cost, texts included.
TEST_F(TreeNodesTest, AMillionNodesStayUnderAHundredBytesEach)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own books, which mallinfo2 does not see";
#endif
    // Made up of 1000 parents with 999 children each: 1000 + 999000.
    constexpr int count = 1000000;
    // Counts the whole process, so only the difference between two calls says anything about the
    // tree.
    auto heapInUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return double(info.uordblks + info.hblkhd); // arena blocks in use, plus mapped ones
    };
    // Taken after SetUp, so the cost of the empty view is not charged to the nodes.
    const double before = heapInUse();
    {
        TTreeNodes::TUpdateLock lock(Items);
        for (int p = 0; p < 1000; ++p) {
            TTreeNode *parent = Items->AddChildObject(nullptr, u"Package %1"_s.arg(p), p);
            for (int c = 1; c < 1000; ++c)
                Items->AddChild(parent, u"Unit%1"_s.arg(c));
        }
        Items->AlphaSort(true);
    }
    // Measured after the lock has ended, so what the view allocates on the reset is included.
    const double perNode = (heapInUse() - before) / count;
    ASSERT_EQ(Items->Count(), count);
    EXPECT_LE(perNode, 100.0);
    // The tree's own figure stays near the heap's, so the benchmark's store counter is true.
    EXPECT_NEAR(double(Items->MemoryUsed()) / count, perNode, 0.1 * perNode);
    // Walking from the first node must meet each node exactly once.
    int walked = 0;
    for (TTreeNode *n = Items->GetFirstNode(); n; n = n->GetNext())
        ++walked;
    EXPECT_EQ(walked, count);
}

// The tree sorts by the user's locale, and without one (C) by the root collation.
struct LocaleSortCase {
    const char *Name;
    QLocale Locale;
    QString Input;
    QString Expected;
};

// The default locale is global to the process, so it is saved and put back; otherwise tests that
// run later would sort by this case's locale.
class LocaleSortTest : public TreeNodesTest, public ::testing::WithParamInterface<LocaleSortCase> {
protected:
    void SetUp() override
    {
        // A default-constructed QLocale is a copy of the current default.
        Saved = QLocale();
        QLocale::setDefault(GetParam().Locale);
        TreeNodesTest::SetUp(); // the tree takes its collation from the default locale
    }
    void TearDown() override
    {
        // The tree goes first, so it lives wholly under the case's locale.
        TreeNodesTest::TearDown();
        QLocale::setDefault(Saved);
    }
    QLocale Saved;
};

TEST_P(LocaleSortTest, SortsByTheLocale)
{
    BuildTree(Items, GetParam().Input);
    Items->AlphaSort(true);
    // Compared as std::string, which gtest prints as readable text with a line by line difference.
    EXPECT_EQ(DumpTree(Items).toStdString(), GetParam().Expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleSortTest,
    ::testing::Values(
        LocaleSortCase{"C", QLocale::c(),
                       u"vcl250\nQVRVorizevUzuvidXE102\n  Requires\n    vcl250\n    DesignIde250\n"
                       u"    rtl250\ndesignide250\nrtl250\n"_s,
                       u"designide250\nQVRVorizevUzuvidXE102\n  Requires\n    DesignIde250\n"
                       u"    rtl250\n    vcl250\nrtl250\nvcl250\n"_s},
        LocaleSortCase{"English", QLocale(QLocale::English, QLocale::UnitedStates),
                       u"Zeta\n\u00d6st\nOst\n"_s, u"Ost\n\u00d6st\nZeta\n"_s},
        LocaleSortCase{"Swedish", QLocale(QLocale::Swedish, QLocale::Sweden),
                       u"Zeta\n\u00d6st\nOst\n\u00c5s\n"_s, u"Ost\nZeta\n\u00c5s\n\u00d6st\n"_s}),
    [](const auto &info) { return std::string(info.param.Name); });

} // namespace

// The tree under allocation failure: each mutation is run again and again with its first, its
// second, its n-th allocation failing, until one run needs fewer than n. After every failure
// the tree must be whole (and, where the mutation promises it, as it was), usable and freed
// cleanly. This program replaces the global operator new, so it is a program of its own (under
// valgrind, run it with --soname-synonyms=somalloc=nouserintercepts, which leaves this
// operator new in place).

#include "support/ApplicationTest.hpp"

#include <vcl/ComCtrls.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// Counting happens on the test's thread only, and only while a TFailingAllocation is alive.
thread_local bool tCounting = false;
std::size_t gAllocations = 0;
std::size_t gFailAt = 0;

void *Allocate(std::size_t size, std::size_t alignment, bool nothrow)
{
    if (tCounting && ++gAllocations == gFailAt) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    if (size == 0) size = 1;
    void *p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(size)
                  : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (!p && !nothrow) throw std::bad_alloc();
    return p;
}

// Fails the n-th allocation made while it lives (n >= 1).
class TFailingAllocation {
public:
    explicit TFailingAllocation(std::size_t n)
    {
        gAllocations = 0;
        gFailAt = n;
        tCounting = true;
    }
    ~TFailingAllocation()
    {
        tCounting = false;
        gFailAt = 0;
    }
    TFailingAllocation(const TFailingAllocation &) = delete;
    TFailingAllocation &operator=(const TFailingAllocation &) = delete;
};

} // namespace

void *operator new(std::size_t size)
{
    return Allocate(size, 0, false);
}
void *operator new[](std::size_t size)
{
    return Allocate(size, 0, false);
}
void *operator new(std::size_t size, std::align_val_t al)
{
    return Allocate(size, std::size_t(al), false);
}
void *operator new[](std::size_t size, std::align_val_t al)
{
    return Allocate(size, std::size_t(al), false);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return Allocate(size, 0, true);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return Allocate(size, 0, true);
}
void *operator new(std::size_t size, std::align_val_t al, const std::nothrow_t &) noexcept
{
    return Allocate(size, std::size_t(al), true);
}
void *operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t &) noexcept
{
    return Allocate(size, std::size_t(al), true);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
    std::free(p);
}

namespace {

// Every link of the tree agrees with every other: each child knows its parent and position,
// the collection's count is the number of nodes reachable, GetNext visits them in pre-order.
void ExpectWhole(const TTreeNodes *items)
{
    int nodes = 0;
    std::vector<const TTreeNode *> preOrder;
    std::function<void(const TTreeNode *, const TTreeNode *)> visit = [&](const TTreeNode *node,
                                                                          const TTreeNode *parent) {
        ++nodes;
        preOrder.push_back(node);
        ASSERT_EQ(node->Parent(), parent) << node->Text().toString().toStdString();
        ASSERT_EQ(node->Owner(), items);
        for (int i = 0; i < node->Count(); ++i) {
            ASSERT_NE(node->Item(i), nullptr);
            ASSERT_EQ(node->Item(i)->Index(), i);
            visit(node->Item(i), node);
        }
    };
    for (int i = 0; i < items->TopLevelCount(); ++i) {
        ASSERT_EQ(items->TopLevelItem(i)->Index(), i);
        visit(items->TopLevelItem(i), nullptr);
    }
    ASSERT_EQ(items->Count(), nodes);
    std::size_t at = 0;
    for (const TTreeNode *n = items->GetFirstNode(); n; n = n->GetNext())
        ASSERT_EQ(n, preOrder[at++]);
    ASSERT_EQ(at, preOrder.size());
}

// Deletes each top-level node (the deepest first, so each parent frees its child array), adds
// to what is left, and clears: the steps that trip over a broken list or a corrupted free list.
void UseAndFree(TTreeNodes *items)
{
    if (items->TopLevelCount() == 0) items->AddChild(nullptr, u"only");
    TTreeNode *last = items->TopLevelItem(items->TopLevelCount() - 1);
    for (TTreeNode *n = last; n && n->HasChildren(); n = n->GetLastChild())
        items->AddChild(n, u"added after the failure");
    while (items->TopLevelCount() > 1)
        items->Delete(items->TopLevelItem(0));
    for (int i = 0; i < 40; ++i)
        items->AddChildObject(nullptr, u"again %1"_s.arg(i), i);
    items->Clear();
    items->AddChild(nullptr, u"after clear");
    EXPECT_EQ(DumpTree(items), u"after clear\n"_s);
}

QString Units(int count, const QString &prefix)
{
    QString text;
    for (int i = count; i > 0; --i)
        text += u"    %1%2\n"_s.arg(prefix).arg(i, 4, 10, QChar(u'0'));
    return text;
}

// A small tree with every shape a mutation meets: lists that are full (1, 4, 1024 children),
// a list past the arrays that share chunks (2049 children), data values, unsorted levels.
QString Fixture()
{
    return u"zlib *0\n  Properties\n    Name: zlib\n    FileName: zlib.bpl\n  Components\n"_s
           u"    TZip\n    TUnzip\n    TGZip\n    TArc\n  Requires\n    rtl250\n"_s +
           u"  Contains\n"_s + Units(1024, u"Zlib.Unit"_s) + u"rtl250 *1\n  Properties\n"_s +
           u"vcl250\n  Requires\n    rtl250\n    zlib\n  Contains\n"_s + Units(2049, u"Vcl.Unit"_s);
}

TTreeNode *Find(TTreeNodes *items, QStringView text)
{
    for (TTreeNode *n = items->GetFirstNode(); n; n = n->GetNext())
        if (n->Text() == text) return n;
    return nullptr;
}

enum TPromise {
    AllOrNothing, // after a failure the tree is as it was
    Whole,        // after a failure the tree is whole, the change partly made
    SortedOrNot,  // a sort: after a failure some levels are sorted, sorting again completes it
    NoAllocation, // the change allocates nothing, so it cannot fail
};

struct MutationCase {
    const char *Name;
    std::function<void(TTreeNodes *)> Change;
    TPromise Promise;
};

void PrintTo(const MutationCase &c, std::ostream *out)
{
    *out << c.Name;
}

class AllocationFailureTest : public ApplicationTest,
                              public ::testing::WithParamInterface<MutationCase> {};

TEST_P(AllocationFailureTest, EachFailureLeavesAWholeTree)
{
    const MutationCase &c = GetParam();
    auto prepare = [](TTreeView &tree) {
        BuildTree(tree.Items(), Fixture());
        Find(tree.Items(), u"zlib")->Expand(false);
    };
    // The fixture's second top-level node has one child, whose sorting changes nothing.
    QString expected;
    {
        TTreeView tree;
        prepare(tree);
        TTreeNodes::TUpdateLock lock(tree.Items());
        c.Change(tree.Items());
        tree.Items()->AlphaSort(true);
        expected = DumpTree(tree.Items());
    }
    int failures = 0;
    for (std::size_t n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << c.Name << ", allocation " << n << " failing");
        TTreeView tree;
        prepare(tree);
        TTreeNodes *items = tree.Items();
        const QString before = DumpTree(items);
        bool failed = false;
        {
            TTreeNodes::TUpdateLock lock(items);
            // The model's reset begins here, before counting: its allocations are Qt's, whose
            // containers give no guarantee under failure; the tree's own come after.
            items->SortChildren(items->TopLevelItem(1)->getFirstChild(), false);
            try {
                TFailingAllocation failing(n);
                c.Change(items);
            } catch (const std::bad_alloc &) {
                failed = true;
            }
        }
        ExpectWhole(items);
        if (!failed) {
            items->AlphaSort(true);
            EXPECT_EQ(DumpTree(items).toStdString(), expected.toStdString());
            break;
        }
        ++failures;
        if (c.Promise == AllOrNothing) {
            EXPECT_EQ(DumpTree(items).toStdString(), before.toStdString());
        }
        if (c.Promise == SortedOrNot) {
            items->AlphaSort(true);
            EXPECT_EQ(DumpTree(items).toStdString(), expected.toStdString());
        }
        UseAndFree(items);
        ASSERT_LT(n, 10000u) << "the change never completes";
    }
    if (c.Promise == NoAllocation)
        EXPECT_EQ(failures, 0) << c.Name << " allocates";
    else
        EXPECT_GT(failures, 0) << c.Name << " allocates nothing: the sweep tested nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Mutations, AllocationFailureTest,
    ::testing::Values(
        // An empty list gets its first array, then the value is stored.
        MutationCase{
            "AddWithDataToALeaf",
            [](TTreeNodes *items) { items->AddChildObject(Find(items, u"Name: zlib"), u"new", 7); },
            AllOrNothing},
        MutationCase{"AddToAFullList",
                     [](TTreeNodes *items) {
                         items->AddChildObject(Find(items, u"Components"), u"TTar", 3);
                     },
                     AllOrNothing},
        MutationCase{"AddPastTheSharedArrays",
                     [](TTreeNodes *items) { items->AddChild(Find(items, u"Contains"), u"x"); },
                     AllOrNothing},
        MutationCase{"AddALongText",
                     [](TTreeNodes *items) { items->AddChild(nullptr, QString(40000, u'L')); },
                     AllOrNothing},
        MutationCase{"AddManyTopLevel",
                     [](TTreeNodes *items) {
                         for (int i = 0; i < 3000; ++i) {
                             TTreeNode *n = items->AddChild(nullptr, u"pkg%1"_s.arg(i));
                             if (i % 1000 == 0) n->SetData(i);
                         }
                     },
                     Whole},
        MutationCase{"SetData", [](TTreeNodes *items) { Find(items, u"vcl250")->SetData(9); },
                     AllOrNothing},
        MutationCase{"SetText",
                     [](TTreeNodes *items) { Find(items, u"TArc")->SetText(QString(40000, u'T')); },
                     AllOrNothing},
        MutationCase{"DeleteALeaf", [](TTreeNodes *items) { items->Delete(Find(items, u"TZip")); },
                     NoAllocation},
        MutationCase{"DeleteASubtree",
                     [](TTreeNodes *items) { items->Delete(Find(items, u"zlib")); }, NoAllocation},
        // 2049 children move from one array allocated alone to a smaller one.
        MutationCase{"DeleteFromALongList",
                     [](TTreeNodes *items) { items->Delete(Find(items, u"Vcl.Unit0007")); },
                     AllOrNothing},
        MutationCase{"Clear", [](TTreeNodes *items) { items->Clear(); }, NoAllocation},
        MutationCase{"SortEveryLevel", [](TTreeNodes *items) { items->AlphaSort(true); },
                     SortedOrNot},
        MutationCase{"SortTopLevel", [](TTreeNodes *items) { items->AlphaSort(false); },
                     SortedOrNot},
        MutationCase{"SortASubtree",
                     [](TTreeNodes *items) { items->SortChildren(Find(items, u"zlib"), true); },
                     SortedOrNot}),
    [](const auto &info) { return std::string(info.param.Name); });

#if defined(__SANITIZE_ADDRESS__)
// A deleted node's slot is poisoned: reading it through a stale pointer is reported at once.
TEST_F(ApplicationTest, AStaleNodeIsReportedBySanitizer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TTreeView tree;
            TTreeNode *gone = tree.Items()->AddChild(nullptr, u"gone");
            tree.Items()->AddChild(nullptr, u"stays");
            tree.Items()->Delete(gone);
            std::printf("%d\n", gone->Count());
        },
        "use-after-poison");
}
#endif

} // namespace

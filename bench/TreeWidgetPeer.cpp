/*
 * Fills a QTreeWidget from the running IDE's package services and searches it. BuildTreeWidget
 * grows one detached branch per package, hands them all to the tree and then sorts, so
 * BorlandIDEServices must be set before the call. FindNextItem starts from the tree's current item
 * and moves it, so repeated calls step through the matches. PreOrderTexts reads the texts in the
 * order that search follows.
 */
#include "TreeWidgetPeer.hpp"

#include <QVRVorizevUzuvidProgressForm.h>

#include <host/ToolsAPI.hpp>
#include <rtl/Classes.hpp>
#include <rtl/SysUtils.hpp>
#include <vcl/Forms.hpp>

#include <QCollator>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;

namespace {

const QString strBoolean[] = {u"False"_s, u"True"_s};
// Indexed directly by the enum value, so the order must follow the enums: pcOTABoth is 3 and picks
// the fourth consumer text.
const QString strProducer[] = {u"ppOTAUnknown"_s, u"ppOTADelphi"_s, u"ppOTABCB"_s};
const QString strConsumer[] = {u"pcOTAUnknown"_s, u"pcOTADelphi"_s, u"pcOTABCB"_s, u"pcOTABoth"_s};

// Sorted by the locale's collation, as the product's tree is, not by QString's code units.
class TCollatedItem final : public QTreeWidgetItem {
public:
    explicit TCollatedItem(const QString &text) : QTreeWidgetItem(QStringList{text}) {}
    TCollatedItem(QTreeWidgetItem *parent, const QString &text)
        : QTreeWidgetItem(parent, QStringList{text})
    {
    }

    bool operator<(const QTreeWidgetItem &other) const override
    {
        return Collator().compare(text(0), other.text(0)) < 0;
    }

private:
    static const QCollator &Collator()
    {
        // Made once, on the first comparison, since a sort calls operator< many times. A default
        // locale set later has no effect on it.
        static const QCollator collator{QLocale()};
        return collator;
    }
};

void AddStringList(QTreeWidgetItem *parent, const TStrings &sl, const QString &strListName)
{
    // The heading is added even when the list is empty, unlike Components.
    auto *list = new TCollatedItem(parent, strListName);
    for (int i = 0; i < sl.Count(); ++i)
        new TCollatedItem(list, sl.Get(i));
}

// Adds a heading, ten property lines, four list headings and one item per listed name: with 60, 5,
// 3 and 5 names that is 1 + 10 + 4 + 73 = 88 items.
void AddPackageInfo(QTreeWidgetItem *parent, const InterfacePtr<IOTAPackageInfo> &package)
{
    auto *n = new TCollatedItem(parent, u"Properties"_s);
    new TCollatedItem(n, Format(u"FileName: %s"_s, {package->GetFileName()}));
    new TCollatedItem(n, Format(u"Name: %s"_s, {package->GetName()}));
    new TCollatedItem(n, Format(u"Run-Time Only: %s"_s, {strBoolean[package->GetRuntimeOnly()]}));
    new TCollatedItem(
        n, Format(u"Design-Time Only: %s"_s, {strBoolean[package->GetDesigntimeOnly()]}));
    new TCollatedItem(n, Format(u"IDE Package: %s"_s, {strBoolean[package->GetIDEPackage()]}));
    new TCollatedItem(n, Format(u"Loaded: %s"_s, {strBoolean[package->GetLoaded()]}));
    new TCollatedItem(n, Format(u"Description: %s"_s, {package->GetDescription()}));
    new TCollatedItem(n, Format(u"SymbolFileName: %s"_s, {package->GetSymbolFileName()}));
    new TCollatedItem(n, Format(u"Producer : %s"_s, {strProducer[package->GetProducer()]}));
    new TCollatedItem(n, Format(u"Consumer : %s"_s, {strConsumer[package->GetConsumer()]}));
    // One list serves all four calls: each getter replaces its contents, and the names are in
    // items before the next call.
    TStringList sl;
    package->GetContainsList(&sl);
    AddStringList(n, sl, u"Contains"_s);
    package->GetRequiresList(&sl);
    AddStringList(n, sl, u"Requires"_s);
    package->GetImplicitList(&sl);
    AddStringList(n, sl, u"Implicit"_s);
    package->GetRequiredByList(&sl);
    AddStringList(n, sl, u"Required By"_s);
}

} // namespace

std::unique_ptr<QTreeWidget> BuildTreeWidget(TPeerOrder order)
{
    auto tree = std::make_unique<QTreeWidget>();
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    tree->setUniformRowHeights(true);

    const auto PS = interface_cast<IOTAPackageServices>(BorlandIDEServices);
    QList<QTreeWidgetItem *> packages;
    {
        auto progress = TForm::Create<TfrmQVRVorizevUzuvidProgress>(Application->MainForm());
        progress->ShowProgress(PS->GetPackageCount());
        const int iCount = PS->GetPackageCount();
        // Reserved so that append cannot throw on a new item, which the catch below would then
        // miss.
        packages.reserve(iCount);
        try {
            for (int iPackage = 0; iPackage < iCount; ++iPackage) {
                auto *p = new TCollatedItem(PS->GetPackageName(iPackage));
                packages.append(p);
                // Keeps the host's index with the item, since sorting can move it to another row.
                p->setData(0, Qt::UserRole, iPackage);
                if (PS->GetComponentCount(iPackage) > 0) {
                    auto *components = new TCollatedItem(p, u"Components"_s);
                    const int iComponents = PS->GetComponentCount(iPackage);
                    for (int i = 0; i < iComponents; ++i)
                        new TCollatedItem(components, PS->GetComponentName(iPackage, i));
                }
                AddPackageInfo(p, PS->GetPackage(iPackage));
                progress->UpdateProgress(iPackage + 1);
            }
        } catch (...) {
            // The tree owns nothing before addTopLevelItems, so a throwing host call would leak
            // the branches. Deleting a package item deletes its children too.
            qDeleteAll(packages);
            throw;
        }
        progress->HideProgress();
    }
    tree->addTopLevelItems(packages);
    if (order == TPeerOrder::Sorted) tree->sortItems(0, Qt::AscendingOrder);
    return tree;
}

QTreeWidgetItem *FindNextItem(QTreeWidget &tree, const QString &pattern)
{
    QRegularExpression re(pattern);
    if (!re.isValid())
        throw ERegularExpressionError(
            Format(u"Error in regular expression \"%s\": %s"_s, {pattern, re.errorString()}));
    re.optimize();
    QTreeWidgetItem *start = tree.currentItem() ? tree.currentItem() : tree.topLevelItem(0);
    if (!start) return nullptr;
    QTreeWidgetItemIterator it(start);
    // The increment comes first, so the starting item is not tested, and the search does not wrap.
    // With items A, AB and B, no current item and the pattern A, the first call returns AB and the
    // second nullptr.
    for (++it; *it; ++it) {
        if (re.match((*it)->text(0)).hasMatch()) {
            tree.setCurrentItem(*it);
            tree.scrollToItem(*it);
            return *it;
        }
    }
    return nullptr;
}

QStringList PreOrderTexts(QTreeWidget &tree)
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        texts.append((*it)->text(0));
    return texts;
}

/*
 * Gives tests an application whose message boxes go to a hook, and builds, prints and walks trees.
 * BuildTree reads the indented text that DumpTree writes, so a test can set up and compare whole
 * trees as strings.
 */
#include "VclTestSupport.hpp"

#include <QStringList>

#include <vector>

void ApplicationTest::SetUp()
{
    FApplication = TApplication::Create();
    FApplication->SetTitle(QStringLiteral("Test Application"));
    // The hook reads Answer when a box is shown, so a test may change it between boxes.
    FApplication->SetMessageBoxHook([this](const TMessageBoxRequest &request) {
        Boxes.append(request);
        return Answer;
    });
}

void ApplicationTest::TearDown()
{
    FApplication.reset();
}

namespace {

void DumpInto(const TTreeNode *node, QString &out)
{
    out += QString(2 * node->Level(), u' ');
    out += node->Text();
    if (node->Data()) out += QStringLiteral(" *%1").arg(*node->Data());
    out += u'\n';
    for (const TTreeNode *child = node->getFirstChild(); child; child = child->getNextSibling())
        DumpInto(child, out);
}

} // namespace

QString DumpTree(const TTreeNodes *items)
{
    QString out;
    for (const TTreeNode *node = items->GetFirstNode(); node; node = node->getNextSibling())
        DumpInto(node, out);
    return out;
}

void BuildTree(TTreeNodes *items, const QString &text)
{
    TTreeNodes::TUpdateLock lock(items);
    std::vector<TTreeNode *> parents;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        qsizetype indent = 0;
        while (indent < line.size() && line[indent] == u' ')
            ++indent;
        const std::size_t level = std::size_t(indent / 2);
        // Cutting the stack to this line's level leaves the parent last: after levels 0, 1, 2, a
        // line at level 1 keeps one entry. Levels may deepen by one per line, as resize pads a
        // larger step with null.
        parents.resize(level);
        QString name = line.mid(indent);
        TTreeNode *parent = parents.empty() ? nullptr : parents.back();
        TTreeNode *node;
        // The last " *" starts the number, so an earlier one stays in the text.
        const qsizetype star = name.lastIndexOf(u" *");
        if (star >= 0) {
            node = items->AddChildObject(parent, QStringView(name).left(star),
                                         name.mid(star + 2).toInt());
        } else {
            node = items->AddChild(parent, name);
        }
        parents.push_back(node);
    }
}

QStringList PreOrder(const TTreeNodes *items)
{
    QStringList texts;
    for (const TTreeNode *n = items->GetFirstNode(); n; n = n->GetNext())
        texts.append(n->Text().toString());
    return texts;
}

/*
 * Writes trees as indented text, builds them from the same format and finds nodes by their texts.
 * Writing goes depth first, and reading keeps the chain of ancestors of the current line, so the
 * indentation alone decides where a node goes.
 */
#include "TreeDump.hpp"

#include <vector>

namespace {

// Writes the node and everything under it but not its siblings, which lets DumpBranch use it for a
// single branch.
void DumpInto(const TTreeNode *node, int level, QString &out)
{
    out += QString(2 * level, u' ');
    out += node->Text();
    // Tests whether a value is there, not what it is, so index 0 is written as " *0".
    if (node->Data()) out += QStringLiteral(" *%1").arg(*node->Data());
    out += u'\n';
    for (const TTreeNode *child = node->getFirstChild(); child; child = child->getNextSibling())
        DumpInto(child, level + 1, out);
}

} // namespace

QString DumpTree(const TTreeNodes *items)
{
    QString out;
    for (const TTreeNode *node = items->GetFirstNode(); node; node = node->getNextSibling())
        DumpInto(node, 0, out);
    return out;
}

QString DumpTree(TTreeView *tree)
{
    return DumpTree(tree->Items());
}

QString DumpBranch(const TTreeNode *node)
{
    QString out;
    DumpInto(node, 0, out);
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
        // Cuts the chain back to the ancestors of this line: after "alpha", "Properties" and
        // "Name", a line with two blanks has level 1 and keeps only "alpha". A line may be at most
        // one level deeper than the one before it, or null parents would fill the gap.
        parents.resize(level);
        QString name = line.mid(indent);
        TTreeNode *parent = parents.empty() ? nullptr : parents.back();
        TTreeNode *node;
        // The last " *" counts, so "a *b *3" becomes the text "a *b" with index 3. A text that
        // itself holds " *" needs an index after it.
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

TTreeNode *FindNode(TTreeView *tree, const QString &path)
{
    TTreeNode *level = tree->Items()->GetFirstNode();
    TTreeNode *found = nullptr;
    // The first sibling with the text wins at each level. A node whose own text holds a slash
    // cannot be reached this way.
    for (const QString &part : path.split(u'/')) {
        found = nullptr;
        for (TTreeNode *n = level; n; n = n->getNextSibling())
            if (n->Text() == part) {
                found = n;
                break;
            }
        if (!found) return nullptr;
        level = found->getFirstChild();
    }
    return found;
}

TTreeNode *FindChild(const TTreeNode *node, const QString &text)
{
    for (TTreeNode *n = node ? node->getFirstChild() : nullptr; n; n = n->getNextSibling())
        if (n->Text() == text) return n;
    return nullptr;
}

QStringList ChildTexts(const TTreeNode *node)
{
    QStringList texts;
    for (const TTreeNode *n = node ? node->getFirstChild() : nullptr; n; n = n->getNextSibling())
        texts.append(n->Text().toString());
    return texts;
}

/*
 * Walks the tree of accessible objects of a window for tests: to print it as text, to find one
 * object in it, or to list what is wrong with it. ForEachAccessible does the walking, and the
 * other functions pass it a visitor that gathers their result. Those that take a widget first ask
 * QAccessible for its interface; when there is none, the walk visits nothing and the result is
 * empty or null. The walk goes eight levels deep unless told otherwise, and deeper objects are
 * neither found nor checked.
 */
#include "AccessibleDump.hpp"

#include <rtl/SysUtils.hpp>

#include <QAbstractItemView>
#include <QHeaderView>
#include <QMetaEnum>
#include <QTreeView>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

QString AccessibleRoleName(QAccessible::Role role)
{
    // Qt's own enum description supplies the name; a role without a key there is shown as its
    // number.
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    const char *name = roles.valueToKey(role);
    return name ? QString::fromLatin1(name) : QString::number(int(role));
}

void ForEachAccessible(QAccessibleInterface *iface,
                       const std::function<void(QAccessibleInterface *, int depth)> &visit,
                       int maxDepth)
{
    struct TPending {
        QAccessibleInterface *Iface;
        int Depth;
    };
    // A list of pending objects takes the place of recursion. The last one added is taken first,
    // so the walk finishes everything below one child before it turns to the next.
    std::vector<TPending> pending{{iface, 0}};
    while (!pending.empty()) {
        const TPending p = pending.back();
        pending.pop_back();
        if (!p.Iface) continue;
        visit(p.Iface, p.Depth);
        if (p.Depth >= maxDepth) continue;
        // Children are added from last to first so that they are visited in their own order: with
        // A, B and C, C goes in first and A comes out first.
        for (int i = p.Iface->childCount() - 1; i >= 0; --i)
            pending.push_back({p.Iface->child(i), p.Depth + 1});
    }
}

QString DumpAccessible(QAccessibleInterface *iface, int maxDepth)
{
    QString out;
    ForEachAccessible(
        iface,
        [&](QAccessibleInterface *i, int depth) {
            out += QString(2 * depth, u' ');
            out +=
                Format(u"%s \"%s\""_s, {AccessibleRoleName(i->role()), i->text(QAccessible::Name)});
            const QAccessible::State s = i->state();
            if (s.disabled) out += u" [disabled]"_s;
            if (s.invisible) out += u" [invisible]"_s;
            if (s.focused) out += u" [focused]"_s;
            const QString description = i->text(QAccessible::Description);
            if (!description.isEmpty()) out += u" -- "_s + description;
            out += u'\n';
        },
        maxDepth);
    return out;
}

QString DumpAccessible(QWidget *widget, int maxDepth)
{
    return DumpAccessible(QAccessible::queryAccessibleInterface(widget), maxDepth);
}

QAccessibleInterface *FindAccessible(QWidget *root, QAccessible::Role role, const QString &name)
{
    QAccessibleInterface *found = nullptr;
    // The visitor cannot stop the walk, so the test for found keeps the first match and ignores
    // later ones. First means in visiting order, a parent before its children.
    ForEachAccessible(QAccessible::queryAccessibleInterface(root),
                      [&](QAccessibleInterface *i, int) {
                          if (!found && i->role() == role && i->text(QAccessible::Name) == name)
                              found = i;
                      });
    return found;
}

QString AccessibilityProblems(QWidget *window)
{
    // Only these roles are required to have a name; labels, groupings and other passive objects
    // may go without.
    static const QAccessible::Role worked[] = {
        QAccessible::Button,       QAccessible::CheckBox, QAccessible::RadioButton,
        QAccessible::EditableText, QAccessible::ComboBox, QAccessible::List,
        QAccessible::Tree,         QAccessible::Table,    QAccessible::ProgressBar,
        QAccessible::Graphic,      QAccessible::PageTab,  QAccessible::Slider,
        QAccessible::SpinBox,      QAccessible::Dialog,   QAccessible::Window};
    QStringList problems;
    ForEachAccessible(
        QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface *i, int) {
            const QString name = i->text(QAccessible::Name);
            // Not every accessible object has a QObject behind it. Without one the object name is
            // empty, and the object cannot count as named by hand.
            QObject *object = i->object();
            const QString objectName = object ? object->objectName() : QString();
            // Named by hand after its object, not by what it shows.
            const auto *widget = qobject_cast<QWidget *>(object);
            const bool namedByHand =
                widget && !objectName.isEmpty() && widget->accessibleName() == objectName;
            const QString what =
                Format(u"%s \"%s\" (%s)"_s, {AccessibleRoleName(i->role()), name, objectName});
            // Invisible controls are left out, as a user does not meet them. A name made of blanks
            // counts as none.
            if (std::find(std::begin(worked), std::end(worked), i->role()) != std::end(worked) &&
                !i->state().invisible) {
                if (name.trimmed().isEmpty())
                    problems.append(u"no name: "_s + what);
                else if (namedByHand)
                    problems.append(u"named by its object name: "_s + what);
            }
            // The header check applies whatever the visibility. It needs the parent to be a
            // QTreeView; column headers of other views pass.
            if (i->role() == QAccessible::ColumnHeader) {
                QAccessibleInterface *view = i->parent();
                auto *tree = view ? qobject_cast<QTreeView *>(view->object()) : nullptr;
                if (tree && tree->isHeaderHidden())
                    problems.append(u"a hidden header is exposed: "_s + what);
            }
        });
    return problems.join(u'\n');
}

/*
 * Keeps child widgets in step with the edges of their parent as it changes size. SetAnchors stores
 * a rule with the control's present geometry in a tracker, a hidden helper object among the
 * parent's children. The tracker watches the parent's resize events, and UpdateAnchoredControls
 * starts the same layout pass on request. A pass computes positions from the recorded geometry and
 * parent size, so a rule must be taken while the two still belong together. ApplyDesignedAnchors
 * does this for a whole widget tree, from anchor lists held as text in a property.
 */
#include <vcl/Controls.hpp>

#include "Anchors.hpp"

#include <rtl/SysUtils.hpp>

#include <QEvent>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Designed and ParentSize form a pair: a pass measures growth from that base and not from the
// previous pass, so the halves lost in integer division do not add up over many resizes.
struct TAnchorRule {
    QPointer<QWidget> Control;
    TAnchors Anchors;
    QRect Designed;       // the control's geometry when the rule was taken
    QSize ParentSize;     // the parent's size then
    QRect LastSet;        // what the rule last gave the control
    QSize LastParentSize; // the parent's size then
};

// Lives as a child of the parent whose anchored controls it lays out.
class TAnchorTracker final : public QObject {
public:
    explicit TAnchorTracker(QWidget *parent) : QObject(parent), FParent(parent)
    {
        parent->installEventFilter(this);
    }

    // The tracker is found by walking the parent's children, so no separate table has to be kept
    // in step with widget lifetimes. The class has no Q_OBJECT macro, hence dynamic_cast. With
    // create false the result may be null.
    static TAnchorTracker *Of(QWidget *parent, bool create)
    {
        for (QObject *child : parent->children())
            if (auto *tracker = dynamic_cast<TAnchorTracker *>(child)) return tracker;
        return create ? new TAnchorTracker(parent) : nullptr;
    }

    void Set(QWidget *control, TAnchors anchors)
    {
        auto it = Find(control);
        // Setting anchors again starts afresh: the control's present geometry becomes its designed
        // place, and an older rule for it is overwritten, not joined by a second one.
        const TAnchorRule rule{
            control,        anchors, control->geometry(), FParent->size(), control->geometry(),
            FParent->size()};
        if (it != FRules.end())
            *it = rule;
        else
            FRules.push_back(rule);
    }

    // The pointer leads into FRules, so use it before the next Set or Apply can move or erase
    // elements.
    const TAnchorRule *Get(const QWidget *control) const
    {
        auto it = std::find_if(FRules.begin(), FRules.end(),
                               [&](const TAnchorRule &r) { return r.Control == control; });
        return it == FRules.end() ? nullptr : &*it;
    }

    void Apply()
    {
        const QSize now = FParent->size();
        // A QPointer turns null when its widget is destroyed. Such rules must go first, because
        // the loop below dereferences Control.
        std::erase_if(FRules, [](const TAnchorRule &r) { return r.Control.isNull(); });
        for (TAnchorRule &rule : FRules) {
            QWidget *control = rule.Control;
            // Moved or sized by code since: that is its designed place now.
            if (control->geometry() != rule.LastSet) {
                rule.Designed = control->geometry();
                // The new place was chosen against the parent size of the last pass, so growth is
                // counted from there. With the old ParentSize, growth already dealt with would be
                // added again.
                rule.ParentSize = rule.LastParentSize;
            }
            const QRect &d = rule.Designed;
            // Example: the parent grows from 400 to 500 wide, so dx is 100. A control at x 10, 80
            // wide, stays put with akLeft, moves to 110 with akRight, becomes 180 wide with both,
            // and moves to 60 with neither.
            const int dx = now.width() - rule.ParentSize.width();
            const int dy = now.height() - rule.ParentSize.height();
            auto span = [](bool near, bool far, int pos, int extent, int delta, int *newPos,
                           int *newExtent) {
                *newPos = pos;
                *newExtent = extent;
                if (near && far)
                    *newExtent = std::max(0, extent + delta);
                else if (far)
                    *newPos = pos + delta;
                else if (!near)
                    *newPos = pos + delta / 2; // neither edge: keeps its relative place
            };
            int x, w, y, h;
            span(rule.Anchors.Contains(akLeft), rule.Anchors.Contains(akRight), d.x(), d.width(),
                 dx, &x, &w);
            span(rule.Anchors.Contains(akTop), rule.Anchors.Contains(akBottom), d.y(), d.height(),
                 dy, &y, &h);
            const QRect g(x, y, w, h);
            rule.LastSet = g;
            rule.LastParentSize = now;
            if (control->geometry() != g) control->setGeometry(g);
            // Qt holds back the resize event of a hidden widget until it is shown, so controls
            // nested in this one are laid out directly instead of waiting for their own tracker's
            // event.
            UpdateAnchoredControls(control);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == FParent && event->type() == QEvent::Resize) Apply();
        // False lets the parent handle the resize itself as well.
        return false;
    }

private:
    std::vector<TAnchorRule>::iterator Find(const QWidget *control)
    {
        return std::find_if(FRules.begin(), FRules.end(),
                            [&](const TAnchorRule &r) { return r.Control == control; });
    }

    QWidget *FParent; // not owned: this tracker's QObject parent
    std::vector<TAnchorRule> FRules;
};

// Read in both directions, by AnchorsFromString and AnchorsToString; the row order is the order of
// names in the written text.
const struct {
    TAnchorKind Kind;
    const char16_t *Name;
} AnchorNames[] = {
    {akLeft, u"akLeft"}, {akTop, u"akTop"}, {akRight, u"akRight"}, {akBottom, u"akBottom"}};

QString ControlName(const QWidget *control)
{
    return control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                           : control->objectName();
}

} // namespace

void UpdateAnchoredControls(QWidget *parent)
{
    if (TAnchorTracker *tracker = TAnchorTracker::Of(parent, false)) tracker->Apply();
}

void SetAnchors(QWidget *control, TAnchors anchors)
{
    if (!control) throw EArgumentException(u"SetAnchors: no control was given"_s);
    QWidget *parent = control->parentWidget();
    // A window may have a parent widget too, but its position is on the screen, not inside that
    // parent, so there are no edges to anchor to.
    if (!parent || control->isWindow())
        throw EInvalidOperation(
            Format(u"SetAnchors: the control \"%s\" has no parent to anchor to"_s,
                   {ControlName(control)}));
    TAnchorTracker::Of(parent, true)->Set(control, anchors);
}

TAnchors Anchors(const QWidget *control)
{
    if (control && control->parentWidget())
        if (const TAnchorTracker *tracker = TAnchorTracker::Of(control->parentWidget(), false))
            if (const TAnchorRule *rule = tracker->Get(control)) return rule->Anchors;
    // Left and top is what a control without a rule does anyway: it stays where it is. A null or
    // parentless control gets the same answer.
    return {akLeft, akTop};
}

// Brackets are optional and spaces around names are ignored: "[akLeft, akRight]" gives both
// anchors, and "[]" gives the empty set. Names are case-sensitive. An empty item, as in "akLeft,",
// matches no name and throws.
TAnchors AnchorsFromString(const QString &text)
{
    QStringView rest = QStringView(text).trimmed();
    if (rest.startsWith(u'[') && rest.endsWith(u']')) rest = rest.mid(1, rest.size() - 2);
    TAnchors anchors;
    if (rest.trimmed().isEmpty()) return anchors;
    for (QStringView part : rest.split(u',')) {
        part = part.trimmed();
        auto it = std::find_if(std::begin(AnchorNames), std::end(AnchorNames),
                               [&](const auto &n) { return part == QStringView(n.Name); });
        if (it == std::end(AnchorNames))
            throw EConvertError(Format(u"\"%s\" is not an anchor (akLeft, akTop, akRight or "
                                       u"akBottom) in the anchors \"%s\""_s,
                                       {part.toString(), text}));
        anchors.Include(it->Kind);
    }
    return anchors;
}

QString AnchorsToString(TAnchors anchors)
{
    QStringList names;
    for (const auto &n : AnchorNames)
        if (anchors.Contains(n.Kind)) names.append(QString::fromUtf16(n.Name));
    return names.join(u',');
}

// Covers descendants at any depth. A bad text stops the walk with an exception, and controls
// visited before it keep the rules they were given.
void ApplyDesignedAnchors(QWidget *root)
{
    if (!root) throw EArgumentException(u"ApplyDesignedAnchors: no widget was given"_s);
    for (QWidget *control : root->findChildren<QWidget *>()) {
        const QVariant value = control->property(AnchorsPropertyName);
        // A control without the property gets no rule, so resizing its parent leaves it alone.
        if (!value.isValid()) continue;
        TAnchors anchors;
        try {
            anchors = AnchorsFromString(value.toString());
        } catch (const EConvertError &e) {
            throw EConvertError(Format(u"The control \"%s\" has bad anchors: %s"_s,
                                       {ControlName(control), e.Message()}));
        }
        SetAnchors(control, anchors);
    }
}

/*
 * Shows what the IDE knows about one package, as a text report and as a clickable dependency
 * graph. ShowPackage is the way in: it takes fresh snapshots of packages, unit ownership and
 * start-up costs, keeps them in members and has the report and the graph built from them. A change
 * of depth redraws the graph from the kept snapshot. Keys and clicks on the graph pass through one
 * event filter and end in a selection, a callback or another ShowPackage. Each redraw clears the
 * scene, so pointers into it must be renewed.
 */
#include "QVRVorizevUzuvidInsightForm.h"

#include "QVRVorizevUzuvidForm.h"

#include <graph/GraphColours.hpp>
#include <host/ToolsAPI.hpp>
#include <rtl/Registry.hpp>
#include <rtl/SysUtils.hpp>
#include <vcl/Controls.hpp>
#include <vcl/Graphics.hpp>

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsPathItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QWheelEvent>

#include <cmath>

namespace {

const QString strInsight = QStringLiteral("Insight");

// More than this many packages make a graph nobody reads, and a slow layout.
constexpr int iMaxDrawnNodes = 400;
constexpr int iNodeRole = 0; // QGraphicsItem data key: the node index
// Below this view scale DrawGraph gives up showing the whole graph and centres on the focused node
// instead.
constexpr double dMinReadableScale = 0.7;

QString ComponentsText(int iCount)
{
    return iCount == 1 ? QStringLiteral("1 component")
                       : Format(QStringLiteral("%d components"), {iCount});
}

// A section of the report; bCounted: its title gives how many lines it has (a list of
// findings, not the facts of one package).
QTreeWidgetItem *AddSection(QTreeWidget *Tree, const QString &strTitle, const QStringList &slLines,
                            const QString &strWhenEmpty, bool bCounted = true)
{
    auto *section = new QTreeWidgetItem(
        Tree,
        QStringList{bCounted ? Format(QStringLiteral("%s (%d)"), {strTitle, int(slLines.size())})
                             : strTitle});
    QFont bold = section->font(0);
    bold.setBold(true);
    section->setFont(0, bold);
    section->setToolTip(0, section->text(0));
    // An empty list is replaced by the one line strWhenEmpty, while the title still counts 0. The
    // conditional yields a temporary list, which the range-for keeps alive through the loop.
    for (const QString &strLine : slLines.isEmpty() ? QStringList{strWhenEmpty} : slLines) {
        auto *item = new QTreeWidgetItem(section, QStringList{strLine});
        item->setToolTip(0, strLine); // a long chain is cut at the column's edge
    }
    section->setExpanded(true);
    return section;
}

// A node of the graph as the window words it: "loaded", "not loaded", "not known to the IDE".
QString KindText(TGraphNodeKind Kind)
{
    return Kind == TGraphNodeKind::Loaded      ? QStringLiteral("loaded")
           : Kind == TGraphNodeKind::NotLoaded ? QStringLiteral("not loaded")
                                               : QStringLiteral("not known to the IDE");
}

// Picks unit and precision by size: 1500 gives "1.50 s", 12.34 gives "12.3 ms" and 0.256 gives
// "0.26 ms".
QString MsText(double dMs)
{
    // Under a millisecond, a tenth would round most phases to nothing.
    return dMs >= 1000 ? QString::number(dMs / 1000, 'f', 2) + QStringLiteral(" s")
                       : QString::number(dMs, 'f', dMs < 1 ? 2 : 1) + QStringLiteral(" ms");
}

// Lists the packages that contain the unit, leaving out iExcept, the one the report is about. With
// -1 none is left out: a unit U in packages A and B gives "U: A, B".
QString OwnersText(const TUnitOwnership::TSharedUnit &Unit, const TPackageInsight &Insight,
                   int iExcept)
{
    QStringList slOwners;
    for (const int iPackage : Unit.Packages)
        if (iPackage != iExcept) slOwners.append(Insight.Package(iPackage).strName);
    return Format(QStringLiteral("%s: %s"), {Unit.strUnit, slOwners.join(QStringLiteral(", "))});
}

} // namespace

TfrmQVRVorizevUzuvidInsight::TfrmQVRVorizevUzuvidInsight(QWidget *Owner) : TForm(Owner)
{
    setupUi(this);
    SetBorderIcons({biSystemMenu, biMaximize});
    SetPosition(poDesigned);
    SetColor(clBtnFace);
    QFont heading = lblPackage->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    lblPackage->setFont(heading);
    splInsight->setStretchFactor(0, 2);
    splInsight->setStretchFactor(1, 3);
    // A long chain gets a scroll bar instead of being cut at the edge.
    tvReport->header()->setStretchLastSection(false);
    tvReport->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tvReport->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    gvGraph->setFocusPolicy(Qt::StrongFocus);
    // Key presses go to the view itself, mouse and wheel events to its viewport, so the filter has
    // to be installed on both.
    gvGraph->installEventFilter(this);

    FScene = new QGraphicsScene(this);
    gvGraph->setScene(FScene);
    gvGraph->viewport()->installEventFilter(this);

    // Runs each action inside Guarded, so that an exception does not travel through Qt's signal
    // dispatch, which does not support it. With the form as context object, the connection ends
    // when the form is destroyed.
    const auto on = [this](auto *Sender, auto Signal, std::function<void()> Action) {
        connect(Sender, Signal, this, [Action] { Guarded(Action); });
    };
    on(btnZoomIn, &QPushButton::clicked, [this] { ZoomGraph(1.25); });
    on(btnZoomOut, &QPushButton::clicked, [this] { ZoomGraph(0.8); });
    on(btnFit, &QPushButton::clicked, [this] { FitGraph(); });
    on(btnClose, &QPushButton::clicked, [this] { Close(); });
    on(btnExport, &QPushButton::clicked, [this] {
        const QString strFileName = QFileDialog::getSaveFileName(
            this, QStringLiteral("Export Graph"), QString(),
            QStringLiteral("DOT (*.dot *.gv);;SVG (*.svg);;PNG (*.png)"));
        if (!strFileName.isEmpty()) ExportGraph(strFileName);
    });
    // A new depth redraws the graph alone; the report does not depend on it. Before the first
    // ShowPackage, DrawGraph finds no insight and returns.
    connect(spnDepth, &QSpinBox::valueChanged, this, [this] { Guarded([this] { DrawGraph(); }); });
    const auto addShortcut = [this](const QKeySequence &Keys, std::function<void()> Action) {
        auto *shortcut = new QShortcut(Keys, this);
        connect(shortcut, &QShortcut::activated, this, [Action] { Guarded(Action); });
    };
    addShortcut(QKeySequence::ZoomIn, [this] { ZoomGraph(1.25); });
    // On many keyboard layouts plus is Shift with the equals key, so Ctrl with the unshifted key
    // zooms in too.
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { ZoomGraph(1.25); });
    addShortcut(QKeySequence::ZoomOut, [this] { ZoomGraph(0.8); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { FitGraph(); });
    addShortcut(QKeySequence(Qt::Key_Escape), [this] { Close(); });

    OnCreate = [this](TObject *Sender) { FormCreate(Sender); };
    OnDestroy = [this](TObject *Sender) { FormDestroy(Sender); };
}

void TfrmQVRVorizevUzuvidInsight::FormCreate(TObject *)
{
    LoadSettings();
}

void TfrmQVRVorizevUzuvidInsight::FormDestroy(TObject *)
{
    SaveSettings();
}

void TfrmQVRVorizevUzuvidInsight::LoadSettings()
{
    // Beside the viewer when first opened.
    const QWidget *owner = parentWidget();
    const int iDefaultLeft = owner ? owner->frameGeometry().left() + 40 : 140;
    const int iDefaultTop = owner ? owner->frameGeometry().top() + 40 : 140;
    TRegIniFile iniFile(strRegistryKey);
    SetTop(iniFile.ReadInteger(strInsight, QStringLiteral("Top"), iDefaultTop));
    SetLeft(iniFile.ReadInteger(strInsight, QStringLiteral("Left"), iDefaultLeft));
    SetHeight(iniFile.ReadInteger(strInsight, QStringLiteral("Height"), Height()));
    SetWidth(iniFile.ReadInteger(strInsight, QStringLiteral("Width"), Width()));

    // A window that no screen shows cannot be reached: back to the default place.
    const QRect window(Left(), Top(), Width(), Height());
    // Any overlap with the available area of one screen is enough. If there is none, only the
    // position is reset and the stored size stays.
    bool bVisible = false;
    for (const QScreen *screen : QGuiApplication::screens())
        bVisible = bVisible || screen->availableGeometry().intersects(window);
    if (!bVisible) {
        SetLeft(iDefaultLeft);
        SetTop(iDefaultTop);
    }
}

void TfrmQVRVorizevUzuvidInsight::SaveSettings()
{
    SaveFormGeometry(*this, strInsight);
}

// Everything is read into locals first and moved into the members only when all reads have
// succeeded, so a read that raises leaves the window on its previous package with matching data.
// FillReport and DrawGraph work from the members and therefore come after them.
void TfrmQVRVorizevUzuvidInsight::ShowPackage(int iPackage)
{
    const auto PS = interface_cast<IOTAPackageServices>(BorlandIDEServices);
    TPackageInsight insight = TPackageInsight::Read(PS);
    insight.Package(iPackage); // an index the IDE does not know fails before anything changes
    TUnitOwnership units = TUnitOwnership::Read(PS);
    TPackageState state = TPackageState::Read(BorlandIDEServices, iPackage);
    std::optional<TStartupCosts> costs = TStartupCosts::Read(PS);
    FInsight.emplace(std::move(insight));
    FUnits.emplace(std::move(units));
    FCosts = std::move(costs);
    FPackage = iPackage;
    FState = std::move(state);
    FillReport();
    DrawGraph();
    if (!isVisible()) Show();
    raise();
    activateWindow();
}

void TfrmQVRVorizevUzuvidInsight::Refresh()
{
    if (FPackage >= 0) ShowPackage(FPackage);
}

// Rebuilds the whole tree from the members. FInsight and FUnits are dereferenced unchecked, so
// ShowPackage must have filled them; FCosts may be empty, and then the two start-up sections are
// left out. Sections on this package come first, then those on the whole IDE.
void TfrmQVRVorizevUzuvidInsight::FillReport()
{
    const TPackageInsight &insight = *FInsight;
    lblPackage->setText(insight.StateText(FPackage, FState));
    lblPackage->setToolTip(lblPackage->text());

    tvReport->clear();
    QStringList slLines;
    for (const TMissingRequirement &missing : insight.WhyNotLoaded(FPackage))
        slLines.append(missing.Text());
    for (const QStringList &cycle : insight.Cycles(FPackage))
        slLines.append(Format(QStringLiteral("%s: a requirement cycle"),
                              {cycle.join(QStringLiteral(" -> "))}));
    AddSection(tvReport, QStringLiteral("Requirements not loaded"), slLines,
               QStringLiteral("Every requirement is loaded."));

    slLines.clear();
    for (const int iDependent : insight.UnloadTakesAlong(FPackage))
        slLines.append(Format(QStringLiteral("%s (%s)"),
                              {insight.Package(iDependent).strName,
                               ComponentsText(insight.Package(iDependent).iComponents)}));
    AddSection(tvReport, QStringLiteral("Unloading it takes along"), slLines,
               QStringLiteral("No loaded package requires it."));

    slLines.clear();
    for (const auto &unit : FUnits->SharedUnitsOf(FPackage))
        slLines.append(OwnersText(unit, insight, FPackage));
    AddSection(tvReport, QStringLiteral("Its units in other packages"), slLines,
               QStringLiteral("No other package contains its units."));

    if (FCosts) {
        const TStartupCost &cost = FCosts->Of(FPackage);
        if (cost.bMeasured) {
            // The names must keep the order of dPhaseMs, since both are read with the same index,
            // 0 to 3.
            static const char *const phases[] = {"Check", "Loader", "Initialization",
                                                 "Registration"};
            slLines = QStringList{
                Format(QStringLiteral("Reason: %s%s"),
                       {cost.strReason,
                        cost.bAtStart ? QString() : QStringLiteral(" (after start-up)")}),
                Format(QStringLiteral("Exclusive: %s"), {MsText(cost.dExclusiveMs)}),
                Format(QStringLiteral("Inclusive: %s"), {MsText(cost.dInclusiveMs)})};
            for (int iPhase = 0; iPhase < 4; ++iPhase)
                slLines.append(
                    Format(QStringLiteral("%s: %s"),
                           {QString::fromLatin1(phases[iPhase]), MsText(cost.dPhaseMs[iPhase])}));
        } else {
            slLines = QStringList{
                insight.Package(FPackage).bLoaded
                    ? QStringLiteral(
                          "Not measured: it was not loaded by the IDE's package loading.")
                    : QStringLiteral("Not measured: it is not loaded.")};
        }
        AddSection(tvReport, QStringLiteral("Start-up cost"), slLines, QString(), false);
    }

    slLines.clear();
    for (const TMissingRequirement &missing : insight.PackagesWithMissingRequirement())
        slLines.append(missing.Text());
    AddSection(tvReport, QStringLiteral("Packages with a missing requirement"), slLines,
               QStringLiteral("Every package's requirements are known to the IDE."))
        ->setExpanded(false);

    slLines.clear();
    // -1 matches no package, so all owners are named here, unlike in the section on the package's
    // own units.
    for (const auto &unit : FUnits->UnitsOwnedTwice())
        slLines.append(OwnersText(unit, insight, -1));
    AddSection(tvReport, QStringLiteral("Units in more than one package"), slLines,
               QStringLiteral("No unit is in more than one package."))
        ->setExpanded(false);

    if (!FCosts) return;
    slLines.clear();
    for (const int iSlow : FCosts->Slowest(iSlowestShown)) {
        const TStartupCost &cost = FCosts->Of(iSlow);
        slLines.append(Format(QStringLiteral("%d. %s: %s (inclusive %s)"),
                              {int(slLines.size()) + 1, insight.Package(iSlow).strName,
                               MsText(cost.dExclusiveMs), MsText(cost.dInclusiveMs)}));
    }
    AddSection(tvReport, QStringLiteral("Slowest to start"), slLines,
               QStringLiteral("No package was loaded while the IDE started."))
        ->setToolTip(0, Format(QStringLiteral("The packages whose own start took longest while "
                                              "the IDE started; it was ready in %s"),
                               {MsText(FCosts->ReadyMs())}));
}

// Works in an order that matters: clear, lay out, edges, nodes, selection mark, fit. The mark
// pointer and the selected node are reset along with the scene, because clear deletes its items
// and both would otherwise refer to the old graph.
void TfrmQVRVorizevUzuvidInsight::DrawGraph()
{
    if (!FInsight) return;
    FScene->clear();
    FSelectionMark = nullptr;
    FSelectedNode = -1;
    gvGraph->setAccessibleDescription(QString());
    FLayout = {};
    FGraph = FInsight->Neighbourhood(FPackage, spnDepth->value());
    const TGraphColours colours = GraphColours(gvGraph->palette());
    const QColor highlight = colours.Focus;
    // From 401 nodes on, only a note is shown. FSelectionMark then stays null, which makes
    // SelectNode and GraphKey do nothing, while FGraph stays filled, so a DOT or SVG export is
    // still made from the graph itself.
    if (int(FGraph.Nodes.size()) > iMaxDrawnNodes) {
        QGraphicsSimpleTextItem *note = FScene->addSimpleText(
            Format(QStringLiteral("The graph has %d packages, too many to draw: lower the depth."),
                   {int(FGraph.Nodes.size())}),
            gvGraph->font());
        note->setBrush(colours.Note);
        FScene->setSceneRect(note->boundingRect());
        gvGraph->setAccessibleDescription(note->text());
        return;
    }

    const QFontMetricsF metrics(gvGraph->font());
    // Boxes are measured with the font the labels use below, or the names might not fit. A name 80
    // units wide gets a box of 98, with 9 to spare on each side.
    FLayout = LayOutGraph(FGraph, [&](const TGraphNode &Node) {
        return QSizeF(metrics.horizontalAdvance(Node.Name) + 18, metrics.height() + 12);
    });

    // Edges go in first, so that the node boxes, added later at the same z-value, lie over them.
    // An edge is dashed when the package it leads to is of kind Unknown.
    for (const auto &edge : FLayout.Edges) {
        const TGraphEdge &e = FGraph.Edges[std::size_t(edge.Edge)];
        const bool bUnknown = FGraph.Nodes[std::size_t(e.To)].Kind == TGraphNodeKind::Unknown;
        const QColor colour = bUnknown ? colours.Unknown : colours.Edge;
        QPen pen(colour, 1.2, bUnknown ? Qt::DashLine : Qt::SolidLine);
        FScene->addPath(edge.Path, pen);
        if (!edge.Arrow.isEmpty()) FScene->addPolygon(edge.Arrow, QPen(colour, 1), colour);
    }
    for (const auto &box : FLayout.Nodes) {
        const TGraphNode &node = FGraph.Nodes[std::size_t(box.Node)];
        const QColor colour = colours.Of(node.Kind);
        QPen pen(node.Focus ? colours.Focus : colour, node.Focus ? 2.5 : 1.2,
                 node.Kind == TGraphNodeKind::Unknown ? Qt::DashLine : Qt::SolidLine);
        QPainterPath outline;
        outline.addRoundedRect(box.Rect, 6, 6);
        QGraphicsPathItem *item =
            FScene->addPath(outline, pen, node.Focus ? colours.FocusFill : colours.Fill);
        // The outline carries the node index that NodeClicked looks for. The label is its child
        // and has no index, so a click on the text is resolved through the parent.
        item->setData(iNodeRole, box.Node);
        item->setToolTip(Format(QStringLiteral("%s: %s"), {node.Name, KindText(node.Kind)}));
        auto *label = new QGraphicsSimpleTextItem(node.Name, item);
        label->setFont(gvGraph->font());
        label->setBrush(colours.Label(node.Kind, node.Focus));
        const QRectF text = label->boundingRect();
        // The outline item stays at the scene's origin, so scene coordinates can serve as the
        // label's position within its parent.
        label->setPos(box.Rect.center() - QPointF(text.width() / 2, text.height() / 2));
    }
    FScene->setSceneRect(FLayout.Bounds.adjusted(-12, -12, 12, 12));
    // One mark serves the whole graph: SelectNode gives it a new path. It must exist before
    // SelectNode(0), which does nothing without it, and its z-value of 1 keeps it above the other
    // items.
    FSelectionMark = FScene->addPath(QPainterPath(), QPen(highlight, 2, Qt::DotLine));
    FSelectionMark->setZValue(1);
    SelectNode(0);
    // Fitted, unless that makes the names too small to read: then around the package itself.
    FitGraph();
    // The view is scaled equally in both directions, so m11 alone is the scale. A fit at 0.4, for
    // example, is replaced by 0.7.
    if (gvGraph->transform().m11() < dMinReadableScale) {
        gvGraph->resetTransform();
        gvGraph->scale(dMinReadableScale, dMinReadableScale);
        for (const auto &box : FLayout.Nodes)
            if (FGraph.Nodes[std::size_t(box.Node)].Focus) gvGraph->centerOn(box.Rect.center());
    }
}

void TfrmQVRVorizevUzuvidInsight::ZoomGraph(double dFactor)
{
    // The limits apply to the resulting scale, and a step that would pass them is refused whole:
    // at 18, a factor of 1.25 would give 22.5, so nothing happens.
    const double dScale = gvGraph->transform().m11() * dFactor;
    if (dScale < 0.02 || dScale > 20) return;
    gvGraph->scale(dFactor, dFactor);
}

void TfrmQVRVorizevUzuvidInsight::FitGraph()
{
    // Reset first, because the test below compares scene units with pixels, which match only at
    // scale 1. A graph that fits stays at that scale; a larger one is shrunk with its proportions
    // kept.
    gvGraph->resetTransform();
    const QRectF scene = FScene->sceneRect();
    const QRectF view = gvGraph->viewport()->rect();
    // A small graph is not blown up past its natural size.
    if (scene.width() > view.width() || scene.height() > view.height())
        gvGraph->fitInView(scene, Qt::KeepAspectRatio);
    gvGraph->centerOn(scene.center());
}

// Depends on the current scroll and zoom, so the answer holds only until the view moves. A node
// without a box, as in a graph too large to draw, gives (-1, -1).
QPoint TfrmQVRVorizevUzuvidInsight::NodePosition(int iNode) const
{
    for (const auto &box : FLayout.Nodes)
        if (box.Node == iNode) return gvGraph->mapFromScene(box.Rect.center());
    return {-1, -1};
}

QString TfrmQVRVorizevUzuvidInsight::NodeText(int iNode) const
{
    // A bad index raises std::out_of_range here. The edges come from FGraph alone, so a
    // requirement outside the chosen neighbourhood is not listed.
    const TGraphNode &node = FGraph.Nodes.at(std::size_t(iNode));
    QStringList slRequires, slRequiredBy;
    for (const TGraphEdge &edge : FGraph.Edges) {
        if (edge.From == iNode) slRequires.append(FGraph.Nodes[std::size_t(edge.To)].Name);
        if (edge.To == iNode) slRequiredBy.append(FGraph.Nodes[std::size_t(edge.From)].Name);
    }
    const auto list = [](const QStringList &sl) {
        return sl.isEmpty() ? QStringLiteral("none") : sl.join(QStringLiteral(", "));
    };
    return Format(QStringLiteral("%s, %s; requires %s; required by %s"),
                  {node.Name, KindText(node.Kind), list(slRequires), list(slRequiredBy)});
}

// Keyboard and mouse selection both end here: the mark moves, the box is scrolled into view and
// the index is stored. An index outside the graph, or a graph that was not drawn, leaves the
// selection as it is.
void TfrmQVRVorizevUzuvidInsight::SelectNode(int iNode)
{
    if (iNode < 0 || std::size_t(iNode) >= FGraph.Nodes.size() || !FSelectionMark) return;
    for (const auto &box : FLayout.Nodes) {
        if (box.Node != iNode) continue;
        QPainterPath mark;
        mark.addRoundedRect(box.Rect.adjusted(-4, -4, 4, 4), 8, 8);
        FSelectionMark->setPath(mark);
        gvGraph->ensureVisible(box.Rect, 20, 20);
    }
    FSelectedNode = iNode;
    // Read by a screen reader as the graph's description, which Qt announces as it changes.
    gvGraph->setAccessibleDescription(NodeText(iNode));
}

bool TfrmQVRVorizevUzuvidInsight::GraphKey(int iKey)
{
    const int iCount = int(FGraph.Nodes.size());
    if (iCount == 0 || !FSelectionMark) return false;
    switch (iKey) {
    case Qt::Key_Right:
    case Qt::Key_Down: SelectNode((FSelectedNode + 1) % iCount); return true;
    // Adding iCount first keeps the remainder from going negative: in a graph of 5 nodes, a step
    // back from 0 gives (0 + 5 - 1) % 5 = 4.
    case Qt::Key_Left:
    case Qt::Key_Up: SelectNode((FSelectedNode + iCount - 1) % iCount); return true;
    case Qt::Key_Home: SelectNode(0); return true;
    case Qt::Key_End: SelectNode(iCount - 1); return true;
    case Qt::Key_Space: ActOnNode(FSelectedNode, false); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: ActOnNode(FSelectedNode, true); return true;
    default: return false;
    }
}

void TfrmQVRVorizevUzuvidInsight::ActOnNode(int iNode, bool bShowInsight)
{
    if (iNode < 0 || std::size_t(iNode) >= FGraph.Nodes.size()) return;
    // Copied out before acting, because ShowPackage replaces FGraph while it runs.
    const int iPackage = FGraph.Nodes[std::size_t(iNode)].Package;
    if (iPackage < 0) return;
    if (bShowInsight)
        ShowPackage(iPackage);
    else if (OnSelectPackage)
        OnSelectPackage(iPackage);
}

bool TfrmQVRVorizevUzuvidInsight::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == gvGraph && Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        bool bTaken = false;
        // Keys on the number pad carry the keypad modifier, so it is let through; combinations
        // with Ctrl, Shift or Alt are not taken for the graph.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier)
            Guarded([&] { bTaken = GraphKey(key->key()); });
        if (bTaken) return true;
    }
    if (Watched != gvGraph->viewport()) return TForm::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(Event);
        const int iDelta = wheel->angleDelta().y();
        // The factor follows the turn: a usual notch of 120 gives 1.0015^120, about 1.2, and -120
        // undoes it. A purely sideways turn gives 0 and leaves the scale alone.
        if (iDelta != 0) Guarded([&] { ZoomGraph(std::pow(1.0015, iDelta)); });
        return true;
    }
    case QEvent::MouseButtonPress:
        FPressedAt = static_cast<QMouseEvent *>(Event)->position().toPoint();
        break;
    case QEvent::MouseButtonRelease: {
        // The distance compared below is |dx| + |dy|: from (100, 100) to (103, 104) it is 7, a
        // click where the drag distance is 10.
        const QPoint pos = static_cast<QMouseEvent *>(Event)->position().toPoint();
        // A drag pans; only a click without one selects.
        if ((pos - FPressedAt).manhattanLength() < QApplication::startDragDistance())
            Guarded([&] { NodeClicked(pos, false); });
        break;
    }
    case QEvent::MouseButtonDblClick:
        Guarded(
            [&] { NodeClicked(static_cast<QMouseEvent *>(Event)->position().toPoint(), true); });
        return true;
    default: break;
    }
    return TForm::eventFilter(Watched, Event);
}

void TfrmQVRVorizevUzuvidInsight::NodeClicked(const QPoint &Pos, bool bDouble)
{
    // The topmost item may be the selection's mark, which belongs to no node.
    for (QGraphicsItem *top : gvGraph->items(Pos))
        for (QGraphicsItem *item = top; item; item = item->parentItem()) {
            const QVariant node = item->data(iNodeRole);
            if (!node.isValid()) continue;
            SelectNode(node.toInt());
            // This may redraw the scene and delete the items being walked, so the loops must end
            // right after it. The index survives because node holds a copy.
            ActOnNode(node.toInt(), bDouble);
            return;
        }
}

// Builds the complete data in memory and writes it last, so an unknown ending or a failed image
// stops the export before the file is touched.
void TfrmQVRVorizevUzuvidInsight::ExportGraph(const QString &strFileName) const
{
    // Only the last suffix counts, and its case does not: "a.b.PNG" is exported as PNG.
    const QString strEnding = QFileInfo(strFileName).suffix().toLower();
    QByteArray data;
    if (strEnding == u"dot" || strEnding == u"gv") {
        data = GraphDot(FGraph);
    } else if (strEnding == u"svg") {
        data = GraphSvg(FGraph);
    } else if (strEnding == u"png") {
        // The PNG is a picture of the scene as drawn, selection mark included, while DOT and SVG
        // are made from FGraph.
        const QRectF scene = FScene->sceneRect();
        // Twice the pixels at a device pixel ratio of 2: a scene of 300 by 200 gives 600 by 400
        // pixels, still painted in units of 300 by 200.
        QImage image((scene.size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(gvGraph->palette().color(QPalette::Base));
        {
            // The block ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            FScene->render(&painter, QRectF(QPointF(0, 0), scene.size()), scene);
        }
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            throw EFCreateError(Format(
                QStringLiteral("Cannot export the graph to \"%s\": the image could not be made"),
                {strFileName}));
    } else {
        throw EFCreateError(Format(QStringLiteral("Cannot export the graph to \"%s\": the file "
                                                  "name must end in .dot, .gv, .svg or .png"),
                                   {strFileName}));
    }
    SaveGraphFile(strFileName, data);
}

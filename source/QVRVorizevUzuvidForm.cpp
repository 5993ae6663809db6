/*
 * Shows the packages the IDE knows as a sorted tree, lets the user load, unload, search and
 * inspect them, and exports the tree as text or JSON. Execute builds the form through
 * TForm::Create: OnCreate restores the stored geometry, OnShow fills the tree from
 * IOTAPackageServices, and OnDestroy stores the geometry again. A package's top-level node carries
 * the package index in Data(), while the detail nodes below it are added without one. The button,
 * custom draw and insight code rely on that: they do nothing for a node without Data(), and
 * otherwise use the index to reach the package. Menu actions and shortcuts run through Guarded, so
 * an exception in them does not reach Qt's event dispatch.
 */
#include "QVRVorizevUzuvidForm.h"

#include "QVRVorizevUzuvidProgressForm.h"

#include <rtl/Classes.hpp>
#include <rtl/Registry.hpp>
#include <rtl/RegularExpressions.hpp>
#include <rtl/SysUtils.hpp>
#include <rtl/Windows.hpp>

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QSaveFile>
#include <QShortcut>

#include <utility>

const QString strRegistryKey = QStringLiteral("Software\\Cobbleworth\\Vorizev Uzuvid\\");

// Stores the outer frame geometry, not the client size. LoadSettings reads the same four value
// names back, so a name changed here must change there too. The section keeps the values of
// different forms apart under the one key.
void SaveFormGeometry(const TForm &Form, const QString &strSection)
{
    TRegIniFile iniFile(strRegistryKey);
    iniFile.WriteInteger(strSection, QStringLiteral("Top"), Form.Top());
    iniFile.WriteInteger(strSection, QStringLiteral("Left"), Form.Left());
    iniFile.WriteInteger(strSection, QStringLiteral("Height"), Form.Height());
    iniFile.WriteInteger(strSection, QStringLiteral("Width"), Form.Width());
    iniFile.UpdateFile();
}

namespace {

const QString strSetup = QStringLiteral("Setup");
const QString strComponents = QStringLiteral("Components");

// Indexed directly by a bool, so the text for false has to stay first.
const QString strBoolean[] = {QStringLiteral("False"), QStringLiteral("True")};
// The position in this table and the next is the numeric value the host returns, so entries must
// not be reordered. Through TableText, producer 1 gives "ppOTADelphi".
const QString strProducer[] = {QStringLiteral("ppOTAUnknown"), QStringLiteral("ppOTADelphi"),
                               QStringLiteral("ppOTABCB")};
const QString strConsumer[] = {QStringLiteral("pcOTAUnknown"), QStringLiteral("pcOTADelphi"),
                               QStringLiteral("pcOTABCB"), QStringLiteral("pcOTABoth")};

// The text of a host value in a constant table. A value the table does not know is shown as
// its number rather than read past the table's end.
template <std::size_t N> QString TableText(const QString (&table)[N], int iValue)
{
    // With the three entries of strProducer, 2 gives "ppOTABCB", while 3 and -1 come out as "3"
    // and "-1".
    return iValue >= 0 && std::size_t(iValue) < N ? table[iValue] : QString::number(iValue);
}

// A bitmap resource of this module as a button glyph.
QPixmap LoadGlyph(const char16_t *strName)
{
    // The pixmap decodes the bits into storage of its own, so the bitmap handle can be deleted
    // before the glyph is returned. Data that does not decode as BMP leaves the pixmap null, and
    // the button then has no picture.
    const HBITMAP hBitmap = LoadBitmapW(HInstance, strName);
    QPixmap glyph;
    glyph.loadFromData(GetBitmapBits(hBitmap), "BMP");
    DeleteObject(hBitmap);
    return glyph;
}

// Appends Node and its branch as indented lines.
void AppendBranch(TTreeNode *Node, int iLevel, QString &strOut)
{
    // Two blanks per level: a node at level 0 starts at the margin, one at level 2 after four
    // blanks. The recursion writes a node before its children and appends to the one string, so
    // the lines come out in tree order.
    strOut += QString(2 * iLevel, u' ');
    strOut += Node->Text();
    strOut += u'\n';
    for (TTreeNode *Child = Node->getFirstChild(); Child; Child = Child->getNextSibling())
        AppendBranch(Child, iLevel + 1, strOut);
}

// Turns a node and its branch into nested objects. "package" appears only on nodes that carry an
// index and "children" only on nodes that have some, so a reader must expect either key to be
// absent: a component becomes just {"text": "..."}.
QJsonObject BranchJson(TTreeNode *Node)
{
    QJsonObject object{{QStringLiteral("text"), Node->Text().toString()}};
    if (Node->Data()) object.insert(QStringLiteral("package"), *Node->Data());
    if (Node->HasChildren()) {
        QJsonArray children;
        for (TTreeNode *Child = Node->getFirstChild(); Child; Child = Child->getNextSibling())
            children.append(BranchJson(Child));
        object.insert(QStringLiteral("children"), children);
    }
    return object;
}

// The Load button's hint names the access key of the caption it has now.
void ShowLoadHint(TBitBtn *btn)
{
    // The key is taken from the ampersand in the caption: "&Load" gives Alt+L and "&Unload" gives
    // Alt+U. Call this after each caption change, or the hint names the old key.
    btn->setToolTip(
        Format(QStringLiteral("Load or unload the selected package (%s)"),
               {QKeySequence::mnemonic(btn->Caption()).toString(QKeySequence::NativeText)}));
}

// Used three ways: as the place the constructor sets, as the default for values missing from the
// registry, and as the fallback when the stored place is on no screen.
constexpr int iDefaultTop = 100;
constexpr int iDefaultLeft = 100;

TfrmQVRVorizevUzuvid *frmShown = nullptr; // Not owned: the window Execute shows now

} // namespace

TfrmQVRVorizevUzuvid::TfrmQVRVorizevUzuvid(QWidget *Owner) : TForm(Owner)
{
    // Creates the tree and the buttons that the rest of the constructor sets up, so it has to come
    // first.
    setupUi(this);

    SetBorderIcons({biSystemMenu});
    SetPosition(poDesigned);
    SetColor(clBtnFace);
    Font()->SetName(QStringLiteral("Tahoma"));
    Font()->SetHeight(-13);
    // This size also serves as the default in LoadSettings, which passes the current Height() and
    // Width() for values that are not stored.
    SetClientWidth(502);
    SetClientHeight(373);
    SetLeft(iDefaultLeft);
    SetTop(iDefaultTop);

    tvPackages->SetReadOnly(true);
    tvPackages->SetRowSelect(true);
    // Keeps the selected node visible while the tree is without focus, for instance when the
    // modeless find dialog has just found it.
    tvPackages->SetHideSelection(false);
    tvPackages->SetIndent(19);
    tvPackages->SetShowHint(true);
    tvPackages->SetSortType(stText);
    tvPackages->OnChange = [this](TObject *Sender, TTreeNode *Node) {
        tvPackagesChange(Sender, Node);
    };
    tvPackages->OnAdvancedCustomDrawItem = [this](TCustomTreeView *Sender, TTreeNode *Node,
                                                  TCustomDrawState State, TCustomDrawStage Stage,
                                                  bool &PaintImages, bool &DefaultDraw) {
        tvPackagesAdvancedCustomDrawItem(Sender, Node, State, Stage, PaintImages, DefaultDraw);
    };

    btnLoad->OnClick = [this](TObject *Sender) { btnLoadClick(Sender); };
    btnFind->SetGlyph(LoadGlyph(u"Binoculars"));
    btnFind->OnClick = [this](TObject *Sender) { btnFindClick(Sender); };

    // Owned by the form as its QObject parent, so the pointer is never deleted by hand. Match
    // case, whole word and direction are hidden because dlgFindFind looks at the find text alone.
    dlgFind = new TFindDialog(this);
    dlgFind->setObjectName(QStringLiteral("dlgFind"));
    dlgFind->SetOptions({frFindNext, frHideMatchCase, frHideWholeWord, frHideUpDown});
    dlgFind->OnFind = [this](TObject *Sender) { dlgFindFind(Sender); };

    ShowLoadHint(btnLoad);
    btnFind->setToolTip(QStringLiteral(
        "Find the next node matching a regular expression (Ctrl+F; F3 finds again)"));
    // The action is copied into the connection, since the lambda's parameter is gone by the time
    // the keys are pressed.
    const auto addShortcut = [this](const QKeySequence &keys, std::function<void()> action) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [action] { Guarded(action); });
    };
    addShortcut(QKeySequence::Find, [this] { btnFindClick(btnFind); });
    addShortcut(QKeySequence(Qt::Key_F3), [this] { FindNext(); });
    addShortcut(QKeySequence(Qt::Key_Escape), [this] { Close(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_I),
                [this] { ShowInsight(tvPackages->Selected()); });
    // Without this policy Qt does not emit customContextMenuRequested, and the menu would never
    // open.
    tvPackages->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvPackages, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { Guarded([&] { tvPackagesContextPopup(pos); }); });

    // Set inside the constructor so that they are in place when TForm::Create raises OnCreate. A
    // form made with plain new would miss that call and keep the default geometry.
    OnCreate = [this](TObject *Sender) { FormCreate(Sender); };
    OnShow = [this](TObject *Sender) { FormShow(Sender); };
    OnDestroy = [this](TObject *Sender) { FormDestroy(Sender); };
}

void TfrmQVRVorizevUzuvid::Execute()
{
    auto frm = TForm::Create<TfrmQVRVorizevUzuvid>(Application->MainForm());
    // Puts the previous value back however Execute is left, by return or by exception. Being
    // declared after frm, it is destroyed before it, so frmShown no longer points to the form when
    // that is deleted. A nested Execute hands Shown() back to the outer window.
    struct TShown {
        TfrmQVRVorizevUzuvid *frmBefore;
        ~TShown() { frmShown = frmBefore; }
    } shown{std::exchange(frmShown, frm.get())};
    frm->ShowModal();
}

// Gives the window of the innermost running Execute. It throws rather than returning nullptr, so
// callers need no check; the pointer must not be kept beyond that Execute.
TfrmQVRVorizevUzuvid *TfrmQVRVorizevUzuvid::Shown()
{
    if (!frmShown) throw EInvalidOperation(QStringLiteral("The package viewer is not open"));
    return frmShown;
}

// Exports without showing the viewer. As OnShow is not raised, the tree is filled by a direct
// call. OnCreate and OnDestroy still run, so the geometry is read and written back here as well.
void TfrmQVRVorizevUzuvid::ExportPackageTree(const QString &strFileName)
{
    auto frm = TForm::Create<TfrmQVRVorizevUzuvid>(Application->MainForm());
    frm->IteratePackages();
    frm->ExportTree(strFileName);
}

void TfrmQVRVorizevUzuvid::FormCreate(TObject *)
{
    SetDoubleBuffered(true);
    tvPackages->SetParentDoubleBuffered(true);
    LoadSettings();
}

void TfrmQVRVorizevUzuvid::FormShow(TObject *)
{
    IteratePackages();
}

void TfrmQVRVorizevUzuvid::FormDestroy(TObject *)
{
    SaveSettings();
}

void TfrmQVRVorizevUzuvid::LoadSettings()
{
    // All four values are read before any is applied, because SetBoundsOnScreen has to judge
    // position and size together.
    TRegIniFile iniFile(strRegistryKey);
    const int iTop = iniFile.ReadInteger(strSetup, QStringLiteral("Top"), iDefaultTop);
    const int iLeft = iniFile.ReadInteger(strSetup, QStringLiteral("Left"), iDefaultLeft);
    const int iHeight = iniFile.ReadInteger(strSetup, QStringLiteral("Height"), Height());
    const int iWidth = iniFile.ReadInteger(strSetup, QStringLiteral("Width"), Width());
    // A modal window the user cannot reach or resize blocks the IDE behind it: whatever is
    // stored, the window gets at least its minimum size, at most the screen, and its title bar
    // on a screen; one that no screen shows comes back to the default place.
    SetBoundsOnScreen(iLeft, iTop, iWidth, iHeight, QPoint(iDefaultLeft, iDefaultTop));
}

void TfrmQVRVorizevUzuvid::SaveSettings()
{
    SaveFormGeometry(*this, strSetup);
}

// Adds to the tree without clearing it first, so it is meant to run once per form; Execute and
// ExportPackageTree both start with a new one. The lock lasts to the end of the method and so
// covers the sort too.
void TfrmQVRVorizevUzuvid::IteratePackages()
{
    TTreeNodes::TUpdateLock lock(tvPackages->Items());
    const auto PS = interface_cast<IOTAPackageServices>(BorlandIDEServices);
    auto frmProgress = TForm::Create<TfrmQVRVorizevUzuvidProgress>(Application->MainForm());
    // The count is asked for twice, as the expert always has: hosts see this sequence of calls.
    frmProgress->ShowProgress(PS->GetPackageCount());
    const int iCount = PS->GetPackageCount();
    for (int iPackage = 0; iPackage < iCount; ++iPackage) {
        // The host's index is stored in the node because the sort below separates position from
        // index. If package 0 is "rtl" and package 1 is "dcl", the tree lists dcl first, yet its
        // node still carries 1.
        TTreeNode *P =
            tvPackages->Items()->AddChildObject(nullptr, PS->GetPackageName(iPackage), iPackage);
        ProcessComponents(PS, iPackage, P);
        ProcessPackageInfo(P, PS->GetPackage(iPackage));
        // Reports packages finished, not the current index: with three packages the calls pass 1,
        // 2 and 3, ending at the count given to ShowProgress.
        frmProgress->UpdateProgress(iPackage + 1);
    }
    frmProgress->HideProgress();
    // Frees the progress window before the sort. If an exception leaves the loop earlier, the
    // smart pointer frees it instead.
    frmProgress.reset();
    tvPackages->AlphaSort(true);
}

// Adds a branch only for a package that has components. HasComponents depends on this: a missing
// branch means there was nothing to list yet, and btnLoadClick then tries again.
void TfrmQVRVorizevUzuvid::ProcessComponents(const InterfacePtr<IOTAPackageServices> &PS,
                                             int iPackage, TTreeNode *P)
{
    // Asked for twice, as the expert always has: hosts see this sequence of calls.
    if (PS->GetComponentCount(iPackage) <= 0) return;
    TTreeNode *N = tvPackages->Items()->AddChild(P, strComponents);
    const int iCount = PS->GetComponentCount(iPackage);
    for (int iComponent = 0; iComponent < iCount; ++iComponent)
        tvPackages->Items()->AddChild(N, PS->GetComponentName(iPackage, iComponent));
}

void TfrmQVRVorizevUzuvid::ProcessPackageInfo(TTreeNode *Parent,
                                              const InterfacePtr<IOTAPackageInfo> &APackage)
{
    TTreeNodes *Items = tvPackages->Items();
    TTreeNode *N = Items->AddChild(Parent, QStringLiteral("Properties"));
    Items->AddChild(N, Format(QStringLiteral("FileName: %s"), {APackage->GetFileName()}));
    Items->AddChild(N, Format(QStringLiteral("Name: %s"), {APackage->GetName()}));
    Items->AddChild(
        N, Format(QStringLiteral("Run-Time Only: %s"), {strBoolean[APackage->GetRuntimeOnly()]}));
    Items->AddChild(N, Format(QStringLiteral("Design-Time Only: %s"),
                              {strBoolean[APackage->GetDesigntimeOnly()]}));
    Items->AddChild(
        N, Format(QStringLiteral("IDE Package: %s"), {strBoolean[APackage->GetIDEPackage()]}));
    Items->AddChild(N, Format(QStringLiteral("Loaded: %s"), {strBoolean[APackage->GetLoaded()]}));
    Items->AddChild(N, Format(QStringLiteral("Description: %s"), {APackage->GetDescription()}));
    Items->AddChild(N,
                    Format(QStringLiteral("SymbolFileName: %s"), {APackage->GetSymbolFileName()}));
    // "Producer : " and "Consumer : " keep their blank before the colon: users and scripts
    // search the tree for these texts as the expert has always written them.
    Items->AddChild(N, Format(QStringLiteral("Producer : %s"),
                              {TableText(strProducer, APackage->GetProducer())}));
    Items->AddChild(N, Format(QStringLiteral("Consumer : %s"),
                              {TableText(strConsumer, APackage->GetConsumer())}));
    // One list serves all four queries; AddStringList turns its strings into nodes before sl goes
    // to the next getter.
    TStringList sl;
    APackage->GetContainsList(&sl);
    AddStringList(N, sl, QStringLiteral("Contains"));
    APackage->GetRequiresList(&sl);
    AddStringList(N, sl, QStringLiteral("Requires"));
    APackage->GetImplicitList(&sl);
    AddStringList(N, sl, QStringLiteral("Implicit"));
    APackage->GetRequiredByList(&sl);
    AddStringList(N, sl, QStringLiteral("Required By"));
}

// The heading node is added even for an empty list, unlike the components branch, so a package
// always shows all four headings.
void TfrmQVRVorizevUzuvid::AddStringList(TTreeNode *N, const TStrings &sl,
                                         const QString &strListName)
{
    TTreeNode *List = tvPackages->Items()->AddChild(N, strListName);
    for (int i = 0; i < sl.Count(); ++i)
        tvPackages->Items()->AddChild(List, sl.Get(i));
}

void TfrmQVRVorizevUzuvid::tvPackagesChange(TObject *, TTreeNode *Node)
{
    // Node is null when nothing is selected, so it is tested before Data(). For a detail node the
    // button is disabled and keeps its last caption.
    const bool bPackage = Node && Node->Data().has_value();
    btnLoad->SetEnabled(bPackage);
    if (!bPackage) return;
    const auto P =
        interface_cast<IOTAPackageServices>(BorlandIDEServices)->GetPackage(*Node->Data());
    // The caption names what a click will do, not the present state: a loaded package offers
    // "&Unload".
    btnLoad->SetCaption(P->GetLoaded() ? QStringLiteral("&Unload") : QStringLiteral("&Load"));
    ShowLoadHint(btnLoad);
}

void TfrmQVRVorizevUzuvid::tvPackagesAdvancedCustomDrawItem(TCustomTreeView *Sender,
                                                            TTreeNode *Node, TCustomDrawState,
                                                            TCustomDrawStage, bool &,
                                                            bool &DefaultDraw)
{
    // The tree still draws the item itself; this handler only picks the font colour. The loaded
    // state is asked for at each draw, so a repaint is enough to show a change. System colours
    // keep the text in step with the palette.
    DefaultDraw = true;
    if (!Node->Data()) return;
    const auto P =
        interface_cast<IOTAPackageServices>(BorlandIDEServices)->GetPackage(*Node->Data());
    Sender->Canvas()->Font()->SetColor(P->GetLoaded() ? clWindowText : clGrayText);
}

// Looks at direct children only, as the components branch sits right below its package.
bool TfrmQVRVorizevUzuvid::HasComponents(TTreeNode *Node) const
{
    for (TTreeNode *N = Node->getFirstChild(); N; N = N->getNextSibling())
        if (CompareText(N->Text(), strComponents) == 0) return true;
    return false;
}

void TfrmQVRVorizevUzuvid::btnLoadClick(TObject *)
{
    TTreeNode *Node = tvPackages->Selected();
    if (!Node || !Node->Data()) return;
    const int iPackage = *Node->Data();
    {
        // The block ends the life of both interface pointers before the refresh below asks the
        // host for the package again.
        const auto PS = interface_cast<IOTAPackageServices>(BorlandIDEServices);
        const auto P = PS->GetPackage(iPackage);
        P->SetLoaded(!P->GetLoaded());
        // A package that listed no components when the tree was filled may have some after
        // loading, so they are asked for now. An existing branch is left alone, which avoids a
        // second one.
        if (!HasComponents(Node)) {
            Node->Expand(false);
            ProcessComponents(PS, iPackage, Node);
        }
    }
    // The selection has not changed, so the tree raises no OnChange; the direct call brings the
    // caption and hint up to date. Invalidate then has the node's colour drawn anew.
    tvPackagesChange(tvPackages, Node);
    tvPackages->Invalidate();
    if (FInsight && FInsight->isVisible()) FInsight->Refresh();
}

void TfrmQVRVorizevUzuvid::btnFindClick(TObject *)
{
    dlgFind->Execute(this);
}

void TfrmQVRVorizevUzuvid::dlgFindFind(TObject *)
{
    // With roNotEmpty an empty match does not count: "x*" finds only nodes that contain an x,
    // where it would otherwise match each one.
    const TRegEx RE(dlgFind->FindText(), {roNotEmpty});
    TTreeNode *N = tvPackages->Selected();
    if (!N) N = tvPackages->Items()->GetFirstNode();
    // Starting behind the selected node makes a repeated search move on instead of finding the
    // same node again. GetNext also goes down into branches, so details are searched too. The
    // search does not wrap: past the last node it reports the text as not found.
    if (N) N = N->GetNext();
    for (; N; N = N->GetNext()) {
        if (RE.IsMatch(N->Text())) {
            tvPackages->SetSelected(N);
            N->SetFocused(true);
            return;
        }
    }
    ShowMessage(Format(QStringLiteral("Find text \"%s\" not found!"), {dlgFind->FindText()}));
}

void TfrmQVRVorizevUzuvid::FindNext()
{
    // With no text yet there is nothing to repeat, and an empty pattern could not match under
    // roNotEmpty, so F3 opens the dialog instead.
    if (dlgFind->FindText().isEmpty())
        btnFindClick(btnFind);
    else
        dlgFindFind(dlgFind);
}

// The node counts as level 0, so a copied branch starts at the margin however deep it sits in the
// tree.
QString TfrmQVRVorizevUzuvid::BranchText(TTreeNode *Node) const
{
    QString strOut;
    AppendBranch(Node, 0, strOut);
    return strOut;
}

void TfrmQVRVorizevUzuvid::ExportTree(const QString &strFileName) const
{
    QByteArray data;
    // The file name alone decides the format: "tree.JSON" is written as JSON, and any other
    // ending, or none, as UTF-8 text. The filter picked in the save dialog has no say.
    if (strFileName.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) {
        QJsonArray packages;
        for (TTreeNode *N = tvPackages->Items()->GetFirstNode(); N; N = N->getNextSibling())
            packages.append(BranchJson(N));
        data = QJsonDocument(packages).toJson(QJsonDocument::Indented);
    } else {
        QString strText;
        for (TTreeNode *N = tvPackages->Items()->GetFirstNode(); N; N = N->getNextSibling())
            AppendBranch(N, 0, strText);
        data = strText.toUtf8();
    }
    // Written beside the target and renamed over it at the end, so a failure leaves no half file.
    QSaveFile file(strFileName);
    // The tests run in order and stop at the first failure. A short write counts as one, so
    // commit, which replaces the target, is reached only with all bytes written; without it
    // QSaveFile drops its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EFCreateError(Format(QStringLiteral("Cannot export the tree to \"%s\": %s"),
                                   {strFileName, file.errorString()}));
}

void TfrmQVRVorizevUzuvid::tvPackagesContextPopup(const QPoint &Pos)
{
    // Pos is in viewport coordinates, which indexAt expects and the mapping to the screen below
    // starts from. A click on empty space gives no node: the selection stays and the menu opens
    // with its node entries disabled.
    TTreeNode *Node = tvPackages->NodeAt(tvPackages->indexAt(Pos));
    if (Node) tvPackages->SetSelected(Node);
    const std::unique_ptr<QMenu> menu = CreateContextMenu(Node);
    menu->exec(tvPackages->viewport()->mapToGlobal(Pos));
}

// The actions hold Node as a plain pointer, so the menu must not outlive that node. For a null
// Node the entries that use it are disabled, which keeps their actions from running.
std::unique_ptr<QMenu> TfrmQVRVorizevUzuvid::CreateContextMenu(TTreeNode *Node)
{
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("mnuPackages"));
    const auto add = [&](const QString &strText, bool bEnabled, std::function<void()> action) {
        QAction *item = menu->addAction(strText);
        item->setEnabled(bEnabled);
        connect(item, &QAction::triggered, this, [action] { Guarded(action); });
    };
    add(QStringLiteral("&Copy"), Node,
        [Node] { QGuiApplication::clipboard()->setText(Node->Text().toString()); });
    add(QStringLiteral("Copy &Branch"), Node,
        [this, Node] { QGuiApplication::clipboard()->setText(BranchText(Node)); });
    menu->addSeparator();
    add(QStringLiteral("&Expand All"), Node, [Node] { Node->Expand(true); });
    add(QStringLiteral("Co&llapse All"), Node, [Node] { Node->Collapse(true); });
    menu->addSeparator();
    add(QStringLiteral("&Insight..."), Node && Node->Data(), [this, Node] { ShowInsight(Node); });
    // Acts on the entry added last, so it must come before the separator, which is an action as
    // well.
    menu->actions().constLast()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    menu->addSeparator();
    // Exports the whole tree whatever node was clicked, hence always enabled. A cancelled dialog
    // returns an empty name and nothing is written.
    add(QStringLiteral("E&xport Tree..."), true, [this] {
        const QString strFileName =
            QFileDialog::getSaveFileName(this, QStringLiteral("Export Tree"), QString(),
                                         QStringLiteral("Text (*.txt);;JSON (*.json)"));
        if (!strFileName.isEmpty()) ExportTree(strFileName);
    });
    return menu;
}

void TfrmQVRVorizevUzuvid::ShowInsight(TTreeNode *Node)
{
    if (!Node || !Node->Data()) return;
    // The insight window is created on first use and then reused. Its callback leads back here, so
    // a package picked there is selected in this tree.
    if (!FInsight) {
        FInsight = TForm::Create<TfrmQVRVorizevUzuvidInsight>(this);
        FInsight->OnSelectPackage = [this](int iPackage) { SelectPackage(iPackage); };
    }
    FInsight->ShowPackage(*Node->Data());
}

// Selects the first package node that Is accepts and scrolls it into view. Only top-level nodes
// are walked, since those are the ones carrying an index. Is is not called for a node without one;
// with no match the selection stays as it was and the result is false.
bool TfrmQVRVorizevUzuvid::SelectPackageNode(const std::function<bool(const TTreeNode *)> &Is)
{
    for (TTreeNode *N = tvPackages->Items()->GetFirstNode(); N; N = N->getNextSibling()) {
        if (N->Data() && Is(N)) {
            tvPackages->SetSelected(N);
            tvPackages->scrollTo(tvPackages->IndexOf(N));
            return true;
        }
    }
    return false;
}

bool TfrmQVRVorizevUzuvid::SelectPackageNode(const QString &strName)
{
    return SelectPackageNode([&](const TTreeNode *N) { return N->Text() == strName; });
}

void TfrmQVRVorizevUzuvid::SelectPackage(int iPackage)
{
    // Compares the stored index, not the position, because the tree is sorted by text. An unknown
    // index changes nothing.
    SelectPackageNode([&](const TTreeNode *N) { return N->Data() == iPackage; });
}

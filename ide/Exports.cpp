/*
 * Writes two things to files: the graph of the packages as DOT or SVG, and a tree exported by an
 * expert's own window, which is driven by made-up user input. For the graph, GraphText builds a
 * Graphviz graph in memory and ExportPackageGraph saves its bytes. For the tree, ExportViewerTree
 * runs the expert's command while a TTreeExportPlayer watches for windows being shown and answers
 * them from timers: first the window, then the context menu, then the file dialog. The player must
 * exist before the command runs, and its flags and errors are read after the command has returned.
 */
#include "Exports.hpp"

#include "HostIDE.hpp"
#include "MainWindow.hpp"
#include "PackageManager.hpp"

#include <rtl/SysUtils.hpp>
#include <vcl/ComCtrls.hpp>
#include <vcl/Forms.hpp>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>
#include <QTimer>

#include <gvc.h>

#include <memory>

// Graphviz's dot layout and its core renderers (dot, svg), linked in: no plug-in is loaded at
// run time.
extern "C" {
extern gvplugin_library_t gvplugin_dot_layout_LTX_library;
extern gvplugin_library_t gvplugin_core_LTX_library;
}

namespace {

// gvContextPlugins reads this table up to the pair of nulls, so a further library goes before that
// entry.
const lt_symlist_t Builtins[] = {
    {"gvplugin_dot_layout_LTX_library", &gvplugin_dot_layout_LTX_library},
    {"gvplugin_core_LTX_library", &gvplugin_core_LTX_library},
    {nullptr, nullptr},
};

char *C(const char *text)
{
    return const_cast<char *>(text); // Graphviz takes char * where it only reads
}

// Graphviz's error callback has no parameter for user data, so the text goes through this pointer.
// It points at a local of GraphText during that call and is null otherwise, so two calls must not
// overlap.
QString *GGraphvizMessages = nullptr;

int CollectGraphvizMessage(char *message)
{
    if (GGraphvizMessages) GGraphvizMessages->append(QString::fromUtf8(message).trimmed());
    return 0;
}

// chan is the pointer that agwrite was given, so every agwrite on a graph with this discipline has
// to pass a QByteArray. The 0 reports success.
int PutText(void *chan, const char *text)
{
    static_cast<QByteArray *>(chan)->append(text);
    return 0;
}

int Flush(void *)
{
    return 0;
}

// The reader is null because graphs with this discipline are only written. Memory and ids stay
// with Graphviz's defaults in the discipline below.
Agiodisc_t ByteArrayIo = {nullptr, PutText, Flush};
Agdisc_t ByteArrayDisc = {&AgMemDisc, &AgIdDisc, &ByteArrayIo};

// The package graph as DOT or SVG; Graphviz's messages are collected for the error.
QByteArray GraphText(const TPackageManager &packages, bool svg)
{
    // Declared before restore, context and graph, so it is destroyed after them: an error raised
    // while those two are closed still has a live string to go to.
    QString messages;
    const agusererrf previousHandler = agseterrf(CollectGraphvizMessage);
    // With this threshold warnings are dropped, and only errors reach the exception's text.
    const agerrlevel_t previousLevel = agseterr(AGERR);
    GGraphvizMessages = &messages;
    struct TRestore {
        agusererrf Handler;
        agerrlevel_t Level;
        // Runs on a return and on a throw alike, so the process-wide handler and level do not stay
        // changed and the pointer does not outlive messages.
        ~TRestore()
        {
            GGraphvizMessages = nullptr;
            agseterrf(Handler);
            agseterr(Level);
        }
    } restore{previousHandler, previousLevel};
    // Only builds the exception; the caller throws it. With no message collected, a failed layout
    // reads "Cannot lay out the package graph: Graphviz failed".
    const auto fail = [&](const QString &what) {
        return Exception(
            Format(QStringLiteral("%s: %s"),
                   {what, messages.isEmpty() ? QStringLiteral("Graphviz failed") : messages}));
    };

    std::unique_ptr<GVC_t, int (*)(GVC_t *)> context(gvContextPlugins(Builtins, 0), gvFreeContext);
    std::unique_ptr<Agraph_t, int (*)(Agraph_t *)> graph(
        agopen(C("packages"), Agdirected, &ByteArrayDisc), agclose);
    if (!context || !graph) throw fail(QStringLiteral("Graphviz could not be started"));
    Agraph_t *g = graph.get();
    // On the root graph agattr declares an attribute with its default. agxset needs a declared
    // symbol, so the handles are kept for the attributes that single nodes and edges override.
    agattr(g, AGRAPH, C("nodesep"), C("0.3"));
    agattr(g, AGNODE, C("shape"), C("box"));
    agattr(g, AGNODE, C("fontname"), C("Helvetica"));
    agattr(g, AGNODE, C("fontsize"), C("10"));
    Agsym_t *style = agattr(g, AGNODE, C("style"), C("rounded"));
    Agsym_t *color = agattr(g, AGNODE, C("color"), C("black"));
    Agsym_t *fontcolor = agattr(g, AGNODE, C("fontcolor"), C("black"));
    Agsym_t *edgeStyle = agattr(g, AGEDGE, C("style"), C("solid"));
    Agsym_t *edgeColor = agattr(g, AGEDGE, C("color"), C("black"));

    // Loaded packages in the text colour, the others grey, required names the IDE does not
    // know red and dashed: the colours of the viewer's graph.
    QHash<QString, Agnode_t *> nodes; // by name as CompareText sees it
    QSet<Agnode_t *> unknown;
    // Folds ASCII letters only: "rtl" and "RTL" share one key, where Graphviz's case-sensitive
    // names would make two nodes of them.
    const auto key = [](const QString &name) {
        QString folded = name;
        for (QChar &c : folded)
            if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
        return folded;
    };
    // The packages get their nodes before the first edge is drawn. In a single pass, package 0
    // requiring package 1 would not find its node yet and would mark it as unknown.
    for (int i = 0; i < packages.Count(); ++i) {
        const TPackage &package = packages.Package(i);
        Agnode_t *n = agnode(g, package.Name().toUtf8().data(), 1);
        if (!package.Loaded) {
            agxset(n, color, C("gray50"));
            agxset(n, fontcolor, C("gray50"));
        }
        nodes.insert(key(package.Name()), n);
    }
    for (int i = 0; i < packages.Count(); ++i) {
        const TPackage &package = packages.Package(i);
        Agnode_t *from = nodes.value(key(package.Name()));
        for (const QString &required : package.File.Info.Requires) {
            // A reference to the hash's slot, which operator[] creates as null for a new name.
            // Filling it in place lets a second package that requires the same missing name reuse
            // the node. Nothing may be inserted into nodes while the reference is in use.
            Agnode_t *&to = nodes[key(required)];
            if (!to) {
                to = agnode(g, required.toUtf8().data(), 1);
                agxset(to, style, C("rounded,dashed"));
                agxset(to, color, C("red"));
                agxset(to, fontcolor, C("red"));
                unknown.insert(to);
            }
            Agedge_t *e = agedge(g, from, to, nullptr, 1);
            if (unknown.contains(to)) {
                agxset(e, edgeStyle, C("dashed"));
                agxset(e, edgeColor, C("red"));
            }
        }
    }

    QByteArray data;
    if (!svg) {
        if (agwrite(g, &data) != 0) throw fail(QStringLiteral("Cannot write the package graph"));
        return data;
    }
    if (gvLayout(context.get(), g, "dot") != 0)
        throw fail(QStringLiteral("Cannot lay out the package graph"));
    char *rendered = nullptr;
    unsigned int length = 0;
    const int status = gvRenderData(context.get(), g, "svg", &rendered, &length);
    // The bytes are copied because Graphviz's buffer is freed next. The status is tested only
    // after both frees, so a failed rendering releases the buffer and the layout too.
    if (status == 0) data = QByteArray(rendered, qsizetype(length));
    gvFreeRenderData(rendered);
    gvFreeLayout(context.get(), g);
    if (status != 0) throw fail(QStringLiteral("Cannot draw the package graph as SVG"));
    return data;
}

// Plays the user in the window the command opens: the tree's context menu, its "Export
// Tree..." command, the file dialog answered with the file name; then closes the window.
// Message boxes (an error of the export) are answered and kept.
class TTreeExportPlayer final : public QObject {
public:
    TTreeExportPlayer(QString fileName) : FFileName(std::move(fileName))
    {
        // A filter on the application object sees the events of widgets that do not exist yet. The
        // filter and the hook both refer to this object, so the destructor has to undo them.
        qApp->installEventFilter(this);
        Application->SetMessageBoxHook([this](const TMessageBoxRequest &request) {
            // A message box of any kind counts as an error and makes Exported false, even after
            // the file dialog was accepted.
            FErrors.append(request.Text);
            return mrOk;
        });
    }
    ~TTreeExportPlayer() override
    {
        Application->SetMessageBoxHook({});
        qApp->removeEventFilter(this);
    }

    // FExported only says that the file dialog was accepted, which comes before the tree is
    // written. A failed write shows up as a message box, hence the second condition.
    bool Exported() const { return FExported && FErrors.isEmpty(); }
    bool SawWindow() const { return FSawWindow; }
    const QStringList &Errors() const { return FErrors; }

protected:
    // The order of the tests matters: menus and file dialogs are picked out first, and only then
    // is a modal window taken for the expert's. The work is left to a timer because at its Show
    // event the window does not run its loop yet; the QPointer covers a window deleted before the
    // timer fires.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow()) return false;
        const QPointer<QWidget> target(widget);
        if (auto *menu = qobject_cast<QMenu *>(widget))
            QTimer::singleShot(0, this,
                               [this, menu = QPointer<QMenu>(menu)] { ChooseExport(menu); });
        else if (auto *dialog = qobject_cast<QFileDialog *>(widget))
            QTimer::singleShot(
                0, this, [this, dialog = QPointer<QFileDialog>(dialog)] { AnswerDialog(dialog); });
        else if (widget->isModal() && !FSawWindow)
            QTimer::singleShot(0, this, [this, target] { OpenMenu(target); });
        return false;
    }

private:
    void OpenMenu(const QPointer<QWidget> &window)
    {
        if (!window || !window->isVisible()) return;
        // Once it has filled itself and runs its own loop.
        if (QApplication::activeModalWidget() != window) {
            // Tries again until the window is the active modal one; the test at the top ends this
            // once the window is hidden or deleted.
            QTimer::singleShot(0, this, [this, window] { OpenMenu(window); });
            return;
        }
        FSawWindow = true;
        auto *tree = window->findChild<TTreeView *>();
        if (!tree) {
            FErrors.append(Format(QStringLiteral("The window \"%s\" has no tree to export"),
                                  {window->windowTitle()}));
        } else {
            // As the keyboard's menu key asks for it.
            QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                      tree->mapToGlobal(QPoint(1, 1)));
            // Sent rather than posted, so that FMenuSeen can be tested right after: ChooseExport
            // and AnswerDialog run meanwhile, from timers in the nested loops of the menu and the
            // dialog.
            QCoreApplication::sendEvent(tree, &request);
            if (!FMenuSeen)
                FErrors.append(Format(QStringLiteral("The tree of the window \"%s\" has no "
                                                     "context menu"),
                                      {window->windowTitle()}));
        }
        // Closed whether or not the export worked, because a command waiting for its modal window
        // would not return otherwise.
        window->close();
    }

    void ChooseExport(const QPointer<QMenu> &menu)
    {
        if (!menu || !menu->isVisible()) return;
        // Set even if the command turns out to be missing, so that OpenMenu does not report a
        // missing menu as well.
        FMenuSeen = true;
        QAction *command = nullptr;
        // The mnemonic mark is removed before comparing, so "&Export Tree..." matches too.
        for (QAction *action : menu->actions())
            if (QString(action->text()).remove(u'&') == u"Export Tree...") command = action;
        if (!command || !command->isEnabled()) {
            FErrors.append(QStringLiteral("The tree's context menu has no command \"Export "
                                          "Tree...\""));
            menu->close();
            return;
        }
        // Return triggers the active action and closes the menu, as it does for a user.
        menu->setActiveAction(command);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &enter);
    }

    void AnswerDialog(const QPointer<QFileDialog> &dialog)
    {
        if (!dialog || !dialog->isVisible()) return;
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(FFileName);
        // The dialog names the file in its folder; a folder it cannot show would change it.
        const QString chosen = dialog->selectedFiles().value(0);
        // This comparison needs FFileName to be absolute, which ExportViewerTree sees to.
        if (QFileInfo(chosen).absoluteFilePath() != FFileName) {
            FErrors.append(Format(QStringLiteral("Cannot export the tree to \"%s\": the folder "
                                                 "does not exist"),
                                  {FFileName}));
            dialog->reject();
            return;
        }
        FExported = true;
        // done is protected in QFileDialog but public in QDialog, hence the cast; as it is
        // virtual, QFileDialog's version still runs.
        static_cast<QDialog *>(dialog.data())->done(QDialog::Accepted);
    }

    QString FFileName;
    bool FSawWindow = false;
    bool FMenuSeen = false;
    bool FExported = false;
    QStringList FErrors;
};

} // namespace

void ExportPackageGraph(const TPackageManager &packages, const QString &fileName)
{
    // The graph is complete in memory before the file is opened, so a Graphviz failure does not
    // touch the target. "g.SVG" gives SVG; "g.dot" or plain "g" gives DOT.
    const QByteArray data =
        GraphText(packages, QFileInfo(fileName).suffix().compare(u"svg", Qt::CaseInsensitive) == 0);
    // Written beside the target and renamed over it at the end, so a failure leaves no half file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EFCreateError(Format(QStringLiteral("Cannot export the graph to \"%s\": %s"),
                                   {fileName, file.errorString()}));
}

int ExportViewerTree(THostIDE &ide, const QString &menuText, const QString &fileName,
                     QTextStream &errors)
{
    TMainWindow *window = ide.MainWindow();
    window->RefreshHelpMenu();
    QAction *item = window->FindHelpItem(menuText);
    // An item without a wizard id is treated like a missing one, since ExecuteWizard needs the id.
    if (!item || !window->WizardIdOf(item)) {
        errors << Format(QStringLiteral("Cannot export the tree: the Help menu has no expert "
                                        "item \"%s\""),
                         {menuText})
               << Qt::endl;
        return 1;
    }
    // The IDE's own file dialog, which the player can answer on any platform.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    TTreeExportPlayer player(QFileInfo(fileName).absoluteFilePath());
    try {
        // The player does its work inside this call, through the event loops that the command's
        // windows run.
        ide.Packages().ExecuteWizard(window->WizardIdOf(item));
    } catch (...) {
        errors << Format(QStringLiteral("Cannot export the tree: the command \"%s\" failed: %s"),
                         {menuText, TApplication::ExceptionMessage(std::current_exception())})
               << Qt::endl;
        return 1;
    }
    for (const QString &error : player.Errors())
        errors << error << Qt::endl;
    if (!player.SawWindow()) {
        errors << Format(QStringLiteral("Cannot export the tree: the command \"%s\" opened no "
                                        "window"),
                         {menuText})
               << Qt::endl;
        return 1;
    }
    return player.Exported() ? 0 : 1;
}

/*
 * Runs a modeless Find dialog and offers two message box functions. The first Execute builds the
 * dialog's widgets and later calls reuse them; the option set and search text are stored apart
 * from the widgets, so they can be set before any exist. A click on Find Next copies the controls
 * into that store and then raises OnFind, so the handler reads current values. When the dialog
 * closes, focus returns to the control Execute remembered. ShowMessage and MessageDlg pass their
 * text to the global Application object and raise an exception without one.
 */
#include "FindDialogPrivate.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// TFindDialogPrivate

void TFindDialogPrivate::CreateDialog(QWidget *parent)
{
    auto *dialog =
        new QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    FDialog = dialog;
    dialog->setObjectName(FOwner->objectName().isEmpty() ? u"FindDialog"_s : FOwner->objectName());
    dialog->setWindowTitle(u"Find"_s);
    dialog->setModal(false);

    auto *label = new QLabel(u"Fi&nd what:"_s, dialog);
    FFindEdit = new QLineEdit(dialog);
    FFindEdit->setObjectName(u"FindEdit"_s);
    label->setBuddy(FFindEdit);
    FWholeWord = new QCheckBox(u"Match &whole word only"_s, dialog);
    FMatchCase = new QCheckBox(u"Match &case"_s, dialog);
    FDirection = new QGroupBox(u"Direction"_s, dialog);
    FUp = new QRadioButton(u"&Up"_s, FDirection);
    FDown = new QRadioButton(u"&Down"_s, FDirection);
    auto *directionLayout = new QHBoxLayout(FDirection);
    directionLayout->addWidget(FUp);
    directionLayout->addWidget(FDown);
    FFindNext = new QPushButton(u"&Find Next"_s, dialog);
    FFindNext->setObjectName(u"FindNext"_s);
    FFindNext->setDefault(true);
    FCancel = new QPushButton(u"Cancel"_s, dialog);
    FCancel->setObjectName(u"Cancel"_s);

    auto *grid = new QGridLayout(dialog);
    // As large as what it shows: hidden options leave no empty space behind.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    auto *findRow = new QHBoxLayout;
    findRow->addWidget(label);
    findRow->addWidget(FFindEdit, 1);
    grid->addLayout(findRow, 0, 0, 1, 2);
    auto *checks = new QVBoxLayout;
    checks->addWidget(FWholeWord);
    checks->addWidget(FMatchCase);
    checks->addStretch();
    grid->addLayout(checks, 1, 0);
    grid->addWidget(FDirection, 1, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(FFindNext);
    buttons->addWidget(FCancel);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 2, 1);

    // The text goes in before textChanged is connected, so this first fill does not run the
    // handler; the button's enabled state is therefore set separately below.
    FFindEdit->setText(FFindText);
    QObject::connect(FFindEdit, &QLineEdit::textChanged, FOwner, [this](const QString &text) {
        FFindText = text;
        FFindNext->setEnabled(!text.isEmpty());
    });
    FFindNext->setEnabled(!FFindText.isEmpty());
    QObject::connect(FFindNext, &QPushButton::clicked, FOwner, [this] { FindNextClicked(); });
    QObject::connect(FCancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Cancel, Escape and the close box all finish the dialog; CloseDialog hides it.
    QObject::connect(dialog, &QDialog::finished, FOwner, [this] { GiveFocusBack(); });
    ApplyOptions();
}

// Does nothing when no control was remembered or it is now hidden or disabled. Its window is
// activated too, because a widget receives keys only in the active window.
void TFindDialogPrivate::GiveFocusBack()
{
    QWidget *target = FReturnFocus.data();
    if (!target || !target->isVisible() || !target->isEnabled()) return;
    target->window()->activateWindow();
    target->setFocus(Qt::OtherFocusReason);
}

// Needs the widgets to exist. The hide and disable options work by presence: with frDown and
// frHideMatchCase set, Down is checked, the case box disappears and everything else stays visible
// and enabled.
void TFindDialogPrivate::ApplyOptions()
{
    FMatchCase->setChecked(FOptions.Contains(frMatchCase));
    FWholeWord->setChecked(FOptions.Contains(frWholeWord));
    // Both buttons are set because Qt ignores unchecking the checked button of an exclusive pair:
    // going from Down to Up, it is checking FUp that clears FDown.
    FDown->setChecked(FOptions.Contains(frDown));
    FUp->setChecked(!FOptions.Contains(frDown));
    FMatchCase->setVisible(!FOptions.Contains(frHideMatchCase));
    FWholeWord->setVisible(!FOptions.Contains(frHideWholeWord));
    FDirection->setVisible(!FOptions.Contains(frHideUpDown));
    FMatchCase->setEnabled(!FOptions.Contains(frDisableMatchCase));
    FWholeWord->setEnabled(!FOptions.Contains(frDisableWholeWord));
    FDirection->setEnabled(!FOptions.Contains(frDisableUpDown));
}

// Updates just the three user choices and the text; the hide and disable options stay as they
// were. A hidden box still reports the state ApplyOptions gave it, so its option is kept.
void TFindDialogPrivate::ReadControls()
{
    auto take = [this](TFindOption option, bool on) {
        if (on)
            FOptions.Include(option);
        else
            FOptions.Exclude(option);
    };
    take(frMatchCase, FMatchCase->isChecked());
    take(frWholeWord, FWholeWord->isChecked());
    take(frDown, FDown->isChecked());
    FFindText = FFindEdit->text();
}

void TFindDialogPrivate::FindNextClicked()
{
    ReadControls();
    FOptions.Include(frFindNext);
    RaiseNotify(FOwner->OnFind, FOwner);
}

// TFindDialog

TFindDialog::TFindDialog(QObject *owner)
    : QObject(owner), FPrivate(std::make_unique<TFindDialogPrivate>(this))
{
}

// The dialog's Qt parent is a window or nothing, not this object, so it is deleted here
// explicitly.
TFindDialog::~TFindDialog()
{
    delete FPrivate->FDialog.data();
}

// Boxes the user has ticked since the last Find Next are not in this set yet; ReadControls brings
// them in.
TFindOptions TFindDialog::Options() const
{
    return FPrivate->FOptions;
}

void TFindDialog::SetOptions(TFindOptions options)
{
    FPrivate->FOptions = options;
    if (FPrivate->FDialog) FPrivate->ApplyOptions();
}

QString TFindDialog::FindText() const
{
    return FPrivate->FDialog ? FPrivate->FFindEdit->text() : FPrivate->FFindText;
}

// With the dialog built, setText also fires textChanged, which enables or disables Find Next to
// match.
void TFindDialog::SetFindText(const QString &text)
{
    FPrivate->FFindText = text;
    if (FPrivate->FDialog) FPrivate->FFindEdit->setText(text);
}

bool TFindDialog::Visible() const
{
    return FPrivate->FDialog && FPrivate->FDialog->isVisible();
}

QDialog *TFindDialog::Dialog() const
{
    return FPrivate->FDialog;
}

// Like the other control accessors, gives nullptr until Execute has built the dialog.
QLineEdit *TFindDialog::FindEdit() const
{
    return FPrivate->FDialog ? FPrivate->FFindEdit : nullptr;
}

QPushButton *TFindDialog::FindNextButton() const
{
    return FPrivate->FDialog ? FPrivate->FFindNext : nullptr;
}

QPushButton *TFindDialog::CancelButton() const
{
    return FPrivate->FDialog ? FPrivate->FCancel : nullptr;
}

QCheckBox *TFindDialog::MatchCaseCheck() const
{
    return FPrivate->FDialog ? FPrivate->FMatchCase : nullptr;
}

QCheckBox *TFindDialog::WholeWordCheck() const
{
    return FPrivate->FDialog ? FPrivate->FWholeWord : nullptr;
}

QGroupBox *TFindDialog::DirectionGroup() const
{
    return FPrivate->FDialog ? FPrivate->FDirection : nullptr;
}

// Returns at once, without waiting for the user; results arrive through OnFind. A null parentWnd
// means the active window.
bool TFindDialog::Execute(QWidget *parentWnd)
{
    TFindDialogPrivate &d = *FPrivate;
    if (!parentWnd) parentWnd = QApplication::activeWindow();
    QWidget *window = parentWnd ? parentWnd->window() : nullptr;
    if (d.FDialog && d.FDialog->parentWidget() != window) {
        // Opened for another window: it belongs to that one now.
        d.FDialog->setParent(window, d.FDialog->windowFlags());
    }
    if (!d.FDialog) d.CreateDialog(window);
    // A dialog already open keeps the target chosen when it was shown.
    if (window && !d.FDialog->isVisible()) {
        QWidget *focus = window->focusWidget();
        if (!focus || qobject_cast<QAbstractButton *>(focus)) {
            // A button only opened the dialog: the user works in the first other control.
            focus = nullptr;
            // The focus chain is a ring, so the walk ends on returning to window. With a button,
            // an edit and a list in that order, the edit is taken; with no match, focus stays
            // null.
            for (QWidget *w = window->nextInFocusChain(); w && w != window;
                 w = w->nextInFocusChain())
                if (w->window() == window && w->isVisible() && w->isEnabled() &&
                    (w->focusPolicy() & Qt::TabFocus) && !qobject_cast<QAbstractButton *>(w)) {
                    focus = w;
                    break;
                }
        }
        d.FReturnFocus = focus;
    }
    d.FDialog->show();
    d.FDialog->raise();
    d.FDialog->activateWindow();
    d.FFindEdit->setFocus();
    return true;
}

void TFindDialog::CloseDialog()
{
    // Leaves the focus alone when there is no open dialog.
    if (!FPrivate->FDialog || !FPrivate->FDialog->isVisible()) return;
    FPrivate->FDialog->hide();
    // hide() does not emit finished, so the focus is returned here directly.
    FPrivate->GiveFocusBack();
}

namespace {

// The exception text includes the caller's name and the message, so what could not be shown is
// still reported.
TApplication *RequireApplication(const char16_t *what, const QString &msg)
{
    if (!Application)
        throw EInvalidOperation(
            Format(u"%s \"%s\" needs the application object, and there is none"_s, {what, msg}));
    return Application;
}

} // namespace

void ShowMessage(const QString &msg)
{
    TApplication *app = RequireApplication(u"ShowMessage", msg);
    app->MessageBox({app->Title(), msg, mtCustom, {mbOK}});
}

// The type selects the caption, with mtCustom using the application's title; the result is
// whatever MessageBox returns. The help context is ignored.
int MessageDlg(const QString &msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int /*helpCtx*/)
{
    TApplication *app = RequireApplication(u"MessageDlg", msg);
    QString caption;
    switch (dlgType) {
    case mtWarning: caption = u"Warning"_s; break;
    case mtError: caption = u"Error"_s; break;
    case mtInformation: caption = u"Information"_s; break;
    case mtConfirmation: caption = u"Confirm"_s; break;
    case mtCustom: caption = app->Title(); break;
    }
    return app->MessageBox({caption, msg, dlgType, buttons});
}

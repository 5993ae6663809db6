#pragma once

#include "Controls.hpp"
#include "Forms.hpp"
#include "VclExport.hpp"

#include <QDialog>
#include <QObject>
#include <QString>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TFindDialogPrivate;

enum TFindOption {
    frDown,
    frFindNext,
    frHideMatchCase,
    frHideWholeWord,
    frHideUpDown,
    frMatchCase,
    frDisableMatchCase,
    frDisableUpDown,
    frDisableWholeWord,
    frWholeWord
};
using TFindOptions = TSet<TFindOption>;

// The platform's modeless find dialog, a non-visual component owned by its form: a find text
// field, a find-next command and Cancel; each frHide... option hides its control.
class VCL_EXPORT TFindDialog : public QObject {
    Q_OBJECT

public:
    explicit TFindDialog(QObject *owner);
    ~TFindDialog() override;

    TFindOptions Options() const;
    void SetOptions(TFindOptions options);
    QString FindText() const;
    void SetFindText(const QString &text);

    // Shows the dialog modeless, transient for parentWnd (nullptr: the active window). While it
    // is open, brings it to the front with its text kept. Returns true. When it closes, its
    // window is active again with the focus back where the user worked: the control that had
    // it, or, when that was a button (the one that opened the dialog), the window's first
    // control that is not one.
    bool Execute(QWidget *parentWnd = nullptr);
    void CloseDialog();
    bool Visible() const;

    // Raised for find-next, with FindText and Options as the user left them; guarded.
    TNotifyEvent OnFind;

    // The dialog's parts, created by the first Execute (nullptr before).
    QDialog *Dialog() const;
    QLineEdit *FindEdit() const;
    QPushButton *FindNextButton() const;
    QPushButton *CancelButton() const;
    QCheckBox *MatchCaseCheck() const;
    QCheckBox *WholeWordCheck() const;
    QGroupBox *DirectionGroup() const;

private:
    std::unique_ptr<TFindDialogPrivate> FPrivate; // the options and the dialog's window
};

// A message box titled with the application's title and an OK button.
VCL_EXPORT void ShowMessage(const QString &msg);
// A message box of the given kind and buttons, titled by its kind ("Warning", "Error",
// "Information", "Confirm"; the application's title for mtCustom); returns the modal result.
VCL_EXPORT int MessageDlg(const QString &msg, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                          int helpCtx = 0);

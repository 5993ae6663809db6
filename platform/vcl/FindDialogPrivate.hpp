#pragma once

#include <vcl/Dialogs.hpp>

#include <QPointer>
#include <QString>

class QCheckBox;
class QDialog;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// A find dialog's options and its window, made by the first Execute; kept out of TFindDialog
// so that what packages are built against stays the dialog's calls.
class TFindDialogPrivate {
public:
    explicit TFindDialogPrivate(TFindDialog *owner) : FOwner(owner) {}

    void CreateDialog(QWidget *parent);
    // Back to the window and the control the user worked in when the dialog opened.
    void GiveFocusBack();
    void ApplyOptions();
    void ReadControls();
    void FindNextClicked();

    TFindDialog *const FOwner; // not owned: the component whose state this is
    TFindOptions FOptions{frDown};
    QString FFindText;
    // The dialog widget is a child of the window it was opened for, so it may die with it.
    QPointer<QDialog> FDialog;
    QLineEdit *FFindEdit = nullptr; // children of FDialog
    QPushButton *FFindNext = nullptr;
    QPushButton *FCancel = nullptr;
    QCheckBox *FMatchCase = nullptr;
    QCheckBox *FWholeWord = nullptr;
    QGroupBox *FDirection = nullptr;
    QRadioButton *FUp = nullptr;
    QRadioButton *FDown = nullptr;
    QPointer<QWidget> FReturnFocus; // where the focus goes when the dialog closes
};

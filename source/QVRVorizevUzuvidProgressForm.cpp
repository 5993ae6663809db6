/*
 * Builds a small tool window around one progress bar: ShowProgress sets the bar's maximum before
 * the window appears and leaves its position alone, UpdateProgress moves the bar, and HideProgress
 * only hides the window.
 */
#include "QVRVorizevUzuvidProgressForm.h"

TfrmQVRVorizevUzuvidProgress::TfrmQVRVorizevUzuvidProgress(QWidget *Owner) : TForm(Owner)
{
    setupUi(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    SetBorderStyle(bsToolWindow);
    SetPosition(poMainFormCenter);
    SetColor(clBtnFace);
    Font()->SetName(QStringLiteral("Tahoma"));
    Font()->SetHeight(-11);
    SetClientWidth(477);
    SetClientHeight(37);
}

void TfrmQVRVorizevUzuvidProgress::ShowProgress(int iMax)
{
    pbProgress->SetMax(iMax);
    Show();
}

void TfrmQVRVorizevUzuvidProgress::UpdateProgress(int iPosition)
{
    pbProgress->SetPosition(iPosition);
}

void TfrmQVRVorizevUzuvidProgress::HideProgress()
{
    Hide();
}

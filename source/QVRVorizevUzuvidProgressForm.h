#pragma once

#include <vcl/ComCtrls.hpp>
#include <vcl/Forms.hpp>

#include "ui_QVRVorizevUzuvidProgressForm.h"

// The small tool window that counts packages while the viewer fills its tree.
class TfrmQVRVorizevUzuvidProgress : public TForm, private Ui::TfrmQVRVorizevUzuvidProgress {
public:
    explicit TfrmQVRVorizevUzuvidProgress(QWidget *Owner);

    void ShowProgress(int iMax);
    void UpdateProgress(int iPosition);
    void HideProgress();

    TProgressBar *ProgressBar() const { return pbProgress; }
};

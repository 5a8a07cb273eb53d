#pragma once

#include "dialog.h"

// The restart question (dialog 6456): "&Restart Now" ends it with IDYES, "&Don't Restart Now"
// (the default, and Escape) with IDNO.
class CRestartDialog : public CDialog {
    Q_OBJECT
public:
    explicit CRestartDialog(QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
};

#pragma once

#include "framework/dialog.h"

#include <string>

// The dialog of one text of the message list (layout 8).
class CMessageDialog : public CDialog {
    Q_OBJECT
public:
    explicit CMessageDialog(QWidget* parent = nullptr);

    // The text shown when the dialog opens and, after OK, the one entered.
    std::string Text;

protected:
    void OnInitDialog() override;
    void OnOK() override;
};

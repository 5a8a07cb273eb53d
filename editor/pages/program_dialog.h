#pragma once

#include "framework/dialog.h"
#include "pages/program_entry.h"

// The dialog of one program of the program list (layout 121): command, description and
// start directory, with a browse button for the command. OK is enabled only while the
// command is not empty.
class CProgramDialog : public CDialog {
    Q_OBJECT
public:
    explicit CProgramDialog(QWidget* parent = nullptr);

    // The values shown when the dialog opens and, after OK, those entered.
    CProgramEntry Entry;

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    void FollowCommand();
    void Browse();
};

#pragma once

#include "framework/dialog.h"

// The save-confirmation dialog (layout 136): save a change to the schedule file now, or
// keep it in the editor until Save; "do not ask again" stores the choice as the save
// option. While it exists, and after it, help opens the topic on saving changes.
class CSaveChangeDialog : public CDialog {
    Q_OBJECT
public:
    explicit CSaveChangeDialog(QWidget* parent = nullptr);
    ~CSaveChangeDialog() override;

    // Runs the dialog: true for "save now" (the first choice). Closing it in any other
    // way than OK keeps the change in the editor.
    bool Ask();

    int Choice = 0;   // index of the chosen radio button
    int DoNotAsk = 0; // the check box

protected:
    void OnInitDialog() override;
    void OnOK() override;
    void OnHelp() override;
};

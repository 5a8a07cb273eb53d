#pragma once

#include "dialog.h"

// The directory options (dialog 131): delete the toolkit directory, and take it out of the
// PATH. Deleting the directory implies taking it out of the PATH, so while the first is
// checked the second is checked and cannot be changed.
class CUninstallOptionsDialog : public CDialog {
    Q_OBJECT
public:
    explicit CUninstallOptionsDialog(QWidget* parent = nullptr);

    bool DeleteDirectory = true;
    bool RemoveFromPath = true;

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    void Exchange(bool save);
    // Reads the check boxes and applies the rule above to them.
    void ApplyRule();
    bool Connected = false;
};

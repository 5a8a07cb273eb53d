#pragma once

#include "framework/dialog.h"

// The About box (layout 100): string 62023, the program's file version and the version
// pair of the program file, in control 1111.
class CAboutDialog : public CDialog {
    Q_OBJECT
public:
    CAboutDialog(QString versionText, QWidget* parent = nullptr);
    // The text of control 1111: "<62023> : <file version>  (<major>.<minor>)".
    static QString VersionText(const QString& fileVersion, unsigned major, unsigned minor);

protected:
    void OnInitDialog() override;

private:
    QString Text;
};

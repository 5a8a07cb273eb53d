/*
 * Builds the About box's version line and shows it in control 1111 when the dialog opens. An empty
 * file version shows as "Unknown".
 */
#include "about_dialog.h"

#include "framework/resources.h"

#include <QLabel>

CAboutDialog::CAboutDialog(QString versionText, QWidget* parent)
    : CDialog(100, parent), Text(std::move(versionText)) {}

QString CAboutDialog::VersionText(const QString& fileVersion, unsigned major, unsigned minor) {
    return CResources::Instance().Text(62023) + " : " +
           (fileVersion.isEmpty() ? QString("Unknown") : fileVersion) +
           QString("  (%1.%2)").arg(major).arg(minor);
}

void CAboutDialog::OnInitDialog() {
    if (auto* label = Item<QLabel>(1111))
        label->setText(Text);
}

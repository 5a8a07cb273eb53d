/*
 * Builds the uninstaller's main window from the framework's resource texts and icon, sized from
 * the primary screen.
 */
#include "main_frame.h"

#include "resource_ids.h"

#include "resource_source.h"

#include <QGuiApplication>
#include <QScreen>

CMainFrame::CMainFrame(QWidget* parent) : CFrameWnd(parent) {
    setWindowTitle(FrameworkResources().Text(QxUninstRes::MainFrame));
    setWindowIcon(FrameworkResources().ApplicationIcon());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect whole = screen->geometry();
        // A 5% margin on the left and top with 90% of the size centres it; for a 1920x1080 screen:
        // x 96, y 54, 1728x972.
        setGeometry(whole.x() + whole.width() * 5 / 100, whole.y() + whole.height() * 5 / 100,
                    whole.width() * 90 / 100, whole.height() * 90 / 100);
    }
}

#pragma once

#include "frame_window.h"

// The uninstaller's main window: no menu, the template string as its title alone, 90% of the
// screen's width and height, centred.
class CMainFrame : public CFrameWnd {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
};

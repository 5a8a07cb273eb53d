#include "main_frame.h"

#include "framework/help.h"
#include "framework/resources.h"
#include "schedule_app.h"
#include "schedule_doc.h"
#include "schedule_view.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>

namespace {

// The tool bar: commands in order, 0 for a separator; the buttons take the images of
// bitmap 2 in order.
constexpr unsigned kToolBarButtons[] = {57601, 57603, 0,     0,     57635, 57634, 57637, 0,
                                        0,     32787, 32789, 32780, 32781, 0,     0,     32793};
constexpr int kButtonWidth = 16;

} // namespace

CMainFrame::CMainFrame(CScheduleApp& app) : App(app) {
    setObjectName("MainFrame");
    setWindowIcon(CResources::Instance().Icon(2));
    LoadMenu(2);
    CreateToolBar();
    CreateStatusBar();
    ViewWidget = new CScheduleView(*App.Document(), this);
    setCentralWidget(ViewWidget);
    RegisterCommands();
    resize(900, 500);

    connect(&CaptionTimer, &QTimer::timeout, this, [this] {
        if (!Minimized)
            App.SetMainCaption(false);
    });
    CaptionTimer.start(15000);
    connect(&IdleTimer, &QTimer::timeout, this, [this] { OnIdle(); });
    IdleTimer.start(1000);
}

void CMainFrame::CreateToolBar() {
    Tools = addToolBar(QString());
    Tools->setObjectName("59392");
    Tools->setIconSize(QSize(kButtonWidth, 15));
    const QPixmap strip = CResources::Instance().Bitmap(2);
    int image = 0;
    for (unsigned command : kToolBarButtons) {
        if (command == 0) {
            Tools->addSeparator();
            continue;
        }
        QAction* action = Action(command);
        if (action == nullptr)
            continue;
        action->setIcon(QIcon(strip.copy(image * kButtonWidth, 0, kButtonWidth, strip.height())));
        ++image;
        Tools->addAction(action);
    }
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->showMessage(CResources::Instance().Text(57345));
    for (unsigned pane : {59137u, 59138u, 59139u}) {
        auto* label = new QLabel(CResources::Instance().Text(pane), bar);
        label->setObjectName(QString::number(pane));
        label->setEnabled(false);
        bar->addPermanentWidget(label);
    }
    DatePane = new QLabel(bar);
    DatePane->setObjectName(QString::number(0xE707));
    TimePane = new QLabel(bar);
    TimePane->setObjectName(QString::number(0xE706));
    bar->addPermanentWidget(DatePane);
    bar->addPermanentWidget(TimePane);
}

void CMainFrame::RegisterCommands() {
    CScheduleDoc& doc = *App.Document();
    doc.RegisterCommands(*this);
    OnCommand(57665, [this] { close(); });
    OnCommand(57664, [this] { App.ShowAbout(); });
    OnCommand(
        59392, [this] { Tools->setVisible(!Tools->isVisible()); },
        [this](CCmdUI& state) { state.Checked = Tools->isVisible(); });
    OnCommand(
        59393, [this] { statusBar()->setVisible(!statusBar()->isVisible()); },
        [this](CCmdUI& state) { state.Checked = statusBar()->isVisible(); });
    OnCommand(32793, [] { CHelp::Open(150); });
    OnCommand(32794, [] { CHelp::Open(100); });
    OnCommand(57666, [] { CHelp::Open(100); });
    OnCommand(57667, [] { CHelp::Open(100); });
    OnCommand(57668, [] { CHelp::Open(100); });
    OnCommand(57669, [] { CHelp::Open(CHelp::Context()); });
    OnCommand(57670, [] { CHelp::Open(CHelp::Context()); });
    UpdateCommands();
}

void CMainFrame::OnIdle() {
    if (const auto panes = App.Document()->StatusPanes()) {
        DatePane->setText(QString::fromStdString(panes->first));
        TimePane->setText(QString::fromStdString(panes->second));
    }
    UpdateCommands();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!App.Document()->SaveModified()) {
        event->ignore();
        return;
    }
    event->accept();
}

void CMainFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized()) {
            Minimized = true;
            setWindowTitle(QString::fromStdString(App.Title));
        } else if (Minimized) {
            Minimized = false;
            App.SetMainCaption(true);
        }
    }
    CFrameWnd::changeEvent(event);
}

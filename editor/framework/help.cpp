/*
 * Opens help pages by context number, keeping the current context, the program's own help window
 * and the recorder in file-wide state. Open resolves a context to an existing page, falling back
 * to the contents page. It then records that context when a recorder is installed, and otherwise
 * hands the page to the desktop opener or to the own window. An opener that fails also sends the
 * page to the window.
 */
#include "help.h"

#include "modal.h"
#include "suite_files.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

std::uint16_t gContext = 150;
CHelpRecorder* gRecorder = nullptr;
// The window deletes itself on close; this guarded pointer then reads null, so the next
// ShowInWindow builds a new window.
QPointer<CHelpWindow> gWindow;

// The desktop's URL opener; empty when the desktop has none.
QString UrlOpener() {
    return QStandardPaths::findExecutable("xdg-open");
}

// Starts the desktop's opener on `page`; when it cannot start or reports that it could not
// open the page, the page goes to the own window instead.
void OpenInBrowser(const QString& opener, const QString& page) {
    // The process is parented to the application so that it outlives this call; each outcome
    // handled below deletes it once it is done.
    auto* process = new QProcess(qApp);
    process->setProgram(opener);
    process->setArguments({QUrl::fromLocalFile(page).toString()});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, page](QProcess::ProcessError error) {
                         // A process that fails to start never emits finished, so only this path
                         // cleans it up.
                         if (error == QProcess::FailedToStart) {
                             CHelp::ShowInWindow(page);
                             process->deleteLater();
                         }
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, page](int exitCode, QProcess::ExitStatus status) {
                         // A crash or a nonzero exit from the opener is taken as a failure to show
                         // the page.
                         if (status != QProcess::NormalExit || exitCode != 0)
                             CHelp::ShowInWindow(page);
                         process->deleteLater();
                     });
    process->start();
}

} // namespace

QString CHelp::Directory() {
    const char* overridden = std::getenv("QX_HELP_DIR");
    // An empty QX_HELP_DIR counts as unset.
    if (overridden != nullptr && *overridden != '\0')
        return QString::fromLocal8Bit(overridden);
    return QString::fromStdString(SuiteDataPath("help"));
}

QString CHelp::PagePath(std::uint16_t context) {
    return Directory() + "/" + QString::number(context) + ".html";
}

bool CHelp::Open(std::uint16_t context) {
    QString page = PagePath(context);
    // A context whose page is missing falls back to context 100, and that is also the context a
    // recorder receives.
    if (!QFileInfo::exists(page)) {
        context = kContentsContext;
        page = PagePath(context);
    }
    if (!QFileInfo::exists(page)) {
        ShowMessage("No help was found in " + Directory().toStdString() + ".",
                    MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // With a recorder installed nothing is opened, yet the result is the same as for a successful
    // open.
    if (gRecorder != nullptr) {
        gRecorder->Opened.push_back(context);
        return true;
    }
    const QString opener = UrlOpener();
    if (opener.isEmpty())
        ShowInWindow(page);
    else
        OpenInBrowser(opener, page);
    return true;
}

void CHelp::ShowInWindow(const QString& page) {
    if (gWindow == nullptr) {
        gWindow = new CHelpWindow;
        gWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    gWindow->ShowPage(page);
}

CHelpWindow* CHelp::Window() {
    return gWindow;
}

std::uint16_t CHelp::Context() {
    return gContext;
}
void CHelp::SetContext(std::uint16_t context) {
    gContext = context;
}

CHelpWindow::CHelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), Pages(new QTextBrowser(this)), Back(new QToolButton(this)),
      Forward(new QToolButton(this)) {
    setObjectName("HelpWindow");
    Back->setText(tr("< &Back"));
    Forward->setText(tr("&Forward >"));
    auto* contents = new QToolButton(this);
    contents->setText(tr("&Contents"));
    Back->setEnabled(false);
    Forward->setEnabled(false);
    connect(Back, &QToolButton::clicked, Pages, &QTextBrowser::backward);
    connect(Forward, &QToolButton::clicked, Pages, &QTextBrowser::forward);
    connect(contents, &QToolButton::clicked, this,
            [this] { ShowPage(CHelp::PagePath(CHelp::kContentsContext)); });
    // Back and Forward follow the browser's history, so each is enabled only when there is a page
    // to go to.
    connect(Pages, &QTextBrowser::backwardAvailable, Back, &QToolButton::setEnabled);
    connect(Pages, &QTextBrowser::forwardAvailable, Forward, &QToolButton::setEnabled);
    connect(Pages, &QTextBrowser::sourceChanged, this,
            [this] { setWindowTitle(Pages->documentTitle()); });
    Pages->setOpenLinks(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Back);
    buttons->addWidget(Forward);
    buttons->addWidget(contents);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Pages);
    resize(560, 460);
}

void CHelpWindow::ShowPage(const QString& page) {
    Pages->setSource(QUrl::fromLocalFile(page));
    show();
    raise();
    activateWindow();
}

// Recorders nest as a stack: each remembers the one it displaced and puts it back when destroyed,
// so they must be destroyed in reverse order.
CHelpRecorder::CHelpRecorder() : Previous(gRecorder) {
    gRecorder = this;
}
CHelpRecorder::~CHelpRecorder() {
    gRecorder = Previous;
}
CHelpRecorder* CHelpRecorder::Current() {
    return gRecorder;
}

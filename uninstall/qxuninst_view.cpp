/*
 * Runs the uninstaller from its view. The first OnUpdate posts a private event to the view. The
 * event's handler runs the dialogs and removal steps once, while paintEvent draws the gradient.
 * Posting lets the updating call return before any dialog opens, and the Posted flag stops later
 * updates from queuing the sequence again.
 */
#include "qxuninst_view.h"

#include "removal_steps.h"
#include "resource_ids.h"
#include "restart_dialog.h"
#include "uninstall_options_dialog.h"

#include "dialog.h"
#include "modal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <array>

CQXUninstView::CQXUninstView(CDocument& document, std::string programPath, QWidget* parent)
    : CView(document, parent), Program(std::move(programPath)) {
    // Erasing paints nothing: the gradient covers every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CQXUninstView::OnUpdate() {
    if (Posted)
        return;
    Posted = true;
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kRunSequenceMessage)));
}

bool CQXUninstView::event(QEvent* event) {
    if (event->type() == static_cast<QEvent::Type>(kRunSequenceMessage)) {
        RunSequence();
        return true;
    }
    return CView::event(event);
}

void CQXUninstView::paintEvent(QPaintEvent* event) {
    std::array<QColor, 256> brushes;
    for (int i = 0; i < 256; ++i)
        brushes[static_cast<std::size_t>(i)] = QColor(0, 0, 255 - i);
    QPainter painter(this);
    const int rowHeight = height();
    const QRect area = event->rect();
    // Only the damaged rows are filled, one pixel high each; in a 512-row view, row 256 gets brush
    // 256*255/512 = 127.
    for (int y = area.top(); y <= area.bottom() && y < rowHeight; ++y)
        painter.fillRect(0, y, width(), 1,
                         brushes[static_cast<std::size_t>(BrushIndex(y, rowHeight))]);
}

void CQXUninstView::RunSequence() {
    CDialog confirm(QxUninstRes::ConfirmDialog, this);
    if (confirm.DoModal() == IDOK) {
        // The flag is stored before the options dialog so that the outcome dialog can choose
        // between complete and incomplete.
        AllRemovedFlag = RemoveToolkit(Program);
        CUninstallOptionsDialog options(this);
        options.DoModal();
        CDialog outcome(
            AllRemovedFlag ? QxUninstRes::CompleteDialog : QxUninstRes::IncompleteDialog, this);
        outcome.DoModal();
        // The options' fields are read whatever the options dialog returned.
        FinishDirectoryAndPath(Program, options.DeleteDirectory, options.RemoveFromPath);
        CRestartDialog restart(this);
        if (restart.DoModal() == IDYES)
            RestartComputer();
    }
    // Emitted whether or not the user confirmed; the top-level window then closes unless the view
    // is itself that window.
    emit SequenceFinished();
    if (QWidget* frame = window(); frame != this)
        frame->close();
}

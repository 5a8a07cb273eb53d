/*
 * Finds the run log beside a schedule file and reads one event's recorded runs from it. The dialog
 * lists those runs in reverse of their recorded order and shows the captured output of the
 * selected run. Shown keeps the runs in list order, so a list row indexes straight into it.
 */
#include "run_history_dialog.h"

#include "framework/help.h"
#include "framework/resource_source.h"
#include "resource_ids.h"
#include "run_log.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Formatted(unsigned id, const std::string& argument) {
    // Every "%s" in the resource text is replaced.
    return FrameworkResources().Text(id).replace("%s", QString::fromStdString(argument));
}

} // namespace

std::string ScheduleRunLogPath(const std::string& schedulePath) {
    // For "/srv/s/plan.sch" the directory is "/srv/s" and the second target path is
    // "/srv/s/qx_sched.log". With no '/', "." is used.
    const std::size_t slash = schedulePath.rfind('/');
    const std::string directory =
        slash == std::string::npos ? std::string(".") : schedulePath.substr(0, slash);
    return RunLogPath(CRunLogTarget{schedulePath, directory + "/qx_sched.log", nullptr});
}

std::optional<CRunRecord> LastRecordedRun(const std::string& schedulePath,
                                          const std::string& eventName) {
    std::string error;
    const auto runs =
        ReadRunHistory(HistoryPathFor(ScheduleRunLogPath(schedulePath)), eventName, error);
    // A read error or an empty history both give nothing; the error text is discarded.
    if (!runs || runs->empty())
        return std::nullopt;
    return runs->back();
}

std::string RunSummary(const CRunRecord& record) {
    return StartText(record.StartMs) + ", " + RunResultText(record);
}

CRunHistoryDialog::CRunHistoryDialog(const std::string& schedulePath, const std::string& eventName,
                                     QWidget* parent)
    : QDialog(parent), RunLog(ScheduleRunLogPath(schedulePath)) {
    setWindowTitle(Formatted(QxStr::HistoryCaption, eventName));
    std::string error;
    auto runs = ReadRunHistory(HistoryPathFor(RunLog), eventName, error);
    // If the read fails, Shown stays empty and the list has no rows.
    if (runs)
        Shown.assign(runs->rbegin(), runs->rend());

    auto* layout = new QVBoxLayout(this);
    RunList = new QTreeWidget(this);
    // Object names are the control ids as text, so other code can find these widgets by id.
    RunList->setObjectName(QString::number(QxCtl::HistoryRuns));
    RunList->setRootIsDecorated(false);
    RunList->setHeaderLabels(FrameworkResources().Text(QxStr::HistoryColumns).split('\n'));
    for (const CRunRecord& run : Shown) {
        const bool ran = run.End != RunEnd::NotStarted;
        auto* item = new QTreeWidgetItem(
            RunList, {QString::fromStdString(StartText(run.StartMs)),
                      QString::fromStdString(RunResultText(run)),
                      ran ? QString::fromStdString(DurationText(run.DurationMs)) : QString()});
        // Failed runs have their result column coloured.
        if (!run.Succeeded())
            item->setForeground(1, QColor(0xb0, 0x20, 0x20));
    }
    RunList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(RunList, 2);

    auto* label = new QLabel(
        FrameworkResources().Text(Shown.empty() ? QxStr::HistoryNone : QxStr::HistoryOutputLabel),
        this);
    label->setWordWrap(true);
    layout->addWidget(label);
    OutputText = new QPlainTextEdit(this);
    OutputText->setObjectName(QString::number(QxCtl::HistoryOutput));
    OutputText->setReadOnly(true);
    OutputText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(OutputText, 3);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(FrameworkResources().Text(QxStr::HistoryClose),
                                            QDialogButtonBox::RejectRole);
    close->setObjectName(QString::number(QxCtl::Cancel));
    QPushButton* help = buttons->addButton(QDialogButtonBox::Help);
    help->setObjectName(QString::number(QxCtl::HelpButton));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { CHelp::Open(QxHelp::History); });
    layout->addWidget(buttons);

    connect(RunList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // The rows are top-level items added in Shown order, so the item index is the Shown index.
        ShowOutput(current ? RunList->indexOfTopLevelItem(current) : -1);
    });
    // Selecting the first row shows its output at once.
    if (!Shown.empty())
        RunList->setCurrentItem(RunList->topLevelItem(0));
    CHelp::SetContext(QxHelp::History);
    resize(620, 460);
}

void CRunHistoryDialog::ShowOutput(int row) {
    // An out-of-range row, including -1 for no current item, clears the output.
    if (row < 0 || row >= static_cast<int>(Shown.size())) {
        OutputText->clear();
        return;
    }
    std::string error;
    // The output is read from the log on every selection; nothing is cached.
    const auto output = ReadRunOutput(RunLog, Shown[static_cast<std::size_t>(row)], error);
    if (output)
        OutputText->setPlainText(
            QString::fromUtf8(output->data(), static_cast<qsizetype>(output->size())));
    else
        OutputText->setPlainText(FrameworkResources().Text(QxStr::HistoryNoOutput));
}

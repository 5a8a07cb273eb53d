#include "schedule_view.h"

#include "framework/resources.h"
#include "locale_date_time.h"
#include "schedule_doc.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Line `index` of list string `id`, or empty.
QString Line(unsigned id, std::size_t index) {
    const auto lines = CResources::Instance().Lines(id);
    return index < lines.size() ? QString::fromStdString(lines[index]) : QString();
}

QString TypeText(EventType type) {
    switch (type) {
    case EventType::Norrik:
        return Line(62016, 0);
    case EventType::Spawn:
        return Line(62016, 1);
    case EventType::Message:
        return Line(62016, 2);
    default:
        return {};
    }
}

QString FrequencyText(const CScheduleEvent& event) {
    const auto unit = static_cast<int>(event.PeriodUnits);
    if (unit >= 1 && unit <= 5)
        return QString::number(event.PeriodValue) + " " +
               Line(62002, static_cast<std::size_t>(unit - 1));
    if (event.PeriodUnits == PeriodUnit::Once)
        return CResources::Instance().Text(62018);
    return {};
}

} // namespace

CScheduleView::CScheduleView(CScheduleDoc& document, QWidget* parent)
    : CView(document, parent), Doc(document), Rows(new QTreeWidget(this)) {
    Rows->setObjectName("101");
    Rows->setRootIsDecorated(false);
    Rows->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Rows->setColumnCount(6);
    QStringList header;
    for (const auto& line : CResources::Instance().Lines(62015))
        header << QString::fromStdString(line);
    Rows->setHeaderLabels(header);
    const int widths[] = {40, 150, 100, 150, 100, 300};
    for (int column = 0; column < 6; ++column)
        Rows->setColumnWidth(column, widths[column]);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Rows);
}

void CScheduleView::OnUpdate() {
    Rows->setFont(Doc.DisplayFont());
    Rows->clear();
    const CIntlSettings intl = ReadIntlSettings();
    const auto dayNames = CResources::Instance().Lines(61903);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(Doc.Events().size()));
    for (const auto& stored : Doc.Events()) {
        CScheduleEvent event = *stored;
        event.CatchUp();
        QStringList cells;
        cells << (event.Enabled ? QString(QChar(0x2022)) : QString())
              << QString::fromStdString(FormatLocaleDateTime(event.NextTime, intl, dayNames))
              << TypeText(event.EventType) << QString::fromStdString(event.Name)
              << FrequencyText(event) << QString::fromStdString(event.Description);
        auto* item = new QTreeWidgetItem(cells);
        item->setTextAlignment(0, Qt::AlignHCenter);
        items << item;
    }
    Rows->addTopLevelItems(items);
}

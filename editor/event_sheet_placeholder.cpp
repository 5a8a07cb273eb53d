/*
 * Runs a one-page property sheet over a schedule event. The page fills its name and description
 * controls from the event when its dialog is initialized. The two texts go back into the event
 * only when the sheet's DoModal returns 1.
 */
#include "event_sheet_placeholder.h"

#include "framework/data_exchange.h"
#include "framework/property_sheet.h"
#include "resource_ids.h"
#include "schedule_event.h"

#include <QApplication>

namespace {

constexpr unsigned kNameEdit = 1007;
constexpr unsigned kDescriptionEdit = 1060;
constexpr std::uint16_t kMainPageHelp = 211;

class CPlaceholderPage : public CPropertyPage {
public:
    explicit CPlaceholderPage(CScheduleEvent& event)
        : CPropertyPage(QxRes::MainEventPage, kMainPageHelp), Event(event) {}
    void Save() {
        // Without a created page window there are no controls to read, so the event keeps its
        // texts.
        if (!WasCreated())
            return;
        ExchangeText(*Window(), kNameEdit, Event.Name, true);
        ExchangeText(*Window(), kDescriptionEdit, Event.Description, true);
    }

protected:
    void OnInitDialog() override {
        ExchangeText(*Window(), kNameEdit, Event.Name, false);
        ExchangeText(*Window(), kDescriptionEdit, Event.Description, false);
    }

private:
    CScheduleEvent& Event;
};

} // namespace

bool OpenEventSheetPlaceholder(CScheduleEvent& event, const QString& caption) {
    CPlaceholderPage page(event);
    CPropertySheet sheet(caption, QApplication::activeWindow());
    sheet.AddPage(page);
    if (sheet.DoModal() != 1)
        return false;
    page.Save();
    return true;
}

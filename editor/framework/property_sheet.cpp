/*
 * Shows a modal dialog of tabbed pages, each built from a dialog layout of the resource source
 * only when its tab is first shown. CPropertySheet keeps the pages in tab order, so a tab index is
 * also an index into Pages, and Current is the page last activated, or -1 before DoModal. Tab
 * changes made by the user or by SetActivePage pass through OnTabChanging, which may refuse them.
 * After that comes Activate, which creates the page on first use and calls OnSetActive every time.
 */
#include "property_sheet.h"

#include "dialog.h"
#include "help.h"
#include "modal.h"
#include "resource_source.h"

#include "qx_schui.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

CPropertyPage::CPropertyPage(unsigned templateId, std::uint16_t helpContext)
    : Template(templateId), HelpContext(helpContext) {}

CPropertyPage::~CPropertyPage() = default;

QString CPropertyPage::Title() const {
    const QxSchuiDialog* layout = FrameworkResources().Dialog(Template);
    // Falls back to the template number as text when the source has no such layout.
    return layout != nullptr ? QString::fromUtf8(layout->Caption) : QString::number(Template);
}

void CPropertyPage::OnSetActive() {
    CHelp::SetContext(HelpContext);
}

void CPropertyPage::Create(QWidget& host) {
    PageWindow = new QWidget(&host);
    PageWindow->setObjectName(QString::number(Template));
    CreateControls(Template, *PageWindow);
    PageWindow->show();
    // Runs after CreateControls, so an override finds the page's controls already there.
    OnInitDialog();
}

CPropertySheet::CPropertySheet(const QString& caption, QWidget* parent)
    : QDialog(parent), TabWidget(new QTabWidget(this)),
      ButtonBox(new QDialogButtonBox(
          QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this)) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TabWidget);
    layout->addWidget(ButtonBox);
    // The buttons are named by number, the way Item() looks controls up, so a caller or test can
    // find OK, Cancel and Help by name.
    ButtonBox->button(QDialogButtonBox::Ok)->setObjectName("1");
    ButtonBox->button(QDialogButtonBox::Cancel)->setObjectName("2");
    ButtonBox->button(QDialogButtonBox::Help)->setObjectName("9");
    connect(ButtonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            [this] { OnOK(); });
    connect(ButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            [this] { OnCancel(); });
    connect(ButtonBox->button(QDialogButtonBox::Help), &QPushButton::clicked, this,
            [this] { OnHelp(); });
    connect(TabWidget, &QTabWidget::currentChanged, this, [this](int index) {
        // An index of -1 comes when no tab is left; an index equal to Current is a change already
        // handled by Activate or restored after a refusal.
        if (index == Current || index < 0)
            return;
        if (!OnTabChanging(index)) {
            // Blocking the signals keeps this revert from running the handler a second time.
            const QSignalBlocker block(TabWidget);
            TabWidget->setCurrentIndex(Current);
            return;
        }
        Activate(index);
    });
}

void CPropertySheet::AddPage(CPropertyPage& page) {
    Pages.push_back(&page);
    auto* host = new QWidget;
    // The empty host holds the tab's place and size until the page is created inside it.
    host->setMinimumSize(LayoutSize(page.TemplateId(), host->font()));
    const QSignalBlocker block(TabWidget); // adding the first tab is no showing of it
    // Without the blocker the first addTab would report index 0 as current, and the page would be
    // created before DoModal.
    TabWidget->addTab(host, page.Title());
}

void CPropertySheet::SetButtonTexts(const std::vector<std::string>& captions) {
    const QDialogButtonBox::StandardButton buttons[] = {
        QDialogButtonBox::Ok, QDialogButtonBox::Cancel, QDialogButtonBox::Help};
    for (std::size_t i = 0; i < captions.size() && i < std::size(buttons); ++i)
        ButtonBox->button(buttons[i])->setText(QString::fromStdString(captions[i]));
}

CPropertyPage* CPropertySheet::ActivePage() const {
    // Current always comes from a tab index, and tabs are added together with pages, so it stays
    // inside Pages.
    return Current >= 0 ? Pages[static_cast<std::size_t>(Current)] : nullptr;
}

int CPropertySheet::ActiveIndex() const {
    return Current;
}

void CPropertySheet::SetActivePage(int index) {
    // Goes through the currentChanged handler, so OnTabChanging can refuse; setting the index that
    // is already current does nothing.
    TabWidget->setCurrentIndex(index);
}

void CPropertySheet::Activate(int index) {
    Current = index;
    CPropertyPage& page = *Pages[static_cast<std::size_t>(index)];
    if (!page.WasCreated())
        page.Create(*TabWidget->widget(index));
    page.OnSetActive();
}

void CPropertySheet::OnHelp() {
    CHelp::Open(CHelp::Context());
}

int CPropertySheet::DoModal() {
    // Activates the first page only if no page was activated before; with the signals blocked the
    // handler does not activate it a second time.
    if (Current < 0 && !Pages.empty()) {
        const QSignalBlocker block(TabWidget);
        TabWidget->setCurrentIndex(0);
        Activate(0);
    }
    return RunModal(*this);
}

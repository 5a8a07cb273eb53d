#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QTabWidget;
class QDialogButtonBox;
class CPropertySheet;

// One page of a property sheet, on a dialog layout of the resource library. Its window is
// created only when the page is first shown, so a page that was never shown has no window
// (Window() stays null) and its stored values are all it has.
class CPropertyPage {
public:
    CPropertyPage(unsigned templateId, std::uint16_t helpContext);
    virtual ~CPropertyPage();
    CPropertyPage(const CPropertyPage&) = delete;
    CPropertyPage& operator=(const CPropertyPage&) = delete;

    QWidget* Window() const { return PageWindow; }
    bool WasCreated() const { return PageWindow != nullptr; }
    unsigned TemplateId() const { return Template; }
    QString Title() const;

    template <typename T = QWidget> T* Item(unsigned id) const {
        return PageWindow != nullptr ? PageWindow->findChild<T*>(QString::number(id)) : nullptr;
    }

protected:
    // Called once, right after the page's window and controls were made.
    virtual void OnInitDialog() {}
    // Called every time the page is shown; sets the help context by default.
    virtual void OnSetActive();

private:
    friend class CPropertySheet;
    void Create(QWidget& host);

    unsigned Template;
    std::uint16_t HelpContext;
    QWidget* PageWindow = nullptr; // owned by its Qt parent, the sheet's tab
};

// A modal sheet of pages in tabs with OK, Cancel and Help. The pages are owned by the
// caller and must outlive the sheet.
class CPropertySheet : public QDialog {
    Q_OBJECT
public:
    explicit CPropertySheet(const QString& caption, QWidget* parent = nullptr);
    void AddPage(CPropertyPage& page);
    CPropertyPage* ActivePage() const;
    int ActiveIndex() const;
    void SetActivePage(int index);
    int DoModal();

    // Gives the OK, Cancel and Help buttons the texts of `captions`, in this order (a list
    // string of the resources); buttons without a text keep theirs.
    void SetButtonTexts(const std::vector<std::string>& captions);

    QTabWidget* Tabs() const { return TabWidget; }
    QDialogButtonBox* Buttons() const { return ButtonBox; }

protected:
    virtual void OnOK() { done(1); }
    virtual void OnCancel() { done(2); }
    virtual void OnHelp();
    // A tab is about to become active; false keeps the current one.
    virtual bool OnTabChanging(int /*index*/) { return true; }
    void reject() override { OnCancel(); }

private:
    void Activate(int index);

    std::vector<CPropertyPage*> Pages;
    QTabWidget* TabWidget;
    QDialogButtonBox* ButtonBox;
    int Current = -1;
};

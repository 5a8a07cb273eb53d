#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

class QWidget;
struct QxSchuiDialog;

// Creates the controls of dialog layout `id` of the resource library as children of
// `parent`: one widget per control, named by its number ("1007"), placed by its dialog
// units. The parent is resized to the layout. False when there is no such layout.
bool CreateControls(unsigned id, QWidget& parent);

// The size of dialog layout `id` in pixels for the given font; empty when there is none.
QSize LayoutSize(unsigned id, const QFont& font);

// Puts `replacement` in place of the plain control numbered `id` that a layout made: it takes
// the control's number, place, size, enabled and shown state and its place in the tab
// order, and the plain control is deleted. Returns `replacement`, now a child of `parent`;
// when there is no such control it is still made a child, unplaced, and named.
QWidget* ReplaceControl(QWidget& parent, unsigned id, QWidget* replacement);
template <typename T> T* ReplaceControlWith(QWidget& parent, unsigned id, T* replacement) {
    ReplaceControl(parent, id, replacement);
    return replacement;
}

// The child control numbered `id`, or null.
template <typename T = QWidget> T* Control(const QWidget& parent, unsigned id) {
    return parent.findChild<T*>(QString::number(id));
}

// A modal dialog built from a layout of the resource library. Its buttons 1 (OK), 2
// (Cancel) and 9 (Help) call OnOK, OnCancel and OnHelp; derived dialogs fill their
// controls in OnInitDialog and read them in OnOK.
class CDialog : public QDialog {
    Q_OBJECT
public:
    CDialog(unsigned templateId, QWidget* parent = nullptr);

    // Builds the controls (once), runs OnInitDialog and the dialog; the result is IDOK
    // (1) or IDCANCEL (2) or what EndDialog was given.
    int DoModal();
    void EndDialog(int result) { done(result); }

    template <typename T = QWidget> T* Item(unsigned id) const { return Control<T>(*this, id); }
    unsigned TemplateId() const { return Template; }

protected:
    virtual void OnInitDialog() {}
    virtual void OnOK() { EndDialog(1); }
    virtual void OnCancel() { EndDialog(2); }
    virtual void OnHelp() {}
    void reject() override { OnCancel(); }

private:
    unsigned Template;
    bool Created = false;
};

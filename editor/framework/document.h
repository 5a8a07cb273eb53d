#pragma once

#include <QWidget>

#include <vector>

class CView;

// The framework's document: the data a program edits, the views that show it, and the
// modified flag; it signals every change the commands' states depend on. The document does not own
// its views; views register themselves.
class CDocument : public QObject {
    Q_OBJECT
public:
    CDocument() = default;
    virtual ~CDocument();
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    bool IsModified() const { return Modified; }
    void SetModifiedFlag(bool modified = true);

    void AddView(CView& view);
    void RemoveView(CView& view);
    const std::vector<CView*>& Views() const { return ViewList; }
    // Tells every view to show the document afresh, then says the document changed.
    void UpdateAllViews();
    // Says that something the commands depend on changed (the modified flag, the events,
    // a clipboard).
    void NotifyChanged() { emit Changed(); }

signals:
    void Changed();

private:
    bool Modified = false;
    std::vector<CView*> ViewList;
};

// A window that shows a document.
class CView : public QWidget {
    Q_OBJECT
public:
    explicit CView(CDocument& document, QWidget* parent = nullptr);
    ~CView() override;
    CDocument& Document() const { return *Doc; }
    // Shows the document afresh.
    virtual void OnUpdate() = 0;

private:
    friend class CDocument;
    CDocument* Doc;
};

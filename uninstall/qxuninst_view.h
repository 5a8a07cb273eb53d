#pragma once

#include "document.h"

#include <string>

// The document of the uninstaller: it has nothing to hold.
class CQXUninstDoc : public CDocument {
    Q_OBJECT
};

// The uninstaller's view: paints the blue-to-black gradient and, once it has been shown the
// document, runs the whole sequence of dialogs and removal steps once. Holds the all-removed
// flag that chooses the closing dialog.
class CQXUninstView : public CView {
    Q_OBJECT
public:
    // The message the view posts to itself to run the sequence.
    static constexpr int kRunSequenceMessage = 1124;

    CQXUninstView(CDocument& document, std::string programPath, QWidget* parent = nullptr);

    void OnUpdate() override;

    // The brush of pixel row `y` in a view `height` rows high: y * 255 / height, of 256
    // brushes from blue 255 (brush 0) down to black (brush 255).
    static int BrushIndex(int y, int height) { return height > 0 ? y * 255 / height : 0; }

    const std::string& ProgramPath() const { return Program; }
    bool AllRemoved() const { return AllRemovedFlag; }

    // The sequence: confirmation, removal, options, outcome, script and PATH, restart
    // question; then the main window closes.
    void RunSequence();

signals:
    void SequenceFinished();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::string Program;
    bool AllRemovedFlag = false;
    bool Posted = false;
};

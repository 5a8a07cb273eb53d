#pragma once

#include <QPoint>
#include <QTimer>
#include <QToolBar>

class CFrameWnd;

// The small light-yellow window that shows a tool-bar button's name.
class CTipWindow : public QWidget {
    Q_OBJECT
public:
    explicit CTipWindow(int pointSize);
    // Shows `text` for `command` near the pointer at `pointer` (screen coordinates).
    void ShowTip(unsigned command, const QString& text, const QPoint& pointer);
    void HideTip();
    unsigned Command() const { return ShownCommand; }
    QString Text() const { return TipText; }

    int VerticalOffset = 0;
    int Margin = 3;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString TipText;
    unsigned ShownCommand = 0;
};

// A tool bar that shows a tip window with a button's name when the pointer rests on the
// button, and puts the button's prompt into the status bar. Qt's own tool tips and status
// tips of the buttons are replaced by these.
class CToolTipBar : public QToolBar {
    Q_OBJECT
public:
    explicit CToolTipBar(CFrameWnd& frame);
    ~CToolTipBar() override;

    // Adds the action of a command as a button that the bar watches.
    void AddButton(QAction* action);

    void SetTipsOn(bool on);
    bool TipsOn() const { return Tips; }
    void SetPromptsOn(bool on) { Prompts = on; }
    void SetDelay(int milliseconds) { Delay = milliseconds; }
    int DelayMilliseconds() const { return Delay; }
    void SetVerticalOffset(int offset) { Tip->VerticalOffset = offset; }
    int VerticalOffset() const { return Tip->VerticalOffset; }
    void SetMargin(int margin) { Tip->Margin = margin; }
    int Margin() const { return Tip->Margin; }
    void SetTipFont(const QFont& font) { Tip->setFont(font); }

    CTipWindow* TipWindow() const { return Tip; }
    // The text a tip shows for a command: its menu text up to "..." or a tab, without "&".
    QString TipText(unsigned command) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsActive() const;
    void OnPointerMoved(const QPoint& global, QWidget* under);
    void OnDelayOver();
    void ClearPrompt();
    void HideTip();

    CFrameWnd& Frame;
    CTipWindow* Tip;
    QTimer DelayTimer;
    unsigned ShownCommand = 0;
    unsigned CommandUnderPointer = 0;
    int Delay = 500;
    QPoint PointerPosition;
    QPoint LastPointer;
    bool ButtonHeld = false;
    bool Prompts = true;
    bool Tips = false;
    static constexpr int kTipPointSize = 8;
};

#pragma once

#include <QLineEdit>

// A single-line edit with a small companion control (arrows or a drop-down button) inside
// its right edge. The companion is a child of the edit, so it shows, hides, enables and
// disables with it; the text keeps clear of it.
class CCompanionEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CCompanionEdit(QWidget* parent = nullptr);
    // The arrows or the drop-down button.
    QWidget* CompanionControl() const { return CompanionWidget; }

protected:
    // Makes `companion` (a child of this edit) the companion, `gap` pixels from the right.
    void SetCompanion(QWidget* companion, int gap);
    void resizeEvent(QResizeEvent* event) override;
    // Up and Down step as the companion's arrows do; other keys go to OnKey first.
    void keyPressEvent(QKeyEvent* event) override;
    // A key that types a character; false swallows it, true passes it to the edit.
    virtual bool OnCharacter(QKeyEvent& event) = 0;
    // After a key passed on to the edit.
    virtual void OnCharacterTyped() {}
    // One step up (+1) or down (-1).
    virtual void Step(int direction) = 0;

private:
    void PlaceCompanion();

    QWidget* CompanionWidget = nullptr;
    int Gap = 0;
};

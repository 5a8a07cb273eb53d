#pragma once

#include "controls/companion_edit.h"

// A count from 1 to a maximum (999 unless given) with arrows: only digits and backspace are
// typed, at most as many digits as the maximum has; the arrows step by one inside the range.
// A typed value can still lie above the maximum (99999 in a field of 65535): the page that
// reads it refuses it.
class CNumberEdit : public CCompanionEdit {
    Q_OBJECT
public:
    static constexpr int kMinimum = 1;
    static constexpr int kMaximum = 999;

    explicit CNumberEdit(QWidget* parent = nullptr, int maximum = kMaximum);

    // Shows the value in decimal, selects it all and takes the focus.
    void SetValue(int value);
    // The last value typed or stepped; 0 when the field is empty.
    int GetValue() const { return Value; }
    int Maximum() const { return Highest; }

protected:
    bool OnCharacter(QKeyEvent& event) override;
    void Step(int direction) override;

private:
    int Highest = kMaximum;
    int Value = 1;
};

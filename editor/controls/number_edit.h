#pragma once

#include "controls/companion_edit.h"

#include <cstdint>

// A count from 1 to 999 with arrows: only digits and backspace are typed, at most three
// digits; the arrows step by one inside the range.
class CNumberEdit : public CCompanionEdit {
    Q_OBJECT
public:
    static constexpr int kMinimum = 1;
    static constexpr int kMaximum = 999;

    explicit CNumberEdit(QWidget* parent = nullptr);

    // Shows the value in decimal, selects it all and takes the focus.
    void SetValue(int value);
    // The last value typed or stepped; 0 when the field is empty.
    int GetValue() const { return Value; }

protected:
    bool OnCharacter(QKeyEvent& event) override;
    void Step(int direction) override;

private:
    std::uint16_t Value = 1;
};

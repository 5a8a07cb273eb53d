#include "controls/number_edit.h"

#include "controls/spin_button.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

CNumberEdit::CNumberEdit(QWidget* parent) : CCompanionEdit(parent) {
    setMaxLength(3);
    // Pasted text is held to the same digits as typed text.
    setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), this));
    auto* arrows = new CSpinButton(this);
    connect(arrows, &CSpinButton::Stepped, this, [this](int direction) { Step(direction); });
    SetCompanion(arrows, 2);
    setText(QString::number(Value));
    // Typed, pasted or shown: the value is the number of the text, 0 when it is empty.
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { Value = static_cast<std::uint16_t>(text.toInt()); });
}

void CNumberEdit::SetValue(int value) {
    Value = static_cast<std::uint16_t>(value);
    setText(QString::number(Value));
    selectAll();
    setFocus();
}

bool CNumberEdit::OnCharacter(QKeyEvent& event) {
    return event.key() == Qt::Key_Backspace ||
           (event.text().size() == 1 && event.text()[0].isDigit() &&
            event.text()[0].unicode() < 128);
}

void CNumberEdit::Step(int direction) {
    if (direction > 0 && Value < kMaximum)
        SetValue(Value + 1);
    else if (direction < 0 && Value > kMinimum)
        SetValue(Value - 1);
}

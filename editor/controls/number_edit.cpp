/*
 * Holds a count in an edit with arrows. The constructor limits typed and pasted text to as many
 * digits as the maximum has. A textChanged handler keeps Value equal to the text's number on every
 * path that changes the text.
 */
#include "controls/number_edit.h"

#include "controls/spin_button.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

#include <algorithm>

CNumberEdit::CNumberEdit(QWidget* parent, int maximum) : CCompanionEdit(parent), Highest(maximum) {
    // 999 gives 3 digits; 65535 gives 5.
    const auto digits = static_cast<int>(QString::number(Highest).size());
    setMaxLength(digits);
    // Pasted text is held to the same digits as typed text.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), this));
    auto* arrows = new CSpinButton(this);
    connect(arrows, &CSpinButton::Stepped, this, [this](int direction) { Step(direction); });
    SetCompanion(arrows, 2);
    setText(QString::number(Value));
    // Typed, pasted or shown: the value is the number of the text, 0 when it is empty.
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { Value = text.toInt(); });
}

void CNumberEdit::SetValue(int value) {
    setText(QString::number(value));
    Value = text().toInt();
    selectAll();
    setFocus();
}

bool CNumberEdit::OnCharacter(QKeyEvent& event) {
    return event.key() == Qt::Key_Backspace ||
           (event.text().size() == 1 && event.text()[0].isDigit() &&
            event.text()[0].unicode() < 128);
}

void CNumberEdit::Step(int direction) {
    // On Up, max lifts an empty field (0) straight to 1. On Down, min brings a typed value above
    // the maximum back in, so 99999 becomes 65535.
    if (direction > 0 && Value < Highest)
        SetValue(std::max(Value + 1, kMinimum));
    else if (direction < 0 && Value > kMinimum)
        SetValue(std::min(Value - 1, Highest));
}

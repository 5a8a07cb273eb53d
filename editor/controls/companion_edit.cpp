/*
 * Places a companion control inside the right edge of the edit and places it again on every
 * resize. It also routes keys: Up and Down become steps, and typed characters and Backspace pass
 * through the subclass's OnCharacter filter before the edit sees them.
 */
#include "controls/companion_edit.h"

#include <QKeyEvent>

CCompanionEdit::CCompanionEdit(QWidget* parent) : QLineEdit(parent) {}

void CCompanionEdit::SetCompanion(QWidget* companion, int gap) {
    CompanionWidget = companion;
    Gap = gap;
    PlaceCompanion();
}

void CCompanionEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceCompanion();
}

void CCompanionEdit::PlaceCompanion() {
    if (CompanionWidget == nullptr)
        return;
    // For a 150 by 24 edit with gap 2: side is 20 and width is min(20, 50) = 20. The companion
    // sits at x 128, y 2, and the text keeps a 22-pixel right margin.
    const int side = std::max(8, height() - 4);
    const int width = std::min(side, std::max(8, this->width() / 3));
    CompanionWidget->setGeometry(this->width() - width - Gap, (height() - side) / 2, width, side);
    setTextMargins(0, 0, width + Gap, 0);
}

void CCompanionEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        Step(event->key() == Qt::Key_Up ? 1 : -1);
        return;
    }
    const QString text = event->text();
    const bool character = !text.isEmpty() && text.front().isPrint() &&
                           (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    if (character || event->key() == Qt::Key_Backspace) {
        if (!OnCharacter(*event))
            return;
        QLineEdit::keyPressEvent(event);
        OnCharacterTyped();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

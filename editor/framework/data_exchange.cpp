/*
 * Moves values between a caller's variables and the child widgets of a dialog, finding each widget
 * by an object name equal to its number. Each function tries the widget kinds it knows in a fixed
 * order and does nothing when none of them matches.
 */
#include "data_exchange.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace {
template <typename T> T* Find(QWidget& parent, unsigned id) {
    return parent.findChild<T*>(QString::number(id));
}
} // namespace

void ExchangeText(QWidget& parent, unsigned id, std::string& value, bool save) {
    // A line edit wins over a combo box or label that carries the same number.
    if (auto* edit = Find<QLineEdit>(parent, id)) {
        if (save)
            value = edit->text().toStdString();
        else
            edit->setText(QString::fromStdString(value));
    } else if (auto* combo = Find<QComboBox>(parent, id)) {
        // A fixed list can only select an entry: a text it lacks makes findText give -1, which
        // leaves nothing selected.
        if (save)
            value = combo->currentText().toStdString();
        else if (combo->isEditable())
            combo->setEditText(QString::fromStdString(value));
        else
            combo->setCurrentIndex(combo->findText(QString::fromStdString(value)));
    } else if (auto* label = Find<QLabel>(parent, id)) {
        if (save)
            value = label->text().toStdString();
        else
            label->setText(QString::fromStdString(value));
    }
}

void ExchangeCheck(QWidget& parent, unsigned id, int& value, bool save) {
    if (auto* button = Find<QAbstractButton>(parent, id)) {
        if (save)
            value = button->isChecked() ? 1 : 0;
        else
            button->setChecked(value != 0);
    }
}

void ExchangeRadio(QWidget& parent, unsigned firstId, int& index, bool save) {
    auto* first = Find<QRadioButton>(parent, firstId);
    if (first == nullptr || first->group() == nullptr)
        return;
    const auto buttons = first->group()->buttons();
    if (save) {
        // Buttons count in the order they were added to the group; if several are checked, the
        // last one's index stays.
        index = -1;
        for (qsizetype i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked())
                index = static_cast<int>(i);
        return;
    }
    if (index >= 0 && index < buttons.size()) {
        buttons[index]->setChecked(true);
    } else if (QAbstractButton* checked = first->group()->checkedButton()) {
        // An exclusive group will not uncheck its checked button, so exclusivity is lifted for the
        // moment; for example, index -1 with the second button checked leaves every button clear.
        const bool exclusive = first->group()->exclusive();
        first->group()->setExclusive(false);
        checked->setChecked(false);
        first->group()->setExclusive(exclusive);
    }
}

void ExchangeListIndex(QWidget& parent, unsigned id, int& index, bool save) {
    if (auto* combo = Find<QComboBox>(parent, id)) {
        if (save)
            index = combo->currentIndex();
        else
            combo->setCurrentIndex(index);
    } else if (auto* list = Find<QListWidget>(parent, id)) {
        if (save)
            index = list->currentRow();
        else
            list->setCurrentRow(index);
    }
}

/*
 * Builds dialogs from layouts in the resource library: each layout control becomes a Qt widget
 * named by its number. Positions are converted from dialog units to pixels of the parent's font, a
 * quarter of the average character width across and an eighth of the line height down.
 * CreateControls walks the controls in order, handing one radio group from each control to the
 * next. ReplaceControl later swaps a plain widget for another without losing its place or tab
 * order, and CDialog builds its layout on the first DoModal and connects the standard buttons.
 */
#include "dialog.h"

#include "modal.h"
#include "resource_source.h"

#include "qx_schui.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <vector>

namespace {

// `group` carries the open radio group across calls: a radio joins it unless it is the first one
// or is marked QXSCHUI_GROUP, and any other known kind closes it, so radios split by another
// control form separate groups.
QWidget* MakeControl(const QxSchuiControl& control, QWidget& parent, QButtonGroup*& group) {
    const QString text = QString::fromUtf8(control.Text != nullptr ? control.Text : "");
    QWidget* widget = nullptr;
    switch (control.Kind) {
    case QXSCHUI_LABEL: {
        // A label names its mnemonic for the control after it; Qt shows it only with a
        // buddy, so the marker goes ("&&" stays one "&").
        QString shown = text;
        // For example, "Save &as && more" becomes "Save as & more": doubled ampersands are parked
        // as a placeholder character while the single ones are removed.
        shown.replace("&&", QString(QChar(0xE000))).remove('&').replace(QChar(0xE000), "&");
        widget = new QLabel(shown, &parent);
        static_cast<QLabel*>(widget)->setWordWrap(true);
        if ((control.Style & QXSCHUI_CENTER) != 0)
            static_cast<QLabel*>(widget)->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        break;
    }
    case QXSCHUI_EDIT: {
        auto* edit = new QLineEdit(text, &parent);
        edit->setReadOnly((control.Style & QXSCHUI_READ_ONLY) != 0);
        widget = edit;
        break;
    }
    case QXSCHUI_MULTI_EDIT:
        widget = new QPlainTextEdit(text, &parent);
        break;
    case QXSCHUI_BUTTON:
    case QXSCHUI_DEFAULT_BUTTON: {
        auto* button = new QPushButton(text, &parent);
        // Only the layout's default button takes Enter; plain buttons never become default by
        // getting focus.
        button->setAutoDefault(false);
        button->setDefault(control.Kind == QXSCHUI_DEFAULT_BUTTON);
        widget = button;
        break;
    }
    case QXSCHUI_CHECK:
        widget = new QCheckBox(text, &parent);
        break;
    case QXSCHUI_RADIO: {
        if (group == nullptr || (control.Style & QXSCHUI_GROUP) != 0)
            group = new QButtonGroup(&parent);
        auto* radio = new QRadioButton(text, &parent);
        group->addButton(radio);
        widget = radio;
        break;
    }
    case QXSCHUI_DROP_LIST:
    case QXSCHUI_COMBO: {
        auto* combo = new QComboBox(&parent);
        combo->setEditable(control.Kind == QXSCHUI_COMBO);
        if (!text.isEmpty())
            combo->addItems(text.split('\n', Qt::SkipEmptyParts));
        widget = combo;
        break;
    }
    case QXSCHUI_LIST: {
        auto* list = new QListWidget(&parent);
        if ((control.Style & QXSCHUI_MULTI_SELECT) != 0)
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        widget = list;
        break;
    }
    case QXSCHUI_GROUP_BOX:
        widget = new QGroupBox(text, &parent);
        widget->lower();
        break;
    case QXSCHUI_ICON: {
        auto* label = new QLabel(&parent);
        label->setPixmap(FrameworkResources().ApplicationIcon().pixmap(32, 32));
        widget = label;
        break;
    }
    default:
        // An unknown kind makes no widget and leaves the radio group as it was.
        return nullptr;
    }
    if (control.Kind != QXSCHUI_RADIO)
        group = nullptr;
    return widget;
}

} // namespace

QSize LayoutSize(unsigned id, const QFont& font) {
    const QxSchuiDialog* layout = FrameworkResources().Dialog(id);
    if (layout == nullptr)
        return {};
    const QFontMetrics metrics(font);
    // For example, a layout 200 units wide and 100 high, with an average character width of 7 and
    // a line height of 16, gives 350 by 200 pixels; the max keeps a zero metric from collapsing
    // every size to zero.
    return {layout->Width * std::max(1, metrics.averageCharWidth()) / 4,
            layout->Height * std::max(1, metrics.height()) / 8};
}

bool CreateControls(unsigned id, QWidget& parent) {
    const QxSchuiDialog* layout = FrameworkResources().Dialog(id);
    if (layout == nullptr)
        return false;
    const QFontMetrics metrics(parent.font());
    const int unitX = std::max(1, metrics.averageCharWidth());
    const int unitY = std::max(1, metrics.height());
    auto x = [unitX](int units) { return units * unitX / 4; };
    auto y = [unitY](int units) { return units * unitY / 8; };
    QButtonGroup* group = nullptr;
    for (int i = 0; i < layout->ControlCount; ++i) {
        const QxSchuiControl& control = layout->Controls[i];
        QWidget* widget = MakeControl(control, parent, group);
        if (widget == nullptr)
            continue;
        // A control numbered 65535 stays unnamed, so neither Control nor the exchange functions
        // can find it.
        if (control.Id != 65535)
            widget->setObjectName(QString::number(control.Id));
        // A drop-down's height in a layout includes its open list; here it is the closed box.
        const bool dropDown = control.Kind == QXSCHUI_DROP_LIST || control.Kind == QXSCHUI_COMBO;
        const int height =
            dropDown ? std::min(y(control.Height), widget->sizeHint().height()) : y(control.Height);
        widget->setGeometry(x(control.X), y(control.Y), std::max(1, x(control.Width)),
                            std::max(1, height));
        widget->setEnabled((control.Style & QXSCHUI_DISABLED) == 0);
        widget->setVisible((control.Style & QXSCHUI_HIDDEN) == 0);
    }
    // Frames go to the back so that the controls inside them stay clickable.
    for (auto* box : parent.findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
        box->lower();
    parent.setFixedSize(LayoutSize(id, parent.font()));
    // A title set before the controls are built is kept.
    if (parent.windowTitle().isEmpty())
        parent.setWindowTitle(QString::fromUtf8(layout->Caption));
    return true;
}

QWidget* ReplaceControl(QWidget& parent, unsigned id, QWidget* replacement) {
    QWidget* plain = Control(parent, id);
    replacement->setParent(&parent);
    replacement->setObjectName(QString::number(id));
    if (plain == nullptr || plain == replacement)
        return replacement;
    // Copying the geometry and stacking under the plain control puts the replacement at its exact
    // place and depth.
    replacement->setGeometry(plain->geometry());
    replacement->setEnabled(plain->isEnabled());
    replacement->setVisible(!plain->isHidden());
    replacement->stackUnder(plain);
    // The tab order of the parent's controls, with the replacement where the plain one was.
    std::vector<QWidget*> order;
    // Reparenting has put the replacement at the end of the focus chain, so it is skipped there
    // and taken at the plain control's place instead. The chain must be read before the delete
    // removes the plain control from it.
    for (QWidget* w = parent.nextInFocusChain(); w != &parent; w = w->nextInFocusChain())
        if (w->parentWidget() == &parent && w != replacement)
            order.push_back(w == plain ? replacement : w);
    delete plain;
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        // Widgets that take no Tab focus are left out so that they do not break the chain of
        // tab-order pairs.
        if ((w->focusPolicy() & Qt::TabFocus) == 0)
            continue;
        if (previous != nullptr)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    return replacement;
}

CDialog::CDialog(unsigned templateId, QWidget* parent) : QDialog(parent), Template(templateId) {
    setObjectName(QString::number(templateId));
}

int CDialog::DoModal() {
    // The controls and button connections are made only on the first call. OnInitDialog runs on
    // every call and finds the controls as the previous run left them.
    if (!Created) {
        Created = true;
        CreateControls(Template, *this);
        if (auto* ok = Item<QPushButton>(1))
            connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
        if (auto* cancel = Item<QPushButton>(2))
            connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
        if (auto* help = Item<QPushButton>(9))
            connect(help, &QPushButton::clicked, this, [this] { OnHelp(); });
    }
    OnInitDialog();
    return RunModal(*this);
}

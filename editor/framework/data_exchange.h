#pragma once

#include <string>

class QWidget;

// Data exchange between a dialog's values and its controls, by control number. With
// `save` false the value goes into the control, with `save` true the control's state comes
// back into the value. A control that does not exist leaves the value alone.

// Edits, combo boxes with an edit, labels: the text.
void ExchangeText(QWidget& parent, unsigned id, std::string& value, bool save);
// Check boxes: 0 clear, 1 set.
void ExchangeCheck(QWidget& parent, unsigned id, int& value, bool save);
// A group of radio buttons beginning with `firstId`: the index of the checked one, -1 for
// none.
void ExchangeRadio(QWidget& parent, unsigned firstId, int& index, bool save);
// Drop-down lists and list boxes: the selected index, -1 for none.
void ExchangeListIndex(QWidget& parent, unsigned id, int& index, bool save);

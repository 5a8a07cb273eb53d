/*
 * Asks whether a change goes to the schedule file now. OnInitDialog puts Choice and DoNotAsk into
 * the controls, and OnOK reads them back and may store the choice. Ask runs the dialog modally.
 */
#include "save_change_dialog.h"

#include "framework/data_exchange.h"
#include "framework/help.h"
#include "framework/modal.h"

#include "qx_sch32.h"

namespace {
constexpr std::uint16_t kSaveChangeHelp = 250;
}

CSaveChangeDialog::CSaveChangeDialog(QWidget* parent) : CDialog(136, parent) {
    CHelp::SetContext(kSaveChangeHelp);
}

CSaveChangeDialog::~CSaveChangeDialog() {
    CHelp::SetContext(kSaveChangeHelp);
}

void CSaveChangeDialog::OnInitDialog() {
    ExchangeRadio(*this, 1107, Choice, false);
    ExchangeCheck(*this, 1109, DoNotAsk, false);
}

void CSaveChangeDialog::OnOK() {
    ExchangeRadio(*this, 1107, Choice, true);
    ExchangeCheck(*this, 1109, DoNotAsk, true);
    // A negative index counts as the first choice, both when it is stored and when Ask returns.
    if (Choice < 0)
        Choice = 0;
    if (DoNotAsk != 0)
        Scheduler_WriteSaveOption(Choice == 0 ? 0 : 1);
    EndDialog(IDOK);
}

void CSaveChangeDialog::OnHelp() {
    CHelp::Open(kSaveChangeHelp);
}

bool CSaveChangeDialog::Ask() {
    return DoModal() == IDOK && Choice == 0;
}

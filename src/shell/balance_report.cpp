// "Баланс": the user's form BALANCE.RPT run into report.txt for the period and shown.
#include "forms/form_error.h"
#include "forms/form_files.h"
#include "runtime/host.h"
#include "runtime/file_ops.h"
#include "session/run_error.h"
#include "shell/accounts_screen.h"
#include "shell/form_run.h"
#include "shell/forms_screen.h"
#include "shell/text_editor.h"
#include "ui/messages.h"

namespace kvl {

namespace {

constexpr auto balanceFormName = cp866("BALANCE.RPT");

}  // namespace

void balanceReport() {
    if (!bringBalanceUpToDate()) return;
    if (!fileExists(balanceFormName)) return showMessageText(cp866(" Нет файла ") + StrView(balanceFormName));
    showStatus(cp866(" Выполняется фоpма..."));
    Form form;
    const FormRun result = runFormToReport(balanceFormName, &form, showFormText);
    showStatus(StrView());
    switch (result) {
        case FormRun::done:
            viewTextFile(reportFileName, cp866("Баланс"));
            break;
        case FormRun::reportFailed:
        case FormRun::balanceStopped:
            break;
        case FormRun::compileError:
        case FormRun::runError:
            // The failing file opens at the error, which the editor shows once.
            if (!formError.errorText.empty()) {
                editTextFile(errorFileName(formError.errorSource, form.name), StrView(), true);
                resetFormError();
            }
            break;
    }
    // The stop's own text (report.txt, the balance pass, a history section) is shown once.
    if (!runError.runErrorText.empty()) {
        showMessageText(runError.runErrorText);
        runError.runErrorText = Str();
    }
}

}  // namespace kvl

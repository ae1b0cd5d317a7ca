// Running a form into report.txt.
#include "shell/form_run.h"

#include "forms/form_error.h"
#include "forms/interpreter.h"
#include "runtime/file_var.h"
#include "session/run_error.h"

namespace kvl {

namespace {

constexpr int siteOpenReport = 901, siteCloseReport = 902;

bool run(const Program& list, bool keepVariables) {
    RunOptions options;
    options.mode = RunMode::form;
    options.role = VariableRole::report;
    options.keepVariables = keepVariables;
    options.sectionsRun = true;
    return runProgram(list, options).ok;
}

}  // namespace

FormRun runFormToReport(StrView name, Form* form) {
    formError = FormError();
    if (!compileForm(name, true, form)) return FormRun::compileError;
    FileVar report;
    assignFile(report, reportFileName);
    openFile(report, "w", 1, siteOpenReport);
    if (ioResult() != 0) {
        runError.runErrorText = cp866("Не могу создать файл ") + reportFileName;
        return FormRun::reportFailed;
    }
    formOutput.report = &report;
    bool ok = true;
    if (form->hasEverySection()) {
        ok = run(form->mainList, false);  // the PROLOG
        if (ok && form->epilogList) ok = run(*form->epilogList, true);
    } else {
        RunOptions options;
        options.role = VariableRole::report;
        ok = runProgram(form->mainList, options).ok;
    }
    formOutput.report = nullptr;
    closeFile(report, siteCloseReport);
    if (ioResult() != 0) {
        runError.runErrorText = cp866("Не могу закpыть файл ") + reportFileName;
        return FormRun::reportFailed;
    }
    return ok ? FormRun::done : FormRun::runError;
}

}  // namespace kvl

// Running a form into report.txt, with the balance pass between the PROLOG and the EPILOG.
#include "shell/form_run.h"

#include "balance/balance_engine.h"
#include "forms/form_error.h"
#include "forms/interpreter.h"
#include "forms/text_store.h"
#include "forms/variables.h"
#include "runtime/file_var.h"
#include "session/period.h"
#include "session/run_error.h"

namespace kvl {

namespace {

// Compiles a form, points the interpreter's output at the report file and runs the form's
// statement lists around the balance pass. During that pass the engine calls everyOperation,
// everyDebit and everyDay, which load the report variables and run one list. These callbacks are
// not handed the form, so it reaches them through sectionRun. That object, balance.history and
// formOutput.report are shared state, set for a run and cleared after it, so runs must not
// overlap.
constexpr int siteOpenReport = 901, siteCloseReport = 902;

// The keep flags let a section see the variables and arrays that the PROLOG and earlier sections
// left; the PROLOG itself is run without them.
bool run(const Program& list, RunMode mode) {
    RunOptions options;
    options.mode = mode;
    options.role = VariableRole::report;
    options.keepVariables = true;
    options.keepArrays = true;
    options.sectionsRun = true;
    return runProgram(list, options).ok;
}

// The form whose sections the balance pass is running.
struct SectionRun {
    const Form* form = nullptr;
};
// Null outside balancePass. The callbacks dereference it unchecked, which holds because
// balancePass installs a callback after checking that the form has its list.
SectionRun sectionRun;

void setNumber(char a, char b, double x) {
    // The casts keep a character above 127 from becoming a negative index where char is signed.
    assignVariable(formVariables.reportVariables.slots[variableSlot(uint8_t(a), uint8_t(b))], x, emptyText);
}
void setText(char a, char b, StrView s) {
    assignVariable(formVariables.reportVariables.slots[variableSlot(uint8_t(a), uint8_t(b))], stringMarker,
                   formTexts.make(s));
}
void setDate(int day, int month) {
    setNumber('D', 'C', day);
    setNumber('M', 'C', month);
}
// DC, MC, SS and OC, then the two texts of the section (OT and CO, or ND and NK).
void setValues(int day, int month, double amount, int operationNumber, const char names[4], StrView text1,
               StrView text2) {
    setDate(day, month);
    setNumber('S', 'S', amount);
    setNumber('O', 'C', operationNumber);
    // names is two variable names back to back: "NDNK" puts text1 into ND and text2 into NK.
    setText(names[0], names[1], text1);
    setText(names[2], names[3], text2);
}

bool everyOperation(const HistoryOperation& o) {
    setValues(o.day, o.month, o.amount, o.operationNumber, "OTCO", o.kindText, o.comment);
    return run(*sectionRun.form->everyOperationList, RunMode::coefficient);
}

bool everyDebit(const HistoryPosting& p) {
    setValues(p.day, p.month, p.amount, p.operationNumber, "NDNK", p.debit, p.credit);
    return run(*sectionRun.form->everyDebitList, RunMode::coefficient);
}

bool everyDay(int day, int month) {
    setDate(day, month);
    return run(*sectionRun.form->everyDayList, RunMode::coefficient);
}

// The balance of the period, with the form's sections when it has them.
bool balancePass(const Form& form, void (*showForm)(StrView)) {
    if (!balanceHooks.generate) return true;  // no generation installed: no postings to build from
    BalanceHistory history;
    if (form.hasEverySection()) {
        if (form.everyOperationList) history.everyOperation = everyOperation;
        if (form.everyDebitList) history.everyDebit = everyDebit;
        if (form.everyDayList) history.everyDay = everyDay;
        history.fileName = form.name;
        history.showForm = showForm;
        sectionRun.form = &form;
        balance.history = &history;
    }
    const bool ok = buildBalanceForPeriod();
    // Cleared on success and failure alike, since history is a local and the global pointer would
    // outlive it.
    balance.history = nullptr;
    sectionRun.form = nullptr;
    return ok;
}

}  // namespace

FormRun runFormToReport(StrView name, Form* form, void (*showForm)(StrView fileName)) {
    // Emptied first because an empty errorText later tells a stopped balance from a failed
    // section.
    formError = FormError();
    // Compiling comes before the report is opened, so a form that does not compile leaves the old
    // report in place.
    if (!compileForm(name, true, form)) return FormRun::compileError;
    FileVar report;
    assignFile(report, reportFileName);
    openFile(report, "w", 1, siteOpenReport);
    if (ioResult() != 0) {
        runError.runErrorText = cp866("Не могу создать файл ") + reportFileName;
        return FormRun::reportFailed;
    }
    formOutput.report = &report;
    FormRun result = FormRun::done;
    if (form->hasEverySection()) {
        RunOptions prolog;
        prolog.role = VariableRole::report;
        prolog.sectionsRun = true;
        if (!runProgram(form->mainList, prolog).ok) {
            result = FormRun::runError;
        } else if (!balancePass(*form, showForm)) {
            // balancePass gives false in both cases; text in formError means that one of the
            // form's sections failed.
            result = formError.errorText.empty() ? FormRun::balanceStopped : FormRun::runError;
        } else if (form->epilogList && !run(*form->epilogList, RunMode::form)) {
            result = FormRun::runError;
        }
    } else if (!balancePass(*form, showForm)) {
        result = FormRun::balanceStopped;
    } else {
        RunOptions options;
        options.role = VariableRole::report;
        if (!runProgram(form->mainList, options).ok) result = FormRun::runError;
    }
    formOutput.report = nullptr;
    closeFile(report, siteCloseReport);
    // A failed close outranks whatever the run gave, even a run error.
    if (ioResult() != 0) {
        runError.runErrorText = cp866("Не могу закpыть файл ") + reportFileName;
        return FormRun::reportFailed;
    }
    return result;
}

}  // namespace kvl

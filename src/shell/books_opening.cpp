// The opening of the books.
#include "shell/books_opening.h"

#include <string>
#include <vector>

#include "accounts/chart.h"
#include "balance/extra_parameters.h"
#include "facts/fact_store.h"
#include "facts/facts_file.h"
#include "facts/prototypes.h"
#include "journal/month_file.h"
#include "journal/operation_index.h"
#include "balance/balance_engine.h"
#include "rules/form_kinds.h"
#include "rules/kind_path_lookup.h"
#include "rules/posting_generation.h"
#include "rules/rules_compiler.h"
#include "rules/rules_state.h"
#include "runtime/atomic_file.h"
#include "runtime/file_names.h"
#include "runtime/host.h"
#include "session/options.h"
#include "session/period.h"
#include "shell/named_values.h"
#include "shell/options_file.h"
#include "shell/state_file.h"

namespace kvl {

namespace {

// The messages of the readers while a book is read: passed on at once, or held back until it is
// known whether the book could be read.
struct HeldMessages {
    bool holding = false;
    void (*passOn)(StrView) = nullptr;
    std::vector<Str> texts;
};
HeldMessages held;

void holdMessage(StrView text) {
    held.texts.push_back(Str(text));
    if (!held.holding && held.passOn != nullptr) held.passOn(text);
}

// Reads one book with its messages caught; true when it could be read.
template <typename Read>
bool readBook(bool holdBack, Read&& read, Str* damageText) {
    held = HeldMessages{holdBack, host.showMessage, {}};
    host.showMessage = holdMessage;
    const bool ok = read();
    host.showMessage = held.passOn;
    if (!ok) {
        if (!held.texts.empty()) *damageText = held.texts.front();
    } else if (holdBack) {
        for (const Str& t : held.texts)
            showMessageText(t);
    }
    held = HeldMessages();
    return ok;
}

// What the chart's start-up load reads beside it: EXTRA.B, the fact prototypes and FACTS.B,
// with the fact store set up as the options and the working year say.
void loadChartExtras() {
    loadExtra();
    resetFacts();
    facts.workingYear = period.workingYear;
    facts.formDate =
        FactDate{int16_t(workingDate.year), uint8_t(workingDate.month), uint8_t(workingDate.day)};
    setFastIndex(options.fastFacts);
    loadPrototypes();
    loadFacts();
}

// The extra parameters as of the period end and the open facts for the next year, after ACNT.E.
void saveEndOfPeriodExtras() {
    saveFinalExtra();
    saveFinalFacts();
}

// The state defaults, then KVL.KSV only when "Автозапись pежима" keeps it; the accounts list
// goes back to its saved line.
void loadStartUpState() {
    setStateDefaults();
    if (options.keepMode) loadState();
    chart.accountsListLine = savedState.accountsPosition;
}

// The balance builds through the rules' compiler and generation; the batch balance commands and
// the report's balance pass need the generation installed.
void installBalanceHooks() {
    balanceHooks.generate = generateForBalance;
    balanceHooks.compileRules = [](Str* error) {
        if (compileRules()) return true;
        *error = rulesCompile.compileError;
        return false;
    };
}

bool fileIsThere(StrView name) {
    std::string path;
    return resolveExisting(name, &path) == 0;
}

}  // namespace

BooksOpened openBooks(OpeningPurpose purpose, const OpeningSteps& steps) {
    BooksOpened opened;
    removeStaleTemporaries();  // of saves killed mid-way in an earlier run
    period.periodStartMonth = 1;
    period.periodEndMonth = 12;
    checkFreeAccessMarker();
    loadOptions();
    // The month files on disk decide the year; the saved state read with the chart may name
    // another, so it is put back after.
    const int workingYear = findWorkingYear();
    period.workingYear = workingYear;
    if (steps.afterOptions != nullptr) steps.afterOptions();

    // A batch command reads the named values that exist and never creates their file.
    if (purpose == OpeningPurpose::interactive || fileIsThere(cp866("extrd.dat"))) loadNamedValues();
    if (steps.beforeBooks != nullptr) steps.beforeBooks();

    chartHooks.markRulesOutdated = [] { rules.rulesCompiled = false; };
    installKindPathLookup();  // the journal query follows kind paths through the tree
    installFormKindLookup();  // the forms list groups the forms the postings name
    chartHooks.loadStartUpState = loadStartUpState;
    chartHooks.loadExtras = loadChartExtras;
    chartHooks.saveEndOfPeriodExtras = saveEndOfPeriodExtras;
    installBalanceHooks();
    const bool holdBack = purpose == OpeningPurpose::interactive;
    indexOperationFiles();
    if (!readBook(
            holdBack, [&] { return (opened.rules = loadRules()) != RuleFileStatus::failed; },
            &opened.damageText))
        return opened;
    if (!readBook(
            holdBack, [&] { return (opened.chart = loadAccounts()) != ChartLoad::failed; },
            &opened.damageText))
        return opened;
    period.workingYear = workingYear;
    setWorkingMonth(period.currentMonth);
    return opened;
}

}  // namespace kvl

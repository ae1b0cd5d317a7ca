// A month file built through the sample company's own rules twice: once replayed by the engine
// alone, once digested on threads (February and March both hold the input; the period starts on
// 1 or 5 February, as the input's last byte says, and is cut on 20 March). Each record's months and running sums must come out the
// same to the last bit, each correspondence entry the same in the same order; any difference,
// or a build that succeeds one way and stops the other, aborts.
#include <cmath>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "accounts/chart.h"
#include "accounts/correspondence.h"
#include "balance/balance_engine.h"
#include "balance/month_digest.h"
#include "fuzz/fuzz_support.h"
#include "journal/month_file.h"
#include "rules/posting_generation.h"
#include "rules/rules_compiler.h"
#include "rules/rules_state.h"
#include "session/period.h"
#include "session/rebuild_marks.h"
#include "session/run_error.h"
#include "shell/books_opening.h"
#include "shell/sample_company.h"

using namespace kvl;

namespace {

// Once per process: the sample company laid out in a folder of its own, its books read and its
// rules compiled; the inputs are built in the fuzz folder, where only their month files lie.
void openSampleBooks() {
    static bool opened = false;
    if (opened) return;
    opened = true;
    const std::string home = fuzz::fuzzFolder() + "-books";
    std::string error;
    if (writeSampleCompany(home, &error) != 0) std::abort();
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr || ::chdir(home.c_str()) != 0) std::abort();
    if (openBooks(OpeningPurpose::batch).damaged() || !compileRules()) std::abort();
    if (::chdir(here) != 0) std::abort();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(fuzz::fuzzFolder() + "-books", ignored);
    });
}

std::string text(double v) {
    char b[40];
    std::snprintf(b, sizeof b, " %a", v);
    return b;
}

// Everything the build leaves in the records (exactly) and in the entries (in order; amounts to
// nine places, the entries of ancestor pairs being summed in another order).
std::string built(bool digests) {
    clearCorrespondences();
    resetBalance();
    forgetPeriodStartSnapshot();
    invalidateFrom(1);
    resetRunError();
    rules.rulesCompiled = false;
    monthDigestOptions.on = digests;
    monthDigestOptions.threads = 2;
    std::string out = buildBalance(1, 3, 0, false) ? "built\n" : "stopped " + std::to_string(balance.stopMonth) + "\n";
    forEachRecord([&out](const Account& r) {
        out += toUtf8(r.designation);
        for (int m = 1; m <= 3; ++m) {
            if (!(r.debitAbsentMonths & (1u << m))) out += text(r.monthDebit[m - 1]);
            if (!(r.creditAbsentMonths & (1u << m))) out += text(r.monthCredit[m - 1]);
        }
        out += text(r.runningDebit) + text(r.runningCredit) + text(r.startDebit) + text(r.startCredit) + "\n";
    });
    char b[64];
    for (const CorrespondenceEntry* e = correspondences.head; e != nullptr; e = e->next) {
        out += toUtf8(e->debit) + ":" + toUtf8(e->credit);
        for (int m = 1; m <= 3; ++m)
            if (!(e->absentMonths & (1u << m))) out += (std::snprintf(b, sizeof b, " %.9g", e->monthAmount[m - 1]), b);
        out += (std::snprintf(b, sizeof b, " %d %.9g %.9g\n", e->runningMonth, e->runningAmount, e->startSnapshot), b);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input input;
    openSampleBooks();
    for (const int m : {2, 3})
        fuzz::putFile(std::string(monthFileName(m).text()).c_str(), data, size);
    period.periodStartMonth = 2;
    period.periodStartDay = size > 0 && (data[size - 1] & 1) ? 5 : 1;
    period.periodEndMonth = 3;
    period.periodEndDay = 20;
    balanceHooks.generate = generateForBalance;
    balanceHooks.compileRules = [](Str* error) {
        if (compileRules()) return true;
        *error = rulesCompile.compileError;
        return false;
    };
    fuzz::guarded([] {
        const std::string replayed = built(false);
        const std::string digested = built(true);
        if (replayed != digested) std::abort();
    });
    monthDigestOptions = MonthDigestOptions();
    MonthDigests::joinStopped();  // nothing of this input is still being freed when it ends
    return 0;
}

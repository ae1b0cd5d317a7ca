// ACNT.KCH through the start-up reader, the lookups the rest of the program makes, and the
// command-line view.
#include "accounts/accounts_file.h"
#include "accounts/accounts_view.h"
#include "accounts/chart.h"
#include "fuzz/fuzz_support.h"

using namespace kvl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input input;
    fuzz::putFile("ACNT.KCH", data, size);
    fuzz::guarded([] {
        if (readAccountsFile() == ChartLoad::failed) return;
        // Every record found again by its designation, as postings and forms look them up.
        forEachRecord([](const Account& a) { findAccount(a.designation); });
        sortChildren();
        rebuildIndex();
    });
    fuzz::guarded([] { printAccountsView(fuzz::nullOutput()); });
    resetChart();
    return 0;
}

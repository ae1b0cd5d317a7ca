// A month file through the loader of the operations screen (every record unpacked again), the
// start-up index of stamps and days, and the command-line journal view.
#include "fuzz/fuzz_support.h"
#include "journal/journal_view.h"
#include "journal/loaded_month.h"
#include "journal/operation_codes.h"
#include "journal/operation_index.h"
#include "session/options.h"
#include "session/period.h"

using namespace kvl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input input;
    fuzz::putFile("203111.KOM", data, size);
    period.workingYear = 2031;
    fuzz::guarded([] {
        if (!loadMonth(11)) return;
        for (int i = 1; i <= operationCount(); ++i)
            operationAt(i);
    });
    fuzz::guarded([] {
        options.userName = cp866("FUZZ");  // stamps in use: every comment goes through the registry
        indexOperationFiles();
    });
    fuzz::guarded([] { printJournalView(fuzz::nullOutput(), 0); });
    resetJournal();
    resetOperationCodes();
    resetOptions();
    resetPeriod();
    return 0;
}

// KVL.KSV through the start-up reader.
#include "fuzz/fuzz_support.h"
#include "session/options.h"
#include "session/period.h"
#include "shell/state_file.h"

using namespace kvl;

// Loads the input as saved state, then puts the period, the options and savedState back to
// defaults before the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input input;
    fuzz::putFile("KVL.KSV", data, size);
    fuzz::guarded([] { loadState(); });
    resetPeriod();
    resetOptions();
    savedState = SavedState();
    return 0;
}

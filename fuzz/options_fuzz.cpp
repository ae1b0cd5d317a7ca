// KVL.OPT through the start-up reader.
#include "fuzz/fuzz_support.h"
#include "session/options.h"
#include "shell/options_file.h"

using namespace kvl;

// Loads the input as options, then calls operationsPerScreen on the result; the reset keeps one
// input's options from reaching the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input input;
    fuzz::putFile("KVL.OPT", data, size);
    fuzz::guarded([] {
        loadOptions();
        operationsPerScreen();
    });
    resetOptions();
    return 0;
}

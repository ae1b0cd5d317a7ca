// CAS.RUL through the start-up reader and the command-line view.
#include "fuzz/fuzz_support.h"
#include "rules/rules_file.h"
#include "rules/rules_state.h"
#include "rules/rules_view.h"

using namespace kvl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input input;
    fuzz::putFile("CAS.RUL", data, size);
    fuzz::guarded([] { loadRules(); });
    fuzz::guarded([] { printRulesView(fuzz::nullOutput()); });
    resetRules();
    return 0;
}

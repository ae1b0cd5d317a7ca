// A fragment file (1.RUL) through the editor's loader, then pasted into the tree as the editor
// does with what it loaded.
#include "fuzz/fuzz_support.h"
#include "rules/rules_edit.h"
#include "rules/rules_file.h"
#include "rules/rules_state.h"

using namespace kvl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input input;
    fuzz::putFile("1.RUL", data, size);
    fuzz::guarded([] {
        loadRules();  // the fresh tree: there is no CAS.RUL
        if (!loadFragment()) return;
        Str refusal;
        pasteSubtree(*rules.rulesRoot, rules.cutNode, &refusal);
    });
    resetRules();
    return 0;
}

// FACTS.B as outside input: whatever the file holds, the reader gives messages and facts, never a
// crash, and the FACTS.E text made from what it read reads back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "facts/fact_store.h"
#include "facts/facts_file.h"
#include "facts_fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = kvl::fuzz::writePrivateFile("FACTS.B", data, size);
    kvl::resetFacts();
    kvl::setFastIndex(size % 2 == 1);
    kvl::loadFacts(kvl::StrView::of(path));
    const std::string first = kvl::factsEndText();
    if (kvl::readFactsText(first) != kvl::FactsLoad::loaded) std::abort();
    if (kvl::factsEndText() != first) std::abort();
    kvl::resetFacts();
    return 0;
}

// EXTRA.B as outside input: whatever the file holds, the reader gives messages and values, never a
// crash, and the EXTRA.E text made from what it read reads back, without a message, to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "balance/extra_parameters.h"
#include "facts_fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = kvl::fuzz::writePrivateFile("EXTRA.B", data, size);
    kvl::loadExtra(kvl::StrView::of(path));
    const std::string first = kvl::extraEndText(12, 31);
    if (kvl::readExtraText(first) != kvl::ExtraLoad::loaded) std::abort();
    if (kvl::extraEndText(12, 31) != first) std::abort();
    kvl::resetExtraParameters();
    return 0;
}

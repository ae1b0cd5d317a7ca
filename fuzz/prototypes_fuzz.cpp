// PROTO.RPT as outside input: any file gives prototypes within the limits or a message and an
// empty table, and the look-ups the compiler makes stay inside the table.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "facts/fact_store.h"
#include "facts/prototypes.h"
#include "facts_fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = kvl::fuzz::writePrivateFile("PROTO.RPT", data, size);
    kvl::resetFacts();
    kvl::loadPrototypes(kvl::StrView::of(path));
    const int count = kvl::prototypeCount();
    if (count > kvl::maxPrototypes) std::abort();
    // The input as a FACT text: the prototype found and its separators stay inside it.
    const kvl::StrView text(data, int(size > 255 ? 255 : size));
    int length = 0;
    const int n = kvl::findPrototype(text, &length);
    if (n < 0 || n > count || length > text.len) std::abort();
    for (int k = 1; k <= count; ++k) {
        const int words = kvl::prototypeWordCount(k);
        if (words < 1 || words > kvl::maxPrototypeWords) std::abort();
        for (int w = 1; w <= words + 1; ++w) {
            int sep = 0;
            if (kvl::matchSeparator(text, k, w, &sep) && sep > text.len) std::abort();
        }
        if (kvl::prototypeName(k).len > kvl::prototypeText(k).len) std::abort();
    }
    kvl::resetFacts();
    return 0;
}

// extrd.dat through the start-up index, then every indexed name read back as forms read it.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "shell/name_dictionary.h"
#include "shell/named_values.h"

using namespace kvl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input input;
    fuzz::putFile("extrd.dat", data, size);
    fuzz::guarded([&] {
        loadNamedValues();
        // The names are the texts before the first blank of each 256-byte record.
        for (std::size_t at = 0; at + namedValueRecordSize <= size && at < 64 * namedValueRecordSize;
             at += namedValueRecordSize) {
            const int len = data[at];
            int blank = 0;
            while (blank < len && data[at + 1 + std::size_t(blank)] != ' ')
                ++blank;
            getNamedValue(StrView(data + at + 1, blank));
        }
    });
    resetNamedValues();
    resetNameDictionary();
    return 0;
}

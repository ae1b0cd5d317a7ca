// RU.TXT, which the program RU starts leaves behind, read back as RU's answer.
#include "fuzz/fuzz_support.h"
#include "shell/builtin_functions.h"

using namespace kvl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input input;
    fuzz::putFile("RU.TXT", data, size);
    fuzz::guarded([&] { (void)programAnswer(); });
    return 0;
}

// Form files as outside input: any file, plain or enciphered, compiles or gives one message
// located inside the file, and the single-line check stays inside its line.
#include <cstdint>
#include <cstdlib>

#include "forms/form_error.h"
#include "forms/form_files.h"
#include "forms/statement_compiler.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvl::fuzz::Input input;
    kvl::fuzz::putFile("F.RPT", data, size);
    kvl::Form form;
    kvl::fuzz::guarded([&] {
        if (!kvl::compileForm(kvl::StrView::of("F"), true, &form)) {
            if (kvl::formError.errorText.len == 0) std::abort();
            if (kvl::formError.errorLine < 0 || kvl::formError.errorColumn < 0) std::abort();
        }
        // The first 255 bytes as one line out of context.
        kvl::Program line;
        kvl::FormError error;
        kvl::compileLine(kvl::StrView(data, int(size > 255 ? 255 : size)), true, &line, &error);
        if (error.errorText.len != 0 && (error.errorColumn < 0 || error.errorColumn > 256)) std::abort();
    });
    return 0;
}

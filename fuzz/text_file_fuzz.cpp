// A text file and its profile as outside input to the editor's reader: any bytes give at most
// 16000 lines of at most 255 characters without trailing blanks and profile times inside the
// table, and a text that was read whole reads back the same after the editor saved it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "shell/text_buffer.h"
#include "shell/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kvl;
    fuzz::Input in;
    fuzz::putFile("F.RPT", data, size);
    fuzz::putFile("F.PRF", data, size);
    resetEditor();
    editor.editorShowsProfile = true;
    fuzz::guarded([] { loadText(cp866("F.RPT")); });
    const TextState& t = editorText;
    if (t.textLineCount() < 1 || t.textLineCount() > maxTextLines) std::abort();
    for (const Str& s : t.textLines)
        if (s.length() > maxTextColumn || (s.length() > 0 && s.at(s.length()) == ' ')) std::abort();
    if (t.profileMode && (t.lineTimes.size() != std::size_t(maxTextLines) + 1 || !(t.lineTimeTotal > 0)))
        std::abort();
    for (double v : t.lineTimes)
        if (!(v >= 0)) std::abort();
    if (!t.readOnly) {
        const std::vector<Str> before = t.textLines;
        const int last = lastNonBlankLine();
        fuzz::guarded([] { saveText(cp866("F.RPT")); });
        editor.editorShowsProfile = false;
        fuzz::guarded([] { loadText(cp866("F.RPT")); });
        if (editorText.textLineCount() != last) std::abort();
        for (int n = 1; n <= last; ++n)
            if (editorText.line(n) != before[std::size_t(n - 1)]) std::abort();
    }
    resetEditor();
    return 0;
}

// A user's text as forms take it: loaded by LOADTXT and LOADBIN into the named values, and every
// line of it laid out as a text line of a form (fields, carried texts, redirections).
#include <string>

#include "forms/form_arrays.h"
#include "forms/form_error.h"
#include "forms/interpreter.h"
#include "forms/program.h"
#include "forms/statement_hooks.h"
#include "forms/variables.h"
#include "fuzz/fuzz_support.h"

using namespace kvl;

namespace {

// One program is assembled by hand and run once. Constants are appended ahead of the opcode that
// takes them: values for the named variables first, then the file name for each of the two loads,
// and last a print for each input line. The program is linked only when complete, and its report
// goes to report.txt. The resets stand outside the guarded step, so they also run after a stop.
void append(Program& p, uint8_t opcode, StrView text, const char* name = "  ") {
    Operands o;
    o.text = text;
    o.name1 = uint8_t(name[0]);
    o.name2 = uint8_t(name[1]);
    p.append(opcode, o, SourcePosition{1, 1, sourceForm});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input input;
    fuzz::putFile("T.TXT", data, size);
    // Answers false once name and text together reach 240 bytes, so input can bring out either
    // answer.
    statementHooks.setNamedValue = [](StrView name, StrView text, double) {
        return name.len + text.len < 240;
    };
    fuzz::guarded([&] {
        FileVar report;
        assignFile(report, StrView::of("report.txt"));
        openFile(report, "w", 1, 1);
        formOutput.report = &report;
        Program p;
        p.appendNumber(1234.5, SourcePosition());
        append(p, opSetVariable, StrView(), "S ");
        append(p, opPushString, StrView::of("one two three four"));
        append(p, opSetVariable, StrView(), "T ");
        append(p, opPushString, StrView::of("OUT.TXT"));
        append(p, opSetVariable, StrView(), "F ");
        append(p, opPushString, StrView::of("T.TXT"));
        append(p, opLoadText, StrView());
        append(p, opPushString, StrView::of("T.TXT"));
        append(p, opLoadBinary, StrView());
        std::size_t start = 0;
        // Going up to i == size catches a last line without a newline: "ab\ncd" gives "ab" and
        // "cd". The test on start keeps "ab\n" from adding an empty line.
        for (std::size_t i = 0; i <= size && start < size; ++i)
            if (i == size || data[i] == '\n') {
                // A longer line is cut to its first 255 bytes and the rest is skipped, as start
                // moves past the newline.
                const std::size_t n = i - start > 255 ? 255 : i - start;
                append(p, opPrint, StrView(data + start, int(n)));
                start = i + 1;
            }
        p.link();
        runProgram(p);
        closeFile(report, 1);
        ioResult();
    });
    resetFormError();
    resetFormVariables();
    resetFormArrays();
    resetStatementHooks();
    return 0;
}

// The statement compiler: one line of a form into instructions, with the nesting of IF, FOR and
// WHILE kept across lines, the section lines, and text lines to print.
#pragma once

#include "forms/compiler_state.h"
#include "forms/program.h"
#include "runtime/short_string.h"

namespace kvl {

// Compiles the statements of one line into formCompiler's lists (the caller has set the line
// number and the source). textAllowed: a line that is no statement is printed; when clear it is
// compiled only when it ends with a file redirection. False with formError set on an error.
bool compileStatementLine(StrView text, bool textAllowed);

// The editor's check of one line out of context: no nesting across lines, no section order,
// nothing of any compilation in progress touched. The line's instructions go to *out; false with
// *error set (its column tells where the error stands) when the line does not compile. *scanEnd,
// when given, is the column after the last one the scan took in.
bool compileLine(StrView text, bool textAllowed, Program* out, FormError* error, int* scanEnd = nullptr);

// The name of a generated label: prefix, counter in letters, blank, depth, and for IF branches
// a blank and the branch number (branch < 0: none).
Str generatedLabelName(char prefix, int counter, int depth, int branch = -1);

// A text line not allowed to print is still compiled when it ends with "> FILE V" or
// ">> FILE V".
bool endsWithRedirection(StrView line);

}  // namespace kvl

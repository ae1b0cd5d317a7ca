// The interpreter's entry points served by drawing and the shell.
#include "shell/form_statement_hooks.h"

#include "drawing/drawing_hooks.h"
#include "forms/statement_hooks.h"
#include "shell/builtin_functions.h"
#include "shell/named_values.h"

namespace kvl {

void installFormStatementHooks() {
    installDrawingHooks();
    installBuiltinFunctions();
    statementHooks.setNamedValue = setNamedValue;
}

}  // namespace kvl

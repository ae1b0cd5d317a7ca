// The entry points the upper layers fill.
#include "forms/statement_hooks.h"

namespace kvl {

StatementHooks statementHooks;
PrintControls printControls;

void resetStatementHooks() {
    statementHooks = StatementHooks();
}

}  // namespace kvl

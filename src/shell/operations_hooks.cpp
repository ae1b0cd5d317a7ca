// The operations screen's calls into the subsystems above the journal.
#include "shell/operations_hooks.h"

namespace kvl {

OperationsHooks operationsHooks;

}  // namespace kvl

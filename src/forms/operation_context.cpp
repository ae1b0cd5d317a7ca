/*
 * Holds the shared operation context; a reset also brings back the default operation text.
 */
#include "forms/operation_context.h"

namespace kvl {

OperationContext operationContext;

void resetOperationContext() {
    operationContext = OperationContext();
}

}  // namespace kvl

// Fills the form interpreter's entry points that the layers above it serve: the picture and
// matrix statements (drawing) and the loads into the named-value file (shell).
#pragma once

namespace kvl {

// Called once by the interactive start and by the batch commands.
void installFormStatementHooks();

}  // namespace kvl

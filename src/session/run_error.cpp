// Run error state.
#include "session/run_error.h"

namespace kvl {

// Holds one global stop state; raising a new stop overwrites every field, so the latest wins.
RunErrorState runError;

void resetRunError() {
    runError = RunErrorState();
}

void raiseRunError(StrView text, KeyCode hotkey) {
    runError.runErrorText = text;
    runError.abortRequested = true;
    runError.abortKey = keyEsc;
    runError.pendingHotkey = hotkey;
}

}  // namespace kvl

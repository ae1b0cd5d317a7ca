// The one stop text of building, posting and checking, and the requests that go with a stop:
// the abort of the running build or form, and the screen to open where the fault can be mended.
#pragma once

#include "runtime/short_string.h"
#include "terminal/key_codes.h"

namespace kvl {

struct RunErrorState {
    ShortString<80> runErrorText;
    bool abortRequested = false;  // the running build or form ends at its next check
    KeyCode abortKey = 0;
    // The screen the main loop opens next: Alt-F2 the operations, Alt-F6 the rules; 0 none.
    KeyCode pendingHotkey = 0;
};

extern RunErrorState runError;

void resetRunError();
// Records a stop: the text (cut to 80), the abort request and the screen to open.
void raiseRunError(StrView text, KeyCode hotkey);

}  // namespace kvl

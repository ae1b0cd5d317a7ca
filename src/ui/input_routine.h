// The toolkit's one input routine and the shared input state every screen reads after it:
// the key, the click and the word under it, and the modifiers at the time.
#pragma once

#include "runtime/short_string.h"
#include "terminal/key_codes.h"

namespace kvl {

struct UiInputState {
    KeyCode lastKey = keySpace;  // 0 is a mouse click
    Str clickWord;               // the word under a click on the menu bar or the status row
    int clickColumn = 0, clickRow = 0;
    bool clickOnStatusRow = false;
    bool altAtKey = false, ctrlAtKey = false, shiftAtKey = false;
    // The next readInput returns at once, so the key goes to whoever reads next.
    bool redeliverKey = false;
    Str altSequence;  // keys typed with Alt held; only whether it is empty matters
    double calculatorValue = 0;
    bool messageShowing = false, questionShowing = false;
};

extern UiInputState uiInput;

// Forgets the key and the click: lastKey becomes Space, which no screen acts on.
void resetInput();

// Waits for a key or a click and leaves it in uiInput. A key typed with Alt held is held back
// until Alt is released and then returned as the plain key; Alt-F1..F10 and Alt-X return at once.
void readInput();

}  // namespace kvl

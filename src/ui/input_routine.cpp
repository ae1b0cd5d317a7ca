// readInput and the shared input state.
#include "ui/input_routine.h"

#include "terminal/input.h"
#include "terminal/screen.h"

namespace kvl {

UiInputState uiInput;

void resetInput() {
    uiInput.lastKey = keySpace;
    uiInput.clickWord = Str();
    uiInput.altSequence = Str();
    uiInput.clickColumn = uiInput.clickRow = 0;
    uiInput.altAtKey = uiInput.ctrlAtKey = false;
    uiInput.redeliverKey = false;
    uiInput.clickOnStatusRow = false;
}

void readInput() {
    UiInputState& s = uiInput;
    if (s.redeliverKey) {
        s.redeliverKey = false;
        return;
    }
    waitKeyOrMouse();
    s.lastKey = 0;
    s.clickWord = Str();
    s.clickColumn = s.clickRow = 0;
    s.altAtKey = s.ctrlAtKey = s.shiftAtKey = false;
    s.clickOnStatusRow = false;
    s.altSequence = Str();

    // The wait's own reason counts: a key that came in after a click waits its turn.
    if (!input.keyEndedWait) {
        if (input.snapshotButtons != 0) {
            s.clickColumn = input.snapshotColumn;
            s.clickRow = input.snapshotRow;
            s.clickOnStatusRow = s.clickRow == screenRowCount();
            if (!input.menuTracking || s.clickRow == 1 || s.clickRow == screenRowCount())
                s.clickWord = screenWordAt(s.clickColumn, s.clickRow);
            return;
        }
        if (input.menuTracking && input.mouseEnabled) {
            // The tracked mouse moved to another row.
            s.clickColumn = input.snapshotColumn;
            s.clickRow = input.snapshotRow;
            return;
        }
    }
    for (;;) {
        if (!s.altSequence.empty() && !altDown()) {
            s.altAtKey = false;
            return;
        }
        if (!keyPressed()) continue;
        uint8_t key = readKey();
        bool extended = false;
        if (key == 0 && keyPressed()) {
            const uint8_t second = readKey();
            key = second < 128 ? uint8_t(second + 128) : second;
            extended = true;
        }
        s.lastKey = key;
        s.altAtKey = altDown();
        s.ctrlAtKey = ctrlDown();
        s.shiftAtKey = shiftDown();
        // Only the extended keys are the Alt hotkeys: a Cyrillic letter shares their codes
        // (н is 173, ш..ё are 232..241) and, typed with Alt, is held back like any letter.
        if (!s.altAtKey || (extended && ((key >= keyAltF1 && key <= 242) || key == keyAltX))) {
            s.altSequence = Str();
            return;
        }
        s.altSequence.push(key);
    }
}

}  // namespace kvl

// The fatal-stop screen.
#include "ui/fatal_stop.h"

#include "terminal/input.h"
#include "terminal/screen.h"

namespace kvl {

void fatalStop(StrView text, int status) {
    setWindow(1, 1, screenColumns, screenRowCount());
    gotoXY(1, 1);
    clearWindow();
    showCursor();
    writeString(text);
    clearToLineEnd();
    if (text.len > 0) {
        // Giving the terminal back wipes the screen, so the text stays until a key: one typed
        // before the stop does not count. It is written to the error output once more after.
        if (input.mailbox.load() & mailboxAvailable) getKey();
        getKey();
    }
    requestStop(status, text);
}

namespace {
void fatalStopHook(StrView text, int status) {
    fatalStop(text, status);
}
}  // namespace

void installFatalStopScreen() {
    host.fatalStop = fatalStopHook;
}

}  // namespace kvl

// The fatal-stop screen.
#include "ui/fatal_stop.h"

#include "terminal/screen.h"

namespace kvl {

void fatalStop(StrView text, int status) {
    setWindow(1, 1, screenColumns, screenRowCount());
    gotoXY(1, 1);
    clearWindow();
    showCursor();
    writeString(text);
    clearToLineEnd();
    requestStop(status);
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

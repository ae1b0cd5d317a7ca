// The fatal-stop screen: the one way out for errors the program cannot carry on from.
#pragma once

#include "runtime/host.h"
#include "runtime/short_string.h"

namespace kvl {

// Clears the whole screen in the current colours, shows text at the top-left and stops the
// program with status (non-zero for an error; 0 where the stop is the user's own choice). A
// text stays on the screen until a key and is written to the error output after the terminal
// is given back; the empty text of the orderly exit ends at once.
[[noreturn]] void fatalStop(StrView text, int status = exitFatal);

// Makes fatalStop the runtime's stop, so checkIo and the like end through this screen.
void installFatalStopScreen();

}  // namespace kvl

// The fatal-stop screen: the one way out for errors the program cannot carry on from.
#pragma once

#include "runtime/host.h"
#include "runtime/short_string.h"

namespace kvl {

// Clears the whole screen in the current colours, shows text at the top-left and stops the
// program with status (non-zero for an error; 0 where the stop is the user's own choice).
[[noreturn]] void fatalStop(StrView text, int status = exitFatal);

// Makes fatalStop the runtime's stop, so checkIo and the like end through this screen.
void installFatalStopScreen();

}  // namespace kvl

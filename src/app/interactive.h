// The interactive program on the real terminal.
#pragma once

namespace kvl {

// Sets up the console and runs the program; returns only when the console cannot be set up
// (with status 2), otherwise the program ends through its stop.
int runInteractive();

}  // namespace kvl

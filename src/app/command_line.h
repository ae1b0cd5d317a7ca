// The command-line front end: options, batch commands and their UTF-8 output.
#pragma once

namespace kvl {

// Runs the program for these arguments and returns the exit status.
int runCommandLine(int argc, char** argv);

}  // namespace kvl

// The command-line view of the month files: `kvelano journal [MM]`.
#pragma once

#include <cstdio>

namespace kvl {

// Writes the operations of month (1..12) of the working year, or of all twelve for 0, as UTF-8
// lines of tab-separated columns after one header line. The working year is found from the month
// files. Returns 0, or 1 after the program's message on a damaged or unreadable file.
int printJournalView(std::FILE* out, int month);

}  // namespace kvl

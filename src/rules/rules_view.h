// The rules tree for scripts: `kvelano rules` prints the tree of CAS.RUL as UTF-8, tab-separated.
#pragma once

#include <cstdio>

namespace kvl {

// A header line "depth slot kind text note", then one line per node in pre-order: the depth (0
// for the root), the slot in its parent (1..15, 0 for the root), "branch" or "posting", the
// branch's name or the posting's line, and the note. In text and note a backslash, tab, line
// feed and carriage return are written \\, \t, \n and \r, other control bytes as the console
// shows them. Without CAS.RUL it prints the fresh tree, as the program would start with. Returns
// 0, or 1 after the program's message (through the host) on a file that cannot be read or is
// damaged, or when the output cannot be written.
int printRulesView(std::FILE* out);

}  // namespace kvl

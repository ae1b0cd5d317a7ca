// The rules tree for scripts: `kvelano rules` prints the tree of CAS.RUL as UTF-8, tab-separated.
#pragma once

#include <cstdio>

namespace kvl {

// A header line "depth slot kind text note", then one line per node in pre-order: the depth (0
// for the root), the slot in its parent (1..15, 0 for the root), "branch" or "posting", the
// branch's name or the posting's line, and the note. In text and note a backslash, tab, line
// feed and carriage return are written \\, \t, \n and \r, other control bytes as the console
// shows them. The tree is the one loaded (the fresh tree without CAS.RUL). Returns 0, or 1 when
// the output cannot be written.
int printRulesView(std::FILE* out);

}  // namespace kvl

// How an operation's line lays out on the operations screen: the text each path element shows,
// where each element goes, and the row of the comment. The screen draws by it and entry opens
// its lists and fields by it, so both always agree.
#pragma once

#include "journal/operation.h"
#include "runtime/short_string.h"

namespace kvl {

inline constexpr int pathColumn = 24;  // where the path and the comment start
inline constexpr int pathLastColumn = 78;

// The text element shows: a branch without backslashes, nothing for a period branch, a question's
// key without "?", a blank and the answer, a subaccount choice without its leading 0.
Str elementDisplay(const PathElement& e);

struct ElementPlace {
    int rowOffset = 0;  // from the operation's first row
    int column = pathColumn;
};

// Where element k (1..12; 13 for the place after the last) of op goes in an operation of lines
// rows. Elements are written one after another, each followed by a blank; one that does not fit
// moves to the next row while the path has used fewer than lines - 1 rows.
ElementPlace elementPlace(const Operation& op, int k, int lines);
// The rows the path uses (at least 1), so the comment's row offset.
int pathRows(const Operation& op, int lines);

}  // namespace kvl

// Text lines through file variables and standard input: at most 255 characters a line, CR LF
// line ends in the text modes.
#pragma once

#include "runtime/file_var.h"

namespace kvl {

// The longest line a read gives; a longer one is read as several lines of this length.
inline constexpr int maxLineLength = 255;

// Reads up to the next LF, at most 255 characters, and stores them cut to max; the LF is not
// stored, nor (in the text mode "r") the CR before it. A line of exactly 255 characters takes its
// line end with it. At end of file dst is empty. Status 0, or the error number of a failed read.
void readLine(FileVar& f, Str& dst, int max = maxLineLength);
// The same from standard input, read as text.
void readLine(Str& dst, int max = maxLineLength);
// Reads and discards one line (a longer line loses its first 255 characters).
void skipLine(FileVar& f);

// Writes s right-aligned in width ("%*s"; negative: left-aligned; 0: unpadded). |width| is capped
// at 255. In the text modes each "\n" goes out as CR LF, so callers write "\n" only. Status 0 or
// the error number.
void writeText(FileVar& f, StrView s, int width = 0);

}  // namespace kvl

// Between the files of the statement compiler: the statements kept apart from the line loop
// (facts, pictures, matrices, files, the posting directive).
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

namespace kvl {

enum class Matched : uint8_t { no, yes };

// One of the keyword statements of facts, arrays, pictures, matrices and files, or the posting
// directive, at the position: Matched::no when the line is none of them. formError tells
// whether a matched statement failed.
Matched compileOtherStatement();

// A variable that the form may assign, read at the position; false with the message (a name
// missing, or a protected one).
bool readAssignableName(uint8_t* name1, uint8_t* name2, StrView missingText);

}  // namespace kvl

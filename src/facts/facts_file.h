// FACTS.B, the facts at the start of the period, read when the books are opened, and FACTS.E,
// the open facts written for the next year.
//
// A fact is a header line day.month.year, then one line per value, "N=" and a number or "S=" and
// a text, and an empty line. FACTS.E is written with LF line ends and numbers as "%14.14E" with
// a three-digit exponent (1000 is N=1.00000000000000E+003); it reads back as FACTS.B exactly.
#pragma once

#include <string>
#include <string_view>

#include "runtime/short_string.h"

namespace kvl {

inline constexpr auto factsBeginName = cp866("FACTS.B");
inline constexpr auto factsEndName = cp866("FACTS.E");

enum class FactsLoad {
    loaded,   // read as it stands, or no file at all
    damaged,  // read, but some facts had bad lines: each gave its message and was left out
    failed,   // the file exists but could not be read through (a message); what was read stays
};

// The store emptied, then the file's facts stored in file order as facts never cut. A file
// written by hand may have blank lines between facts, CR LF ends and blanks around numbers.
FactsLoad loadFacts(StrView fileName = factsBeginName);
// The same reading from bytes in memory.
FactsLoad readFactsText(std::string_view bytes);

// Every open fact in list order, through the atomic replacement. A failure is a message and
// leaves an old file as it was; true when the file was put in place.
bool saveFinalFacts(StrView fileName = factsEndName);

// What saveFinalFacts writes, as one text.
std::string factsEndText();

// "%14.14E" with the exponent written in three digits.
Str factNumberText(double x);

}  // namespace kvl

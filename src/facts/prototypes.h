// Fact prototypes: the shapes of the texts of FACT statements and fact queries, read from
// PROTO.RPT, with the built-in prototype 1 ("ta", the facts about postings).
#pragma once

#include <string_view>
#include <vector>

#include "runtime/short_string.h"

namespace kvl {

inline constexpr auto prototypesFileName = cp866("PROTO.RPT");
inline constexpr int maxPrototypes = 60;
inline constexpr int maxPrototypeWords = 32;
// A fact holds the name and one value per field, at most 32 values: a prototype of 32 fields
// reads, but the compiler refuses FACT statements on it.
inline constexpr int maxPrototypeFields = 31;

// Word j is the text before the j-th "%" of the line, blanks around it removed; word 1 is the
// prototype's name. The text after the last "%" is not kept.
struct Prototype {
    Str text;
    std::vector<Str> words;
};

struct PrototypeTable {
    std::vector<Prototype> list;  // prototype n is list[n - 1]
    // The table is read again only when this is set: at start-up, and after anything that may
    // have changed PROTO.RPT or wants it read afresh (markPrototypesForReload).
    bool reloadPending = true;
};

// The table holding only the built-in prototype 1.
PrototypeTable builtInPrototypes();

// The cache the compiler asks for: reads the file when a reload is pending, else nothing.
// Without the file the table is the built-in prototype alone. A bad line gives its message and
// leaves the table empty (no prototypes at all); true when the file read cleanly or is missing.
bool loadPrototypes(StrView fileName = prototypesFileName);
// Every compilation of the rules, every run of a form and every edit of a common-definition
// form sets the reload pending.
void markPrototypesForReload();
// The same reading from bytes in memory, whether or not a reload is pending.
bool readPrototypesText(std::string_view bytes);

// The first prototype whose (non-empty) name is a prefix of text: its number, and the length of
// its name in *nameLength; 0 when there is none.
int findPrototype(StrView text, int* nameLength);
// Whether word `word` (2 and up) of prototype n is a prefix of text, and its length.
bool matchSeparator(StrView text, int n, int word, int* length);
// The name and text of prototype n, "???" when there is no such prototype.
StrView prototypeName(int n);
StrView prototypeText(int n);
int prototypeCount();
// How many words prototype n has: its name and one per field (0 when there is none).
int prototypeWordCount(int n);

}  // namespace kvl

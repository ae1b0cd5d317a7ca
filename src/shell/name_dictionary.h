// The name dictionary: text keys to 64-bit numbers for the whole run, as a character tree. It
// holds the record numbers of the named-value file and the positions the text editor keeps.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/short_string.h"

namespace kvl {

// One character of a key; a key's value sits in the node of its last character. Children form a
// list from firstChild through nextSibling, the newest first.
struct NameNode {
    int64_t value = 0;
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    uint8_t ch = 0;
};

struct NameDictionary {
    std::vector<NameNode> nodes;
    int32_t firstRoot = -1;  // the list of first characters
};

extern NameDictionary nameDictionary;

void resetNameDictionary();

// Adds the key or replaces its value; an empty key is refused.
void setNamedNumber(StrView key, int64_t value);
// The key's value, or 0 for a missing or empty key.
int64_t getNamedNumber(StrView key);

}  // namespace kvl

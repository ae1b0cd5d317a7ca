// The words of a path element as the balance fuzz targets read their postings: up to three
// blank-separated words, debit, credit and a factor.
#pragma once

#include "journal/operation.h"
#include "runtime/short_string.h"

namespace kvl::fuzz {

// The first three words of e into words; their count.
inline int elementWords(const PathElement& e, StrView words[3]) {
    int count = 0, i = 1;
    const int len = e.length();
    while (count < 3 && i <= len) {
        while (i <= len && e.at(i) == ' ')
            ++i;
        const int start = i;
        while (i <= len && e.at(i) != ' ')
            ++i;
        if (i > start) words[count++] = StrView(e.chars + start - 1, i - start);
    }
    return count;
}

}  // namespace kvl::fuzz

// The words of a path element as the balance fuzz targets read their postings: up to three
// blank-separated words, debit, credit and a factor, and the posting they make.
#pragma once

#include "journal/operation.h"
#include "rules/posting_sink.h"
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

// The posting of element e of operation n: its first two words as debit and credit, the
// operation's amount times the length of a third. False for an element of fewer than two words.
inline bool elementPosting(const Operation& op, const PathElement& e, int month, int n, StrView words[3],
                           AppliedPosting* p) {
    const int count = elementWords(e, words);
    if (count < 2) return false;
    *p = AppliedPosting();
    p->debit = words[0];
    p->credit = words[1];
    p->amount = op.amount * (count == 3 ? words[2].len : 1);
    p->month = month;
    p->operation = &op;
    p->operationNumber = n;
    return true;
}

}  // namespace kvl::fuzz

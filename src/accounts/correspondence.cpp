/*
 * Keeps the entries for the turnover between a debited and a credited designation. A lookup goes
 * through the chart's index, and a miss makes a new entry. Block storage, list head and index pair
 * all refer to the same entry, so making and clearing change the three together.
 */
#include "accounts/correspondence.h"

#include "accounts/chart.h"

namespace kvl {

CorrespondenceList correspondences;

void clearCorrespondences() {
    chart.index.clearPairs();
    correspondences.head = nullptr;
    correspondences.blocks.clear();
    correspondences.count = 0;
    ++correspondences.clearings;
}

CorrespondenceEntry* findCorrespondence(StrView debit, StrView credit) {
    return chart.index.findPair(debit, credit);
}

CorrespondenceEntry& newCorrespondence(StrView debit, StrView credit, int month) {
    CorrespondenceList& list = correspondences;
    // The place in the last block: count 255 gives 255, count 256 gives 0 and opens the second
    // block.
    const std::size_t at = list.count % CorrespondenceList::blockSize;
    if (at == 0) list.blocks.push_back(std::make_unique<CorrespondenceEntry[]>(CorrespondenceList::blockSize));
    ++list.count;
    CorrespondenceEntry& e = list.blocks.back()[at];
    e.debit = ShortString<10>(debit);
    e.credit = ShortString<10>(credit);
    e.runningMonth = int16_t(month);
    e.next = list.head;
    list.head = &e;
    chart.index.enterPair(debit, credit, &e);
    return e;
}

CorrespondenceEntry& correspondenceFor(StrView debit, StrView credit) {
    if (CorrespondenceEntry* e = findCorrespondence(debit, credit)) return *e;
    return newCorrespondence(debit, credit, 1);
}

}  // namespace kvl

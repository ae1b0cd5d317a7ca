#include "accounts/correspondence.h"

#include "accounts/chart.h"

namespace kvl {

CorrespondenceList correspondences;

void clearCorrespondences() {
    chart.index.clearPairs();
    correspondences.head = nullptr;
    correspondences.owned.clear();
}

CorrespondenceEntry* findCorrespondence(StrView debit, StrView credit) {
    return chart.index.findPair(debit, credit);
}

CorrespondenceEntry& newCorrespondence(StrView debit, StrView credit, int month) {
    auto entry = std::make_unique<CorrespondenceEntry>();
    entry->debit = ShortString<10>(debit);
    entry->credit = ShortString<10>(credit);
    entry->runningMonth = int16_t(month);
    entry->next = correspondences.head;
    CorrespondenceEntry& e = *entry;
    correspondences.head = &e;
    correspondences.owned.push_back(std::move(entry));
    chart.index.enterPair(debit, credit, &e);
    return e;
}

CorrespondenceEntry& correspondenceFor(StrView debit, StrView credit) {
    if (CorrespondenceEntry* e = findCorrespondence(debit, credit)) return *e;
    return newCorrespondence(debit, credit, 1);
}

}  // namespace kvl

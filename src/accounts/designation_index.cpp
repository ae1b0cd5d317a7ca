// Correspondence pair keys of the designation index.
#include "accounts/designation_index.h"

namespace kvl {

namespace {
Str pairKey(StrView debit, StrView credit) {
    Str key(debit);
    key.push(' ');
    key.append(credit);
    return key;
}
}  // namespace

CorrespondenceEntry* DesignationIndex::findPair(StrView debit, StrView credit) const {
    return pairs_.find(pairKey(debit, credit));
}

CorrespondenceEntry* DesignationIndex::enterPair(StrView debit, StrView credit, CorrespondenceEntry* entry) {
    return pairs_.enter(pairKey(debit, credit), entry);
}

}  // namespace kvl

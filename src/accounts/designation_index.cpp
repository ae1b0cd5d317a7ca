// Correspondence pair keys of the designation index.
#include "accounts/designation_index.h"

#include <cstring>

namespace kvl {

bool PairTable::makeKey(StrView debit, StrView credit, Key* key) {
    // Each half of the key has 16 bytes, one for the length and 15 for characters. A longer text
    // is refused rather than cut, since two long designations could then share a key.
    if (debit.len < 0 || debit.len > 15 || credit.len < 0 || credit.len > 15) return false;
    uint8_t bytes[32] = {};
    // For 51 and 60, bytes 0 and 16 hold 2 and the digits follow each. The zeroed rest matters
    // because hash and comparison read all 32 bytes.
    bytes[0] = uint8_t(debit.len);
    if (debit.len > 0) std::memcpy(bytes + 1, debit.data, std::size_t(debit.len));
    bytes[16] = uint8_t(credit.len);
    if (credit.len > 0) std::memcpy(bytes + 17, credit.data, std::size_t(credit.len));
    std::memcpy(key->words, bytes, sizeof bytes);
    return true;
}

CorrespondenceEntry* PairTable::find(StrView debit, StrView credit) const {
    Key key;
    return makeKey(debit, credit, &key) ? table_.find(key) : nullptr;
}

CorrespondenceEntry* PairTable::enter(StrView debit, StrView credit, CorrespondenceEntry* entry) {
    Key key;
    if (entry == nullptr || !makeKey(debit, credit, &key)) return nullptr;
    // The first entry of a pair stays; the returned pointer tells the caller whether its own was
    // taken.
    if (CorrespondenceEntry* known = table_.find(key)) return known;
    table_.insert(key, entry);
    return entry;
}

CorrespondenceEntry* DesignationIndex::findPair(StrView debit, StrView credit) const {
    return pairs_.find(debit, credit);
}

CorrespondenceEntry* DesignationIndex::enterPair(StrView debit, StrView credit, CorrespondenceEntry* entry) {
    return pairs_.enter(debit, credit, entry);
}

}  // namespace kvl

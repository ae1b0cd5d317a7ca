// Correspondence pair keys of the designation index.
#include "accounts/designation_index.h"

#include <cstring>

namespace kvl {

bool PairTable::makeKey(StrView debit, StrView credit, Key* key) {
    if (debit.len < 0 || debit.len > 15 || credit.len < 0 || credit.len > 15) return false;
    uint8_t bytes[32] = {};
    bytes[0] = uint8_t(debit.len);
    if (debit.len > 0) std::memcpy(bytes + 1, debit.data, std::size_t(debit.len));
    bytes[16] = uint8_t(credit.len);
    if (credit.len > 0) std::memcpy(bytes + 17, credit.data, std::size_t(credit.len));
    std::memcpy(key->words, bytes, sizeof bytes);
    return true;
}

std::size_t PairTable::hashOf(const Key& key) {
    uint64_t h = 0x243F6A8885A308D3ull;
    for (const uint64_t w : key.words) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    return std::size_t(h);
}

void PairTable::clear() {
    for (Slot& s : slots_)
        s = Slot();
    used_ = 0;
}

CorrespondenceEntry* PairTable::find(StrView debit, StrView credit) const {
    Key key;
    if (slots_.empty() || !makeKey(debit, credit, &key)) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
        if (slots_[i].entry == nullptr) return nullptr;
        if (slots_[i].key == key) return slots_[i].entry;
    }
}

void PairTable::place(const Key& key, CorrespondenceEntry* entry) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hashOf(key) & mask;
    while (slots_[i].entry != nullptr)
        i = (i + 1) & mask;
    slots_[i] = Slot{key, entry};
}

CorrespondenceEntry* PairTable::enter(StrView debit, StrView credit, CorrespondenceEntry* entry) {
    Key key;
    if (entry == nullptr || !makeKey(debit, credit, &key)) return nullptr;
    if (CorrespondenceEntry* known = find(debit, credit)) return known;
    if ((used_ + 1) * 2 > slots_.size()) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 256 : old.size() * 2, Slot());
        for (const Slot& s : old)
            if (s.entry != nullptr) place(s.key, s.entry);
    }
    place(key, entry);
    ++used_;
    return entry;
}

CorrespondenceEntry* DesignationIndex::findPair(StrView debit, StrView credit) const {
    return pairs_.find(debit, credit);
}

CorrespondenceEntry* DesignationIndex::enterPair(StrView debit, StrView credit, CorrespondenceEntry* entry) {
    return pairs_.enter(debit, credit, entry);
}

}  // namespace kvl

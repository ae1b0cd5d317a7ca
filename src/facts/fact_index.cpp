// The fast index's hash table.
#include "facts/fact_index.h"

namespace kvl {

namespace {

// Hashes a key to a slot that leads to its list of facts. keys_ and slots_ run in parallel, and
// slots_ holds list numbers, so growing re-enters the slots and leaves the lists alone. add grows
// the table before it is over half full, so the probing in slotOf ends at an empty slot; the other
// callers test for an empty table first.
std::size_t spread(uint64_t key) {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return std::size_t(key);
}

}  // namespace

void FactIndex::clear() {
    *this = FactIndex();
}

std::size_t FactIndex::slotOf(uint64_t key) const {
    // Sizes start at 1024 and double, so size - 1 works as a bit mask.
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = spread(key) & mask;
    while (slots_[s] != 0 && keys_[s] != key)
        s = (s + 1) & mask;
    return s;
}

void FactIndex::grow() {
    const std::size_t size = slots_.empty() ? 1024 : slots_.size() * 2;
    std::vector<uint64_t> oldKeys(size);
    std::vector<uint32_t> oldSlots(size);
    oldKeys.swap(keys_);
    oldSlots.swap(slots_);
    for (std::size_t i = 0; i < oldSlots.size(); ++i) {
        if (oldSlots[i] == 0) continue;
        const std::size_t s = slotOf(oldKeys[i]);
        keys_[s] = oldKeys[i];
        slots_[s] = oldSlots[i];
    }
}

void FactIndex::add(uint64_t key, uint32_t fact) {
    if ((lists_.size() + 1) * 2 > slots_.size()) grow();
    const std::size_t s = slotOf(key);
    if (slots_[s] == 0) {
        keys_[s] = key;
        lists_.emplace_back();
        slots_[s] = uint32_t(lists_.size());
    }
    std::vector<uint32_t>& list = lists_[slots_[s] - 1];
    if (!list.empty() && list.back() == fact) return;
    list.push_back(fact);
    ++entries_;
}

void FactIndex::removeLast(uint64_t key, uint32_t fact) {
    if (slots_.empty()) return;
    const std::size_t s = slotOf(key);
    if (slots_[s] == 0) return;
    std::vector<uint32_t>& list = lists_[slots_[s] - 1];
    if (list.empty() || list.back() != fact) return;
    // The list may become empty but its slot stays taken, so probe chains running through it
    // remain whole.
    list.pop_back();
    --entries_;
}

const std::vector<uint32_t>* FactIndex::find(uint64_t key) const {
    if (slots_.empty()) return nullptr;
    const std::size_t s = slotOf(key);
    return slots_[s] == 0 ? nullptr : &lists_[slots_[s] - 1];
}

int64_t FactIndex::memoryBytes() const {
    return keyCount() * 25 + entries_ * 4;
}

}  // namespace kvl

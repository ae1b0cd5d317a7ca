// The fast index of the facts ("Быстpые факты"): for every key, the facts that carry it, in the
// order they were stored. Keys are 64-bit hashes of what a query can ask for; two keys that
// share a hash share a list, which costs a few extra candidates and nothing else, because every
// candidate is checked against the query in full.
#pragma once

#include <cstdint>
#include <vector>

namespace kvl {

class FactIndex {
  public:
    void clear();
    // Appends fact to key's list unless it is already its last entry.
    void add(uint64_t key, uint32_t fact);
    // Undoes add: drops fact from the end of key's list when it is there.
    void removeLast(uint64_t key, uint32_t fact);
    // The facts under key in storage order, or null when the key was never added.
    const std::vector<uint32_t>* find(uint64_t key) const;
    // The figure of the resources screen: 25 bytes a key, 4 an entry.
    int64_t memoryBytes() const;
    int64_t keyCount() const { return int64_t(lists_.size()); }

  private:
    std::size_t slotOf(uint64_t key) const;
    void grow();

    std::vector<uint64_t> keys_;   // open addressing, linear probing
    std::vector<uint32_t> slots_;  // 0 empty, else the list number + 1
    std::vector<std::vector<uint32_t>> lists_;
    int64_t entries_ = 0;
};

}  // namespace kvl

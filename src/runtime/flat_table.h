// A small open-addressed hash table of pointers, and the bit mixing its hashes use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvl {

// An open-addressed table of pointers by key: one probe in the common case, no allocation once
// grown (it grows at half full); a null pointer marks a free slot.
template <typename Key, typename Value, typename Hash>
struct FlatTable {
    struct Slot {
        Key key{};
        Value* value = nullptr;
    };
    std::vector<Slot> slots;
    std::size_t used = 0;

    Value* find(const Key& k) const {
        if (slots.empty()) return nullptr;
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = Hash{}(k) & mask;; i = (i + 1) & mask) {
            if (slots[i].value == nullptr) return nullptr;
            if (slots[i].key == k) return slots[i].value;
        }
    }
    void insert(const Key& k, Value* v) {
        if ((used + 1) * 2 > slots.size()) grow();
        place(k, v);
        ++used;
    }
    void clear() {
        slots.clear();
        used = 0;
    }
    // Room for n keys without growing.
    void reserve(std::size_t n) {
        std::size_t size = slots.empty() ? 256 : slots.size();
        while (size < 2 * n)
            size *= 2;
        if (size == slots.size()) return;
        std::vector<Slot> old = std::move(slots);
        slots.assign(size, Slot{});
        for (const Slot& s : old)
            if (s.value != nullptr) place(s.key, s.value);
    }

  private:
    void place(const Key& k, Value* v) {
        const std::size_t mask = slots.size() - 1;
        std::size_t i = Hash{}(k) & mask;
        while (slots[i].value != nullptr)
            i = (i + 1) & mask;
        slots[i] = Slot{k, v};
    }
    void grow() { reserve(slots.empty() ? 1 : slots.size()); }
};

inline uint64_t mixBits(uint64_t a, uint64_t b) {
    uint64_t h = a * 0x9E3779B97F4A7C15ull ^ b * 0xC2B2AE3D27D4EB4Full;
    return h ^ (h >> 31);
}

}  // namespace kvl

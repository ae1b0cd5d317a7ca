// The fingerprint of the operations of a month as a build replayed them: a later build compares
// it to tell whether only operations behind them were added.
#pragma once

#include <cstdint>
#include <cstring>

#include "journal/operation.h"

namespace kvl {

inline constexpr uint64_t fingerprintSeed = 0x84222325CBF29CE4ull;

inline uint64_t fingerprintWord(const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
inline uint64_t fingerprintStep(uint64_t lane, uint64_t w) {
    const uint64_t x = (lane ^ w) * 0x9E3779B97F4A7C15ull;
    return x << 31 | x >> 33;
}
// The fingerprint of the operations replayed so far, with one more: every byte of the record, in
// four independent lanes of words so that the multiplications overlap.
inline uint64_t withOperation(uint64_t h, const Operation& op) {
    static_assert(sizeof(Operation) == 11 * 32 + 28);
    const auto* p = reinterpret_cast<const unsigned char*>(&op);
    uint64_t a = h, b = h ^ 0x243F6A8885A308D3ull, c = h ^ 0x13198A2E03707344ull, d = h ^ 0xA4093822299F31D0ull;
    for (int r = 0; r < 11; ++r, p += 32) {
        a = fingerprintStep(a, fingerprintWord(p));
        b = fingerprintStep(b, fingerprintWord(p + 8));
        c = fingerprintStep(c, fingerprintWord(p + 16));
        d = fingerprintStep(d, fingerprintWord(p + 24));
    }
    uint32_t tail;
    std::memcpy(&tail, p + 24, 4);
    a = fingerprintStep(a, fingerprintWord(p));
    b = fingerprintStep(b, fingerprintWord(p + 8));
    c = fingerprintStep(c, fingerprintWord(p + 16));
    d = fingerprintStep(d, tail);
    uint64_t out = fingerprintStep(fingerprintStep(fingerprintStep(a, b), c), d);
    return out ^ (out >> 29);
}

}  // namespace kvl

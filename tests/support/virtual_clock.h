// A clock for tests: time moves only when the program sleeps or the test advances it.
#pragma once

#include "runtime/host.h"

namespace kvl::test {

class VirtualClock final : public Clock {
  public:
    uint64_t monotonicMs() override { return nowMs; }
    void sleepMs(uint32_t ms) override {
        nowMs += ms;
        sleptMs += ms;
    }
    CivilTime localNow() override { return civil; }
    void advance(uint64_t ms) { nowMs += ms; }

    uint64_t nowMs = 1000000;
    uint64_t sleptMs = 0;
    CivilTime civil{2006, 3, 15, 3, 10, 20, 30};
};

}  // namespace kvl::test

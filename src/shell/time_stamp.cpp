// Time-stamp calibration.
#include "shell/time_stamp.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "terminal/screen.h"

namespace kvl {

TimeStampState timeStamps;

uint32_t readTimeStamp() {
#if defined(__x86_64__) || defined(__i386__)
    return uint32_t(__rdtsc());
#else
    // Elsewhere a nanosecond clock stands in for the counter.
    return uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

uint32_t calibrateTimeStamps() {
    uint64_t sum = 0;
    for (int i = 0; i < 10; ++i) {
        delayMs(55);
        const uint32_t before = readTimeStamp();
        delayMs(55);
        sum += uint32_t(readTimeStamp() - before);  // the counter wraps: subtract modulo 2^32
    }
    timeStamps.countsPerSecond = double(sum) / 0.55;
    timeStamps.timeFactor = timeStamps.countsPerSecond > 0 ? 16000000.0 / timeStamps.countsPerSecond : 0;
    return 1100;
}

}  // namespace kvl

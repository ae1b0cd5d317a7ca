// The processor's time-stamp counter, calibrated at start, for the instruction profiles.
#pragma once

#include <cstdint>

namespace kvl {

struct TimeStampState {
    double countsPerSecond = 0;  // 0 until calibrated
    // Profile times are kept in units of 16 counts; this turns such units into microseconds.
    double timeFactor = 0;
};

extern TimeStampState timeStamps;

uint32_t readTimeStamp();
// Ten samples of a 55 ms pause followed by a counted 55 ms pause; returns the milliseconds it
// waited, so a caller holding the screen can wait only the rest.
uint32_t calibrateTimeStamps();

}  // namespace kvl

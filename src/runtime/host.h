// The program's few ties to the world outside the screen grid: the clock, text written straight
// to the terminal, the message routine used before the message box exists, and the stops.
// Each is a replaceable hook so that tests observe them without waiting or exiting.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

namespace kvl {

struct CivilTime {
    int year = 1980, month = 1, day = 1;
    int weekday = 0;  // 0 is Sunday
    int hour = 0, minute = 0, second = 0;
};

// Every wait and clock read goes through here; tests run on a virtual clock.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual uint64_t monotonicMs() = 0;
    virtual void sleepMs(uint32_t ms) = 0;
    virtual CivilTime localNow() = 0;
};

// The real clock: steady time, nanosleep and the local calendar.
Clock& systemClock();

// Exit statuses: the orderly stop keeps 0, stops on an error end non-zero.
inline constexpr int exitOrderly = 0;
inline constexpr int exitFatal = 1;

struct HostHooks {
    Clock* clock = nullptr;
    // CP866 text straight to the terminal, outside the grid (the double-open text, out of memory).
    void (*writeTerminal)(StrView text) = nullptr;
    // A message the user must see and dismiss; the toolkit installs its message box here.
    void (*showMessage)(StrView text) = nullptr;
    // Ends the program showing text; must not return. The toolkit installs its fatal-stop screen.
    void (*fatalStop)(StrView text, int status) = nullptr;
    // Ends the program at once with status; must not return.
    void (*endProgram)(int status) = nullptr;
};

extern HostHooks host;

// Puts back the defaults: system clock, stderr as the terminal, exit() as the end.
void resetHost();

Clock& clock();
void terminalWrite(StrView text);
void showMessageText(StrView text);
[[noreturn]] void stopWithText(StrView text, int status);
[[noreturn]] void endAbnormally(int status);
// Ends the program with status through the same hook (the orderly stop passes 0).
[[noreturn]] void endProgram(int status);

}  // namespace kvl

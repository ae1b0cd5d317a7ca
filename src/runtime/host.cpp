// Default hooks: the system clock, stderr in UTF-8, and exit().
#include "runtime/host.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace kvl {

namespace {

// Supplies the default behaviour behind the host hooks and the entry points that call through
// them. A static object fills host at start-up; each entry point then uses the installed hook, or
// the built-in one where the pointer is null. Text comes in as CP866 and goes out as UTF-8 on
// descriptor 2, without stdio buffering. The stopping functions call their hook first and then
// _Exit, so control never returns to their caller.
class SystemClock final : public Clock {
  public:
    uint64_t monotonicMs() override {
        using namespace std::chrono;
        return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void sleepMs(uint32_t ms) override {
        timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
        // An interrupted nanosleep stores the time left in ts, so the retry sleeps only the
        // remainder.
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    CivilTime localNow() override {
        const time_t now = time(nullptr);
        tm t{};
        localtime_r(&now, &t);
        CivilTime c;
        // tm counts years from 1900 and months from 0; CivilTime holds the calendar values.
        c.year = t.tm_year + 1900;
        c.month = t.tm_mon + 1;
        c.day = t.tm_mday;
        c.weekday = t.tm_wday;
        c.hour = t.tm_hour;
        c.minute = t.tm_min;
        c.second = t.tm_sec;
        return c;
    }
};

// write may accept only part of the bytes, so the loop resumes at done. An error other than EINTR
// drops the rest without a report.
void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += std::size_t(n);
    }
}

void defaultWriteTerminal(StrView text) {
    writeAll(2, toUtf8(text));
}

void defaultShowMessage(StrView text) {
    std::string line = toUtf8(text);
    line.push_back('\n');
    writeAll(2, line);
}

void defaultFatalStop(StrView text, int status) {
    defaultShowMessage(text);
    std::exit(status);
}

void defaultEndProgram(int status) {
    std::exit(status);
}

}  // namespace

HostHooks host;

Clock& systemClock() {
    // Built on first use, so it is ready even when called during static initialisation.
    static SystemClock clock;
    return clock;
}

void resetHost() {
    host.clock = &systemClock();
    host.writeTerminal = defaultWriteTerminal;
    host.showMessage = defaultShowMessage;
    host.fatalStop = defaultFatalStop;
    host.endProgram = defaultEndProgram;
}

namespace {
// The hooks hold their defaults from the start, before main() runs.
struct HostInit {
    HostInit() { resetHost(); }
} hostInit;
}  // namespace

Clock& clock() {
    // The null check also serves callers that run before hostInit has filled the hooks.
    return host.clock ? *host.clock : systemClock();
}

void terminalWrite(StrView text) {
    (host.writeTerminal ? host.writeTerminal : defaultWriteTerminal)(text);
}

void showMessageText(StrView text) {
    (host.showMessage ? host.showMessage : defaultShowMessage)(text);
}

void stopWithText(StrView text, int status) {
    (host.fatalStop ? host.fatalStop : defaultFatalStop)(text, status);
    std::_Exit(status);  // a hook that returns still ends the program
}

void endProgram(int status) {
    (host.endProgram ? host.endProgram : defaultEndProgram)(status);
    std::_Exit(status);
}

void endAbnormally(int status) {
    endProgram(status);
}

}  // namespace kvl

// Key to screen: the real program (the kvelano binary beside this one) on a pseudo-terminal,
// timed from a key's bytes written to the terminal to the first byte of screen output that
// answers them, for F10 (the menu opens) and Esc (it closes, after the escape delay); and the
// processor time of the idle program. Run build/default/kvelano_bench --benchmark_filter=Latency.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kvl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class ProgramOnPty {
  public:
    bool start() {
        if (pid_ > 0) return true;
        const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path() / "kvelano";
        char dir[] = "/tmp/kvl-latency-XXXXXX";
        if (!fs::exists(bin) || !mkdtemp(dir)) return false;
        dir_ = dir;
        winsize ws{};
        ws.ws_row = 50;
        ws.ws_col = 80;
        pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(127);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            execl(bin.c_str(), "kvelano", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Past the start-up About box, until the desktop stands still.
        const auto begun = Clock::now();
        while (Clock::now() - begun < std::chrono::milliseconds(2500))
            drain(100);
        drain(300);
        return true;
    }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        drain(200);
        waitpid(pid_, nullptr, 0);
        close(fd_);
        pid_ = -1;
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Writes the key's bytes; the milliseconds until the program's first output, then waits
    // until the screen stands still again.
    double keyToOutputMs(const char* bytes) {
        const auto sent = Clock::now();
        if (write(fd_, bytes, std::strlen(bytes)) < 0) return -1;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) return -1;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        drain(150);
        return ms;
    }

    // Processor time the program has used, in clock ticks.
    long cpuTicks() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) return -1;
        // After the name: state, ppid, pgrp, session, tty, tpgid, flags, four fault counts,
        // then utime and stime.
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 0; i <= 12 && fields >> field; ++i) {
            if (i == 11) utime = std::stol(field);
            if (i == 12) stime = std::stol(field);
        }
        return utime + stime;
    }

    // Reads what comes until nothing came for quietMs.
    void drain(int quietMs) {
        char buf[4096];
        pollfd p{fd_, POLLIN, 0};
        while (poll(&p, 1, quietMs) > 0) {
            if (read(fd_, buf, sizeof buf) <= 0) return;
        }
    }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string dir_;
};

ProgramOnPty& program() {
    static ProgramOnPty p;
    static const bool registered = [] {
        std::atexit([] { program().stop(); });
        return true;
    }();
    (void)registered;
    return p;
}

const char f10[] = "\x1b[21~";
const char esc[] = "\x1b";

void LatencyF10(benchmark::State& state) {
    if (!program().start()) {
        state.SkipWithError("cannot start the kvelano binary on a pseudo-terminal");
        return;
    }
    for (auto _ : state) {
        const double ms = program().keyToOutputMs(f10);
        if (ms < 0) {
            state.SkipWithError("no screen output after F10");
            return;
        }
        state.SetIterationTime(ms / 1000);
        program().keyToOutputMs(esc);  // closes the menu again, not timed
    }
}
BENCHMARK(LatencyF10)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void LatencyEsc(benchmark::State& state) {
    if (!program().start()) {
        state.SkipWithError("cannot start the kvelano binary on a pseudo-terminal");
        return;
    }
    for (auto _ : state) {
        program().keyToOutputMs(f10);  // opens the menu, not timed
        const double ms = program().keyToOutputMs(esc);
        if (ms < 0) {
            state.SkipWithError("no screen output after Esc");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(LatencyEsc)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The share of one core the program uses while it waits for a key with nothing to show.
void LatencyIdleCpu(benchmark::State& state) {
    if (!program().start()) {
        state.SkipWithError("cannot start the kvelano binary on a pseudo-terminal");
        return;
    }
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    double percent = 0;
    for (auto _ : state) {
        program().drain(300);
        const long before = program().cpuTicks();
        const auto begun = Clock::now();
        program().drain(3000);  // nothing comes: the program idles
        const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
        const long used = program().cpuTicks() - before;
        percent = 100.0 * double(used) / double(ticksPerSecond) / seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["idleCpuPercent"] = percent;
}
BENCHMARK(LatencyIdleCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvl

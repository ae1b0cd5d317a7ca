// The real program (the kvelano binary beside the benchmarks) on a pseudo-terminal of 80x50, for
// timing a key's bytes to the screen output that answers them.
#pragma once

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

namespace kvl::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class ProgramOnPty {
  public:
    // prepare, when given, writes the books into the program's fresh working folder first.
    bool start(bool (*prepare)(const std::string& dir) = nullptr) {
        if (pid_ > 0) return true;
        const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path() / "kvelano";
        char dir[] = "/tmp/kvl-latency-XXXXXX";
        if (!fs::exists(bin) || !mkdtemp(dir)) return false;
        dir_ = dir;
        if (prepare != nullptr && !prepare(dir_)) return false;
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

}  // namespace kvl::bench

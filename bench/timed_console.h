// A console for the screen benchmarks: it hands out a script one key at a time, each only once
// the screen answering the one before has gone out, and notes when each key was given and when
// the screen before it went out. The driver's thread calls it, as it calls the real terminal.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "runtime/host.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/terminal_driver.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/palette.h"

namespace kvl {

using SteadyClock = std::chrono::steady_clock;

class TimedConsole final : public Console {
  public:
    int columns() const override { return 80; }
    int rows() const override { return 50; }
    void writeCells(int, int, const ScreenCell* cells, int n) override {
        benchmark::DoNotOptimize(cells[n - 1]);
        wrote_ = true;
    }
    void placeCursor(int, int) override {}
    void setCursorVisible(bool) override {}
    void flush() override {
        std::lock_guard<std::mutex> lock(m_);
        if (wrote_ && !screenSent_) {
            screenSent_ = true;
            sentAt_ = SteadyClock::now();
        }
        wrote_ = false;
    }
    bool pollEvent(ConsoleEvent* e, int timeoutMs) override {
        std::unique_lock<std::mutex> lock(m_);
        const auto ready = [&] { return woken_ || (screenSent_ && !script_.empty()); };
        if (timeoutMs < 0)
            cv_.wait(lock, ready);
        else
            cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        woken_ = false;
        if (!screenSent_ || script_.empty()) return false;
        *e = script_.front();
        script_.pop_front();
        sentBefore_.push_back(sentAt_);
        given_.push_back(SteadyClock::now());
        screenSent_ = false;
        return true;
    }
    void wake() override {
        std::lock_guard<std::mutex> lock(m_);
        woken_ = true;
        cv_.notify_all();
    }

    void setScript(std::deque<ConsoleEvent> script) {
        std::lock_guard<std::mutex> lock(m_);
        script_ = std::move(script);
        given_.clear();
        sentBefore_.clear();
        screenSent_ = false;
    }
    // For key i: when it was given, and when the screen before it went out.
    void times(std::vector<SteadyClock::time_point>* given,
               std::vector<SteadyClock::time_point>* sentBefore) {
        std::lock_guard<std::mutex> lock(m_);
        *given = given_;
        *sentBefore = sentBefore_;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<ConsoleEvent> script_;
    std::vector<SteadyClock::time_point> given_, sentBefore_;
    SteadyClock::time_point sentAt_;
    bool screenSent_ = false, woken_ = false, wrote_ = false;
};

inline ConsoleEvent keyEvent(VirtualKey vk, uint8_t ch, uint8_t modifiers) {
    return ConsoleEvent::key(vk, ch, modifiers);
}

inline double ms(SteadyClock::time_point a, SteadyClock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// A screen benchmark's terminal: the real clock, palette 3, and the timed console served by the
// driver's own thread, with the boxes and the input state fresh.
struct TimedTerminal {
    TimedConsole console;
    TerminalDriver driver{console, TerminalDriver::Mode::threaded};
    TimedTerminal() {
        host.clock = &systemClock();
        applyPalette(3);
        resetTerminalInput();
        driver.start();
        resetBoxes();
        resetInput();
    }
};

}  // namespace kvl

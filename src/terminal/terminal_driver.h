// Serves a console for the program: takes its events into the input state and sends the changed
// cells of the grid. With a real terminal it runs on its own thread, the only one that touches
// the console; tests drive it inline from the program's own waits, on the virtual clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "terminal/console.h"

namespace kvl {

struct RefreshStats {
    uint64_t passes = 0;
    uint64_t rowWrites = 0;  // writeCells calls
    uint64_t cellsWritten = 0;
};

class TerminalDriver {
  public:
    enum class Mode { threaded, inlined };
    TerminalDriver(Console& console, Mode mode);
    ~TerminalDriver();

    // Zeroes both grids, attaches to the screen and, when threaded, starts the thread.
    void start();
    bool inlineMode() const { return mode_ == Mode::inlined; }
    // Inline mode: serves the console for ms of the program's waiting.
    void idle(int ms);
    // The stop: one more pass so the last screen is shown, then the console is let go.
    void finish();

    // One refresh pass over the grid.
    void refreshPass();
    // One input turn: takes at most one event, waiting up to timeoutMs for it.
    void inputTurn(int timeoutMs);

    const RefreshStats& stats() const { return stats_; }

  private:
    void threadLoop();

    Console& console_;
    Mode mode_;
    std::thread thread_;
    std::atomic<bool> finishing_{false};
    bool finished_ = false;
    ConsoleEvent held_;  // a key that waits for the mailbox to empty
    bool holding_ = false;
    int lastCursor_ = -1;
    int lastVisible_ = -1;
    uint64_t lastKeyMs_ = 0;
    uint64_t sinceRefreshMs_ = 0;
    RefreshStats stats_;
};

}  // namespace kvl

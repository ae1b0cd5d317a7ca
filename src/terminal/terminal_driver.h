// Serves a console for the program: takes its events into the input state and sends the changed
// cells of the grid. With a real terminal it runs on its own thread, the only one that touches
// the console; tests drive it inline from the program's own waits, on the virtual clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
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
    // One input turn: waits up to timeoutMs (without limit when negative) for events, takes in
    // every one the console has ready, and hands them on in order; a key waits while the
    // mailbox is full, and what came after it waits behind it.
    void inputTurn(int timeoutMs);

    // The program's side, from the main thread. It starts waiting (for input or a pause): a
    // changed grid is sent at once. It works again: what it draws is sent on a tick until it
    // waits again. With nothing changed and the program waiting, the driver sleeps untimed.
    void programWaits();
    void programWorks();
    // The program emptied the mailbox: a key held back can follow at once.
    void keyTaken();

    // Lends the terminal to another program: no refresh and no reading of input until resume,
    // which takes it back and paints the whole screen again. From the main thread.
    void suspend();
    void resume();

    const RefreshStats& stats() const { return stats_; }

  private:
    void threadLoop();
    // How long the thread may sleep in the console: until the next tick while the program
    // works, until the modifiers lapse, otherwise without limit (negative).
    int sleepLimit(uint64_t lastRefresh);
    void deliverPending();
    // Makes the next refresh pass send every cell and the cursor.
    void forgetShown();
    // The thread's side of suspend: parks until resume.
    void parkWhileSuspended();

    Console& console_;
    Mode mode_;
    std::thread thread_;
    std::atomic<bool> finishing_{false};
    bool finished_ = false;
    std::deque<ConsoleEvent> pending_;  // taken from the console, not yet handed on
    std::atomic<bool> programWaiting_{false};
    std::atomic<bool> refreshWanted_{false};
    std::atomic<bool> sleeping_{false};  // the thread sleeps without limit
    std::atomic<bool> keyHeld_{false};   // a key waits for the mailbox
    std::mutex suspendMutex_;
    std::condition_variable suspendChanged_;
    bool suspendWanted_ = false;  // under suspendMutex_
    bool parked_ = false;         // under suspendMutex_: the thread has let the terminal go
    std::atomic<bool> suspendPending_{false};
    int lastCursor_ = -1;
    int lastVisible_ = -1;
    uint64_t lastKeyMs_ = 0;
    uint64_t sinceRefreshMs_ = 0;
    RefreshStats stats_;
};

}  // namespace kvl

// The refresh pass and the input turn, threaded or inline.
#include "terminal/terminal_driver.h"

#include <csignal>
#include <cstdlib>

#include "runtime/host.h"
#include "terminal/input.h"
#include "terminal/screen.h"

namespace kvl {

namespace {
constexpr int refreshIntervalMs = 20;
constexpr int inputIntervalMs = 5;
// Terminals send no key releases; a modifier counts as released this long after its last key.
constexpr uint64_t modifierHoldMs = 60;
}  // namespace

TerminalDriver::TerminalDriver(Console& console, Mode mode) : console_(console), mode_(mode) {}

TerminalDriver::~TerminalDriver() {
    if (thread_.joinable()) {
        finishing_.store(true);
        console_.wake();
        thread_.join();
    }
    if (screen.driver == this) screen.driver = nullptr;
}

void TerminalDriver::start() {
    int rows = console_.rows();
    if (rows > maxScreenRows) rows = maxScreenRows;
    resetScreen(rows);
    screen.driver = this;
    if (mode_ == Mode::threaded) thread_ = std::thread([this] { threadLoop(); });
}

void TerminalDriver::refreshPass() {
    // Cleared first: a cell drawn during the pass marks the grid changed again.
    screen.changed.store(false);
    const int rows = screen.rowCount;
    bool any = false;
    ScreenCell line[screenColumns];
    for (int r = 0; r < rows; ++r) {
        int first = screenColumns, last = -1;
        std::atomic<ScreenCell>* live = &screen.screenCells[r * screenColumns];
        std::atomic<ScreenCell>* shown = &screen.shownCells[r * screenColumns];
        for (int c = 0; c < screenColumns; ++c) {
            const ScreenCell cell = live[c].load(std::memory_order_relaxed);
            line[c] = cell;
            if (cell != shown[c].load(std::memory_order_relaxed)) {
                shown[c].store(cell, std::memory_order_relaxed);
                if (c < first) first = c;
                last = c;
            }
        }
        if (last >= 0) {
            console_.writeCells(r, first, line + first, last - first + 1);
            ++stats_.rowWrites;
            stats_.cellsWritten += uint64_t(last - first + 1);
            any = true;
        }
    }
    const int cursor = screen.terminalCursor.load(std::memory_order_relaxed);
    const int visible = screen.cursorVisible.load(std::memory_order_relaxed) ? 1 : 0;
    if (cursor != lastCursor_ || visible != lastVisible_) {
        int row = cursor / 256, col = cursor % 256;
        if (row >= rows) row = rows - 1;
        if (col >= screenColumns) col = screenColumns - 1;
        console_.placeCursor(row, col);
        console_.setCursorVisible(visible != 0);
        lastCursor_ = cursor;
        lastVisible_ = visible;
        any = true;
    }
    if (any) console_.flush();
    ++stats_.passes;
}

void TerminalDriver::deliverPending() {
    while (!pending_.empty()) {
        if (!acceptConsoleEvent(pending_.front())) {
            // The mailbox is full. Say so before looking again, so that a key taken meanwhile
            // wakes the thread (keyTaken) and is never missed.
            keyHeld_.store(true);
            if (!acceptConsoleEvent(pending_.front())) return;
        }
        keyHeld_.store(false);
        if (pending_.front().kind == ConsoleEvent::Kind::key) lastKeyMs_ = clock().monotonicMs();
        pending_.pop_front();
    }
}

void TerminalDriver::inputTurn(int timeoutMs) {
    deliverPending();
    // The terminal keeps what does not fit here until the program catches up.
    constexpr std::size_t pendingLimit = 256;
    bool any = false;
    ConsoleEvent e;
    while (pending_.size() < pendingLimit && console_.pollEvent(&e, any ? 0 : timeoutMs)) {
        any = true;
        if (e.kind == ConsoleEvent::Kind::hangUp) {
            // The terminal is gone without a signal: stop as on SIGHUP.
            pending_.clear();
            if (mode_ == Mode::inlined) requestStop(128 + SIGHUP);
            screen.stopStatus.store(128 + SIGHUP);
            screen.stopRequested.store(true);
            return;
        }
        pending_.push_back(e);
    }
    if (pending_.size() >= pendingLimit && !any && mode_ == Mode::threaded) clock().sleepMs(5);
    deliverPending();
    // Terminals send no key releases: a modifier counts as released a while after its key was
    // taken, so a key typed while the program is busy keeps its Alt.
    const uint64_t now = clock().monotonicMs();
    if (input.mailbox.load(std::memory_order_acquire) & mailboxAvailable) {
        lastKeyMs_ = now;
    } else if (now - lastKeyMs_ > modifierHoldMs) {
        input.altDown.store(false, std::memory_order_relaxed);
        input.ctrlDown.store(false, std::memory_order_relaxed);
        input.shiftDown.store(false, std::memory_order_relaxed);
    }
}

void TerminalDriver::idle(int ms) {
    // The program waits ms; serve input every 5 ms and refresh every 20 ms of that time.
    while (ms > 0) {
        const int step = ms < inputIntervalMs ? ms : inputIntervalMs;
        clock().sleepMs(uint32_t(step));
        ms -= step;
        inputTurn(0);
        sinceRefreshMs_ += uint64_t(step);
        if (sinceRefreshMs_ >= refreshIntervalMs) {
            sinceRefreshMs_ = 0;
            refreshPass();
        }
    }
}

void TerminalDriver::programWaits() {
    if (mode_ != Mode::threaded) return;
    programWaiting_.store(true);
    if (screen.changed.load() && !refreshWanted_.exchange(true)) console_.wake();
}

void TerminalDriver::programWorks() {
    if (mode_ != Mode::threaded) return;
    programWaiting_.store(false);
    if (sleeping_.load()) console_.wake();  // back to the tick
}

void TerminalDriver::keyTaken() {
    if (mode_ == Mode::threaded && keyHeld_.load()) console_.wake();
}

int TerminalDriver::sleepLimit(uint64_t lastRefresh) {
    const uint64_t now = clock().monotonicMs();
    int64_t limit = -1;
    auto atMost = [&limit](int64_t ms) {
        if (ms < 0) ms = 0;
        if (limit < 0 || ms < limit) limit = ms;
    };
    if (!programWaiting_.load()) atMost(int64_t(lastRefresh + refreshIntervalMs) - int64_t(now));
    if (input.altDown.load(std::memory_order_relaxed) || input.ctrlDown.load(std::memory_order_relaxed) ||
        input.shiftDown.load(std::memory_order_relaxed))
        atMost(int64_t(lastKeyMs_ + modifierHoldMs + 1) - int64_t(now));
    return int(limit);
}

void TerminalDriver::threadLoop() {
    uint64_t lastRefresh = clock().monotonicMs();
    for (;;) {
        // Read the stop before the pass, so the pass shows the screen drawn before the stop.
        const bool stopping = screen.stopRequested.load() || finishing_.load();
        const uint64_t now = clock().monotonicMs();
        const bool wanted = refreshWanted_.exchange(false);
        if (stopping || wanted || (screen.changed.load() && now - lastRefresh >= refreshIntervalMs)) {
            refreshPass();
            lastRefresh = now;
        }
        if (stopping) break;
        if (suspendPending_.load()) {
            parkWhileSuspended();
            continue;
        }
        int limit = sleepLimit(lastRefresh);
        if (limit < 0) {
            // Sleeping untimed: say so first, then look once more, so that the program starting
            // to work, or a stop, is never slept through.
            sleeping_.store(true);
            if (!programWaiting_.load() || refreshWanted_.load() || screen.stopRequested.load() ||
                finishing_.load() || suspendPending_.load())
                limit = 0;
        }
        inputTurn(limit);
        sleeping_.store(false);
    }
    console_.close();
    // A stop the program did not ask for itself (a termination signal, a hang-up) ends the
    // process here; otherwise requestStop, which is waiting for this thread, ends it.
    for (int i = 0; i < 20 && !finishing_.load(); ++i)
        clock().sleepMs(5);
    if (!finishing_.load()) std::_Exit(screen.stopStatus.load());
}

void TerminalDriver::finish() {
    if (finished_) return;
    finished_ = true;
    if (mode_ == Mode::threaded) {
        finishing_.store(true);
        console_.wake();
        if (thread_.joinable()) {
            if (thread_.get_id() == std::this_thread::get_id()) {
                thread_.detach();
            } else {
                thread_.join();
            }
        }
    } else {
        refreshPass();
        console_.close();
    }
    if (screen.driver == this) screen.driver = nullptr;
}

void TerminalDriver::forgetShown() {
    const int cells = screen.rowCount * screenColumns;
    for (int i = 0; i < cells; ++i) {
        const ScreenCell live = screen.screenCells[i].load(std::memory_order_relaxed);
        screen.shownCells[i].store(ScreenCell(~live), std::memory_order_relaxed);
    }
    lastCursor_ = -1;
    lastVisible_ = -1;
}

void TerminalDriver::parkWhileSuspended() {
    std::unique_lock<std::mutex> lock(suspendMutex_);
    console_.suspend();
    parked_ = true;
    suspendChanged_.notify_all();
    suspendChanged_.wait(lock, [this] { return !suspendWanted_ || finishing_.load(); });
    console_.resume();
    forgetShown();
    parked_ = false;
    suspendPending_.store(false);
    suspendChanged_.notify_all();
}

void TerminalDriver::suspend() {
    if (mode_ == Mode::inlined) {
        refreshPass();
        console_.suspend();
        return;
    }
    std::unique_lock<std::mutex> lock(suspendMutex_);
    suspendWanted_ = true;
    suspendPending_.store(true);
    console_.wake();
    suspendChanged_.wait(lock, [this] { return parked_ || !thread_.joinable(); });
}

void TerminalDriver::resume() {
    if (mode_ == Mode::inlined) {
        console_.resume();
        forgetShown();
        refreshPass();
        return;
    }
    std::unique_lock<std::mutex> lock(suspendMutex_);
    suspendWanted_ = false;
    suspendChanged_.notify_all();
    suspendChanged_.wait(lock, [this] { return !parked_ || !thread_.joinable(); });
    refreshWanted_.store(true);
    console_.wake();
}

}  // namespace kvl

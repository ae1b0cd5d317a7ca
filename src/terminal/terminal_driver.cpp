// The refresh pass and the input turn, threaded or inline.
#include "terminal/terminal_driver.h"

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

void TerminalDriver::inputTurn(int timeoutMs) {
    const uint64_t now = clock().monotonicMs();
    // The modifiers of a key hold while it waits in the mailbox and lapse only after it is taken,
    // so a key typed while the program is busy keeps its Alt.
    const bool mailboxFull = input.mailbox.load(std::memory_order_acquire) & mailboxAvailable;
    if (mailboxFull) {
        lastKeyMs_ = now;
    }
    if (!holding_) {
        ConsoleEvent e;
        if (!console_.pollEvent(&e, timeoutMs)) {
            if (!mailboxFull && now - lastKeyMs_ > modifierHoldMs) {
                input.altDown.store(false, std::memory_order_relaxed);
                input.ctrlDown.store(false, std::memory_order_relaxed);
                input.shiftDown.store(false, std::memory_order_relaxed);
            }
            return;
        }
        held_ = e;
        holding_ = true;
    }
    // A key waits in the console until the mailbox is empty; nothing else is read meanwhile.
    if (acceptConsoleEvent(held_)) {
        if (held_.kind == ConsoleEvent::Kind::key) lastKeyMs_ = now;
        holding_ = false;
    } else if (mode_ == Mode::threaded && timeoutMs > 0) {
        clock().sleepMs(uint32_t(timeoutMs));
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

void TerminalDriver::threadLoop() {
    uint64_t lastRefresh = clock().monotonicMs();
    for (;;) {
        // Read the stop before the pass, so the pass shows the screen drawn before the stop.
        const bool stopping = screen.stopRequested.load() || finishing_.load();
        const uint64_t now = clock().monotonicMs();
        if (stopping || now - lastRefresh >= refreshIntervalMs) {
            refreshPass();
            lastRefresh = now;
        }
        if (stopping) break;
        // Input wakes the poll at once; otherwise sleep until the next pass is due.
        const uint64_t since = clock().monotonicMs() - lastRefresh;
        inputTurn(since >= refreshIntervalMs ? 0 : int(refreshIntervalMs - since));
    }
    console_.close();
    // A stop the program did not ask for itself (a termination signal) ends the process here;
    // otherwise requestStop, which is waiting for this thread, ends it.
    for (int i = 0; i < 20 && !finishing_.load(); ++i)
        clock().sleepMs(5);
    if (!finishing_.load()) std::_Exit(screen.stopStatus.load());
}

void TerminalDriver::finish() {
    if (finished_) return;
    finished_ = true;
    if (mode_ == Mode::threaded) {
        finishing_.store(true);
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

}  // namespace kvl

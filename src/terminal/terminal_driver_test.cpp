// The driver on its own thread: keys cross the mailbox whole, the grid reaches the console
// without tearing, and the stop shows the last screen. Run under ThreadSanitizer as well.
#include "terminal/terminal_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "terminal/input.h"
#include "terminal/screen.h"
#include "tests/support/host_capture.h"

namespace kvl {
namespace {

// A console fed from the test thread and served by the driver thread.
class LockedConsole final : public Console {
  public:
    int columns() const override { return 80; }
    int rows() const override { return 25; }
    void writeCells(int row, int column, const ScreenCell* cells, int n) override {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < n; ++i)
            shown_[row * 80 + column + i] = cells[i];
    }
    void placeCursor(int, int) override {}
    void setCursorVisible(bool) override {}
    void flush() override {}
    bool pollEvent(ConsoleEvent* e, int timeoutMs) override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++polls_;
        auto ready = [this] { return !queue_.empty() || woken_; };
        if (timeoutMs < 0) {
            arrived_.wait(lock, ready);
        } else {
            arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        }
        woken_ = false;
        if (queue_.empty()) return false;
        *e = queue_.front();
        queue_.pop_front();
        return true;
    }
    void wake() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            woken_ = true;
        }
        arrived_.notify_all();
    }
    int polls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return polls_;
    }
    void close() override {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    void suspend() override {
        std::lock_guard<std::mutex> lock(mutex_);
        suspended_ = true;
    }
    void resume() override {
        std::lock_guard<std::mutex> lock(mutex_);
        suspended_ = false;
        for (ScreenCell& c : shown_)
            c = 0;  // what the other program left on the terminal
    }
    bool suspended() {
        std::lock_guard<std::mutex> lock(mutex_);
        return suspended_;
    }
    std::size_t queued() {
        std::lock_guard<std::mutex> lock(mutex_);
        return queue_.size();
    }
    void push(const ConsoleEvent& e) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(e);
        }
        arrived_.notify_all();
    }
    ScreenCell shownAt(int x, int y) {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_[(y - 1) * 80 + (x - 1)];
    }
    bool closed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return closed_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    bool woken_ = false;
    int polls_ = 0;
    std::deque<ConsoleEvent> queue_;
    ScreenCell shown_[25 * 80] = {};
    bool closed_ = false;
    bool suspended_ = false;
};

ConsoleEvent charKey(uint8_t ch) {
    return ConsoleEvent::key(VirtualKey::none, ch);
}

TEST(ThreadedDriver, KeysGridAndStop) {
    resetHost();
    resetTerminalInput();
    LockedConsole console;
    {
        TerminalDriver driver(console, TerminalDriver::Mode::threaded);
        driver.start();
        for (int i = 0; i < 50; ++i)
            console.push(charKey(uint8_t('a' + i % 26)));
        console.push(ConsoleEvent{ConsoleEvent::Kind::key, 0, VirtualKey::f5, 0, 0, 0, 0});
        std::vector<int> got;
        for (int i = 0; i < 51; ++i) {
            got.push_back(getKey());
            // Draw while the driver reads the grid.
            for (int x = 1; x <= 80; ++x)
                putScreenCell(x, 1 + i % 25, makeCell(uint8_t('0' + i % 10), 7));
        }
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(got[std::size_t(i)], 'a' + i % 26);
        EXPECT_EQ(got[50], keyF5);

        setWindow(1, 1, 80, 25);
        writeString(cp866("конец"));
        driver.finish();
        EXPECT_TRUE(console.closed());
        EXPECT_EQ(cellChar(console.shownAt(1, 1)), 0xAA);  // к
        EXPECT_EQ(cellChar(console.shownAt(5, 1)), 0xE6);  // ц
    }
}

TEST(ThreadedDriver, AWaitShowsTheScreenAtOnceAndAnIdleWaitHasNoTimer) {
    resetHost();
    resetTerminalInput();
    LockedConsole console;
    TerminalDriver driver(console, TerminalDriver::Mode::threaded);
    driver.start();
    console.push(charKey('a'));
    EXPECT_EQ(getKey(), 'a');
    putScreenCell(3, 2, makeCell('z', 7));
    // The program waits 300 ms for the next key: the cell is sent when the wait starts, and the
    // driver sleeps in the console until the key, with no tick in between.
    const int before = console.polls();
    std::thread typist([&console] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        console.push(charKey('b'));
    });
    EXPECT_EQ(getKey(), 'b');
    typist.join();
    EXPECT_EQ(cellChar(console.shownAt(3, 2)), 'z');
    // Wake-ups of a loaded machine (sanitizer builds beside other builds) add a few polls.
    EXPECT_LE(console.polls() - before, 10) << "a 20 ms tick would poll about 15 times";
    driver.finish();
}

// RU lends the terminal: while it is lent the driver neither reads input nor draws, and taking it
// back paints the whole screen again.
TEST(ThreadedDriver, SuspendLendsTheTerminalAndResumeRepaintsIt) {
    resetHost();
    resetTerminalInput();
    LockedConsole console;
    TerminalDriver driver(console, TerminalDriver::Mode::threaded);
    driver.start();
    console.push(charKey('a'));
    EXPECT_EQ(getKey(), 'a');
    putScreenCell(3, 2, makeCell('z', 7));
    driver.suspend();
    EXPECT_TRUE(console.suspended());
    console.push(charKey('b'));  // typed for the other program
    putScreenCell(4, 2, makeCell('y', 7));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(console.queued(), 1u);
    EXPECT_EQ(cellChar(console.shownAt(4, 2)), 0);
    driver.resume();
    EXPECT_FALSE(console.suspended());
    EXPECT_EQ(getKey(), 'b');
    for (int i = 0; i < 200 && cellChar(console.shownAt(3, 2)) != 'z'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(cellChar(console.shownAt(3, 2)), 'z');
    EXPECT_EQ(cellChar(console.shownAt(4, 2)), 'y');
    driver.finish();
}

}  // namespace
}  // namespace kvl

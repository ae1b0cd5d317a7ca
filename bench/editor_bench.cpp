// The text editor on a 16000-line file: from the call to the first screen sent (the file read
// and drawn), and from Ctrl-End given to the program to the screen that shows the last line.
// The console is served by the driver's thread as a terminal is, so the figures hold the
// program's work and the refresh pass but not the terminal's own. Run build/default/kvelano_bench
// --benchmark_filter=Editor.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/host.h"
#include "shell/forms_screen.h"
#include "shell/name_dictionary.h"
#include "shell/text_editor.h"
#include "shell/text_view.h"
#include "terminal/input.h"
#include "terminal/screen.h"
#include "terminal/terminal_driver.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/messages.h"
#include "ui/palette.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Hands out the script one key at a time, each only once the screen answering the one before
// has gone out, and notes when each key was given and when the screen before it went out. The
// driver's thread calls it, as it calls the real terminal.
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
            sentAt_ = Clock::now();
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
        given_.push_back(Clock::now());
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
    void times(std::vector<Clock::time_point>* given, std::vector<Clock::time_point>* sentBefore) {
        std::lock_guard<std::mutex> lock(m_);
        *given = given_;
        *sentBefore = sentBefore_;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<ConsoleEvent> script_;
    std::vector<Clock::time_point> given_, sentBefore_;
    Clock::time_point sentAt_;
    bool screenSent_ = false, woken_ = false, wrote_ = false;
};

ConsoleEvent keyEvent(VirtualKey vk, uint8_t ch, uint8_t modifiers) {
    return ConsoleEvent::key(vk, ch, modifiers);
}

double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Folder {
    Folder() {
        char dir[] = "/tmp/kvl-editor-bench-XXXXXX";
        if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
        path = dir;
        std::ofstream out("BIG.RPT", std::ios::binary);
        for (int i = 1; i <= maxTextLines; ++i)
            out << "LINE " << i << " = BALANCE(\"51\", 1, 12) + " << i << " * 2 ; a line of a long form\r\n";
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string path;
};

// One open of the editor, Ctrl-End, then Esc: the milliseconds from the call to the first
// screen, and from Ctrl-End to its screen (the one sent before the Esc was given).
void runOnce(TimedConsole& console, bool formMode, double* openMs, double* keyMs) {
    resetNameDictionary();  // every open starts at line 1
    console.setScript({keyEvent(VirtualKey::end, 0, modCtrl), keyEvent(VirtualKey::esc, 27, 0)});
    const auto start = Clock::now();
    editTextFile(cp866("BIG.RPT"), cp866("BIG.RPT"), formMode);
    std::vector<Clock::time_point> given, sentBefore;
    console.times(&given, &sentBefore);
    if (given.size() != 2) std::abort();
    *openMs = ms(start, sentBefore[0]);
    *keyMs = ms(given[0], sentBefore[1]);
}

void EditorOpenAndCtrlEnd(benchmark::State& state) {
    static Folder folder;
    host.clock = &systemClock();
    applyPalette(3);
    resetTerminalInput();
    TimedConsole console;
    TerminalDriver driver(console, TerminalDriver::Mode::threaded);
    driver.start();
    resetBoxes();
    resetInput();
    // Form mode colours every line shown by the statement compiler's verdict on it.
    const bool formMode = state.range(0) != 0;
    editorHooks.checkFormLine = formMode ? checkFormLineByCompiler : nullptr;
    double worstKey = 0, totalKey = 0, worstOpen = 0, totalOpen = 0;
    for (auto _ : state) {
        double openMs = 0, keyMs = 0;
        runOnce(console, formMode, &openMs, &keyMs);
        totalKey += keyMs;
        totalOpen += openMs;
        worstKey = std::max(worstKey, keyMs);
        worstOpen = std::max(worstOpen, openMs);
    }
    const double n = double(state.iterations());
    state.counters["openToScreenMs"] = totalOpen / n;
    state.counters["worstOpenToScreenMs"] = worstOpen;
    state.counters["ctrlEndToScreenMs"] = totalKey / n;
    state.counters["worstCtrlEndToScreenMs"] = worstKey;
}
BENCHMARK(EditorOpenAndCtrlEnd)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("formMode")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
}  // namespace kvl

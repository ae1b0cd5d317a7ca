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
#include "timed_console.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/messages.h"
#include "ui/palette.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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
    TimedTerminal terminal;
    TimedConsole& console = terminal.console;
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

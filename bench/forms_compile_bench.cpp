// Form compilation throughput: a 10,000-line form of assignments, structures, calls and text
// lines compiled from its file, FIRST.RPT and LIBRARY.RPT absent.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "accounts/chart.h"
#include "forms/form_files.h"

namespace kvl {
namespace {

// Generates a long form, writes it once to a scratch folder and compiles it from there in every
// pass. The text is one heading line and blocks of ten lines, added while the count is below
// 10,000: 1,000 blocks, 10,001 lines. Each block has its own label, L0 to L999, and every block
// calls L0.
std::string tenThousandLines() {
    std::string text = "* A long report\r\n";
    int lines = 1;
    for (int block = 0; lines < 10000; ++block) {
        text += ":L" + std::to_string(block) + "\r\n";
        text += "S=S+[ABS A]*2-(A+B)/3\r\n";
        text += "IF S>100 & T<>'x'\r\n";
        text += "  FOR I=1 TO 10\r\n";
        text += "    [A I, I*2]\r\n";
        text += "  ENDFOR\r\n";
        text += "ELSE\r\n";
        text += "  CALL L0 (S, 1)\r\n";
        text += "ENDIF\r\n";
        text += "Итого за месяц @@@@@@@@@@ руб.\r\n";
        lines += 10;
    }
    return text;
}

void compileLongForm(benchmark::State& state) {
    const std::string folder = std::filesystem::temp_directory_path() / "kvl-compile-bench";
    std::filesystem::create_directories(folder);
    const std::string home = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    // The folder name is fixed, so files from an earlier run may still be there.
    std::remove("FIRST.RPT");
    std::remove("LIBRARY.RPT");
    {
        std::FILE* f = std::fopen("LONG.RPT", "wb");
        const std::string text = tenThousandLines();
        std::fwrite(text.data(), 1, text.size(), f);
        // Closing writes out the buffered text before the compiler opens the file.
        std::fclose(f);
    }
    resetChart();
    Form form;
    for (auto _ : state) {
        if (!compileForm(StrView::of("LONG"), true, &form)) state.SkipWithError("the form does not compile");
        benchmark::DoNotOptimize(form.mainList.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
    // Go back before removing the folder, so that the process is not left in a deleted directory.
    std::filesystem::current_path(home);
    std::filesystem::remove_all(folder);
}
BENCHMARK(compileLongForm)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvl

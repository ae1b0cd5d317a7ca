// Reading and writing KVL.OPT.
#include "shell/options_file.h"

#include "runtime/atomic_file.h"
#include "runtime/file_text.h"
#include "runtime/file_var.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "session/options.h"
#include "terminal/screen.h"

namespace kvl {

namespace {

// Lines are numbered from 1 as in the file, so the arrays hold lineCount + 1 entries and entry 0
// stays unused.
constexpr int lineCount = 22;
constexpr int siteOpenOptions = 40, siteCloseOptions = 41, siteSaveOptions = 42, siteFreeAccess = 49;

// Only a line that is exactly "1" means on; an empty line or "1" followed by a space means off.
bool flagOf(StrView line) {
    return line.len == 1 && line.data[0] == '1';
}

// A number of the file, or fallback when the line holds none or one outside [low, high].
int numberOf(StrView line, int low, int high, int fallback) {
    const IntParse n = textToInt(line);
    return n.error != 0 || n.value < low || n.value > high ? fallback : n.value;
}

}  // namespace

void loadOptions() {
    // Working copies of the lines: what a short file does not reach keeps the option as it is.
    ShortString<20> lines[lineCount + 1];
    // Tells a line the file never reached from one that is there but empty: the first leaves its
    // flag alone, the second turns it off.
    bool present[lineCount + 1] = {};
    // These four options are assigned even when the file cannot be opened: palette 3,
    // postingsDynamic and rulesProtected false, 4 lines per operation.
    lines[1] = cp866("3");
    lines[2] = cp866("S");
    lines[3] = cp866("F");
    lines[10] = cp866("4");

    FileVar f;
    assignFile(f, cp866("KVL.OPT"));
    openFile(f, "r", 1, siteOpenOptions);
    if (ioResult() == 0) {
        for (int i = 1; i <= lineCount; ++i) {
            // The first three lines are read without the end check, so in a shorter file they
            // replace their presets with whatever the read leaves.
            if (i > 3 && atEof(f)) break;
            Str line;
            readLine(f, line, i == 22 ? 12 : 20);
            if (ioResult() != 0) {
                // A line that cannot be read counts as empty, except those whose flag is on by default.
                line = i == 10 ? Str(cp866("3")) : i == 14 || i == 21 ? Str(cp866("1")) : Str();
            }
            lines[i] = line;
            // A failed read also counts as present, so its substitute value takes effect: flags 14
            // and 21 go on, the other flags in the table go off.
            present[i] = true;
        }
        closeFile(f, siteCloseOptions);
        ioResult();
    }

    // Only 3, 4, 5 and 7 lines per operation are offered; anything else is 3.
    const int perOperation = numberOf(lines[10], 3, 7, 3);
    // 2 or 8 already fell back to 3 in numberOf, but 6 lies inside the range 3 to 7 and needs this
    // test of its own.
    options.linesPerOperation = perOperation == 6 ? 3 : perOperation;
    options.paletteNumber = numberOf(lines[1], 1, 4, 3);
    if (equals(lines[2], cp866("S"))) options.postingsDynamic = false;
    if (equals(lines[2], cp866("D"))) options.postingsDynamic = true;
    if (equals(lines[3], cp866("P"))) options.rulesProtected = true;
    if (equals(lines[3], cp866("F"))) options.rulesProtected = false;

    struct FlagLine {
        int line;
        bool* flag;
    } const flags[] = {{4, &options.balanceToCurrent},
                       {5, &options.reservedFlag},
                       {7, &options.keepMode},
                       {8, &options.thousandsSeparators},
                       {9, &options.showKopecks},
                       {11, &options.checkEachPosting},
                       {12, &options.analysisWithOperations},
                       {13, &options.correspondenceWithSubaccounts},
                       {14, &options.syntaxHighlight},
                       {16, &options.keepPrimaryDocuments},
                       {21, &options.fastFacts}};
    for (const auto& fl : flags)
        if (present[fl.line]) *fl.flag = flagOf(lines[fl.line]);
    // Character m of the line belongs to month m, so "110000000000" turns on months 1 and 2 and
    // turns the others off.
    if (present[20]) {
        for (int m = 1; m <= 12; ++m)
            options.monthFacts[m] = lines[20].at(m) == '1';
    }
    if (present[22]) {
        const ShortString<12> name = lines[22];
        options.userName = isBlank(name) ? ShortString<12>(cp866("NOSTAMP")) : name;
    }
    applyNumberFormat();
}

// Writes all 22 lines by position, since the file carries no option names. A new option must take
// a place that loadOptions reads under the same number.
bool saveOptions() {
    auto flag = [](bool on) { return on ? Str(cp866("1")) : Str(cp866("0")); };
    Str lines[lineCount + 1];
    lines[1] = intToText(options.paletteNumber, 0);
    lines[2] = options.postingsDynamic ? Str(cp866("D")) : Str(cp866("S"));
    lines[3] = options.rulesProtected ? Str(cp866("P")) : Str(cp866("F"));
    lines[4] = flag(options.balanceToCurrent);
    lines[5] = flag(options.reservedFlag);
    // Lines without an option are still written, here empty and below as "0", because leaving one
    // out would shift every later option.
    lines[6] = Str();
    lines[7] = flag(options.keepMode);
    lines[8] = flag(options.thousandsSeparators);
    lines[9] = flag(options.showKopecks);
    lines[10] = intToText(options.linesPerOperation, 0);
    lines[11] = flag(options.checkEachPosting);
    lines[12] = flag(options.analysisWithOperations);
    lines[13] = flag(options.correspondenceWithSubaccounts);
    lines[14] = flag(options.syntaxHighlight);
    lines[15] = flag(false);
    lines[16] = flag(options.keepPrimaryDocuments);
    lines[17] = lines[18] = lines[19] = flag(false);
    for (int m = 1; m <= 12; ++m)
        lines[20].push(options.monthFacts[m] ? '1' : '0');
    lines[21] = flag(options.fastFacts);
    lines[22] = options.userName;

    FileVar f;
    // The lines go to a replacement that commitReplacement completes. A failed open skips both the
    // writing and the commit, and a failure of either step shows the message and returns false.
    openReplacement(f, cp866("KVL.OPT"), 1, siteSaveOptions, "w");
    bool ok = ioResult() == 0;
    if (ok) {
        for (int i = 1; i <= lineCount; ++i)
            writeText(f, lines[i] + cp866("\n"), 0);
        ok = commitReplacement(f);
    }
    ioResult();
    if (!ok) showMessageText(cp866(" Не могу записать опции в файл KVL.OPT"));
    return ok;
}

// Only whether FREE-AT can be opened matters; its contents are not read. The result is taken
// before the close, which has a result of its own.
void checkFreeAccessMarker() {
    FileVar f;
    assignFile(f, cp866("FREE-AT"));
    openFile(f, "r", 1, siteFreeAccess);
    options.freeAccess = ioResult() == 0;
    closeFile(f, siteFreeAccess);
    ioResult();
}

int operationsPerScreen() {
    const int perOperation = options.linesPerOperation > 0 ? options.linesPerOperation : 4;
    return (screenRowCount() - 4) / perOperation - 1;
}

}  // namespace kvl

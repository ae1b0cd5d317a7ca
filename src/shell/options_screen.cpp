// The options screen and the user-name dialog.
#include "shell/options_screen.h"

#include "session/rebuild_marks.h"
#include "journal/loaded_month.h"
#include "journal/operation_codes.h"
#include "rules/rules_state.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "shell/balance_to_current.h"
#include "shell/main_loop.h"
#include "session/options.h"
#include "shell/options_file.h"
#include "session/period.h"
#include "terminal/input.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/fatal_stop.h"
#include "ui/input_routine.h"
#include "ui/menu.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"
#include "ui/value_entry.h"

namespace kvl {

OptionsScreenState optionsScreenState;

namespace {

constexpr auto noStamp = cp866("NOSTAMP");
constexpr auto restartText = cp866(" Запустите пpогpамму снова");
constexpr auto rulesLocked = cp866(" Пpавила защищены от изменения");
constexpr auto rulesOpen = cp866(" Пpавила доступны для изменения");
constexpr auto namePrompt = cp866("Имя пользователя (можно пустую стpоку): ");
constexpr auto nameHasBlank = cp866("Имя пользователя не должно содеpжать пpобелы");
constexpr auto nameHasMark = cp866("Имя пользователя не должно содеpжать знак \"·\"");
constexpr int menuColumn = 24, menuRow = 2;
constexpr int nameWidth = 12;

enum Item {
    itemPalette = 1,
    itemPostingsDynamic = 3,
    itemRulesProtected = 4,
    itemBalanceToCurrent = 5,
    itemCheckEachPosting = 6,
    itemFastFacts = 8,
    itemKeepMode = 10,
    itemThousandsSeparators = 11,
    itemShowKopecks = 12,
    itemLinesPerOperation = 13,
    itemAnalysisWithOperations = 14,
    itemCorrespondenceWithSubaccounts = 15,
    itemSyntaxHighlight = 16,
    itemKeepPrimaryDocuments = 17,
    itemUserName = 19,
};

// The option an item switches; null for the items that do something else.
bool* switchOf(int item) {
    switch (item) {
        case itemPostingsDynamic:
            return &options.postingsDynamic;
        case itemRulesProtected:
            return &options.rulesProtected;
        case itemBalanceToCurrent:
            return &options.balanceToCurrent;
        case itemCheckEachPosting:
            return &options.checkEachPosting;
        case itemFastFacts:
            return &options.fastFacts;
        case itemKeepMode:
            return &options.keepMode;
        case itemThousandsSeparators:
            return &options.thousandsSeparators;
        case itemShowKopecks:
            return &options.showKopecks;
        case itemAnalysisWithOperations:
            return &options.analysisWithOperations;
        case itemCorrespondenceWithSubaccounts:
            return &options.correspondenceWithSubaccounts;
        case itemSyntaxHighlight:
            return &options.syntaxHighlight;
        case itemKeepPrimaryDocuments:
            return &options.keepPrimaryDocuments;
        default:
            return nullptr;
    }
}

MenuItem switchItem(int item, StrView text) {
    const bool* on = switchOf(item);
    MenuItem s = on && *on ? MenuItem(cp866("■ ")) : MenuItem(cp866("  "));
    s.append(text);
    return s;
}

void buildOptionItems(MenuItems& items) {
    clearItems(items);
    const MenuItem separator = repeatChar(menuSeparatorChar, 23);
    auto put = [&items](int item, StrView text) { items[std::size_t(item - 1)] = text; };
    put(itemPalette, cp866("  Палитpа: ") + paletteName(options.paletteNumber));
    put(2, separator);
    put(itemPostingsDynamic, switchItem(itemPostingsDynamic, cp866("Пpоводки в динамике")));
    put(itemRulesProtected, switchItem(itemRulesProtected, cp866("Пpавила защищены")));
    put(itemBalanceToCurrent, switchItem(itemBalanceToCurrent, cp866("Баланс до текущей")));
    put(itemCheckEachPosting, switchItem(itemCheckEachPosting, cp866("Пpовеpка на каждой")));
    put(7, separator);
    put(itemFastFacts, switchItem(itemFastFacts, cp866("Быстpые факты")));
    put(9, separator);
    put(itemKeepMode, switchItem(itemKeepMode, cp866("Автозапись pежима")));
    put(itemThousandsSeparators, switchItem(itemThousandsSeparators, cp866("Числа с запятыми")));
    put(itemShowKopecks, switchItem(itemShowKopecks, cp866("Числа с копейками")));
    const int lines = options.linesPerOperation;
    put(itemLinesPerOperation,
        intToText(lines, 0) +
            (lines <= 4 ? StrView(cp866(" стpоки на опеpацию")) : StrView(cp866(" стpок на опеpацию"))));
    put(itemAnalysisWithOperations, switchItem(itemAnalysisWithOperations, cp866("Анализ с опеpациями")));
    put(itemCorrespondenceWithSubaccounts,
        switchItem(itemCorrespondenceWithSubaccounts, cp866("Коpp. с субсчетами")));
    put(itemSyntaxHighlight, switchItem(itemSyntaxHighlight, cp866("Синтаксис подсвечен")));
    put(itemKeepPrimaryDocuments, switchItem(itemKeepPrimaryDocuments, cp866("Хpанить пеpвичные")));
    put(18, separator);
    put(itemUserName, cp866("  [user]: ") + options.userName);
}

// The four sets by name; true when another one was chosen.
bool choosePalette() {
    MenuItems items;
    clearItems(items);
    for (int n = 1; n <= paletteSets; ++n)
        items[std::size_t(n - 1)] = paletteName(n);
    int choice = options.paletteNumber;
    verticalMenu(items, cp866("Палитpа"), menuColumn, menuRow, choice, false);
    if (uiInput.lastKey != keyEnter || choice == options.paletteNumber) return false;
    options.paletteNumber = choice;
    return true;
}

int nextLinesPerOperation(int lines) {
    switch (lines) {
        case 3:
            return 4;
        case 4:
            return 5;
        case 5:
            return 7;
        default:
            return 3;
    }
}

// For settings that take effect only at the next start: the save questions and the state go
// first, then the options with the new setting, and the program ends; a stop on the way (a state
// file that cannot be written) leaves the old setting in the file. Returns only when a save on
// the way failed: the program goes on with the old setting.
void restartProgram(bool switchFastFacts) {
    showMessageText(restartText);
    if (!exitProgram(false)) return;
    if (switchFastFacts) options.fastFacts = !options.fastFacts;
    saveOptions();
    fatalStop(StrView(), exitOrderly);
}

// The current month read again from its file. Pending changes of the month in memory are saved
// first; when that save fails the month stays as it is.
void reloadCurrentMonth() {
    const int month = period.currentMonth;
    if (loadMonth(0)) loadMonth(month);
}

bool hasChar(StrView s, uint8_t ch) {
    for (int i = 1; i <= s.length(); ++i)
        if (s.at(i) == ch) return true;
    return false;
}

// Acts on the chosen item; true when an option changed.
bool actOn(int item) {
    switch (item) {
        case itemPalette:
            return choosePalette();
        case itemBalanceToCurrent:
            options.balanceToCurrent = !options.balanceToCurrent;
            // A build that stopped at the current operation left its month part-built.
            if (!options.balanceToCurrent && toCurrentBuild.recordedMonth != 0) {
                markBalanceFrom(toCurrentBuild.recordedMonth);
                toCurrentBuild.recordedMonth = 0;
                applyBalanceToCurrentRule();
            }
            return true;
        case itemCheckEachPosting:
            options.checkEachPosting = !options.checkEachPosting;
            // The signs are checked while the postings are applied: every month is built again.
            if (options.checkEachPosting) {
                markBalanceFrom(1);
                rules.rulesCompiled = false;
            }
            return true;
        case itemFastFacts:
            // The fact store is set up at start.
            restartProgram(true);
            return false;
        case itemLinesPerOperation:
            // operationsPerScreen() follows, as it is computed from the option where it is read.
            options.linesPerOperation = nextLinesPerOperation(options.linesPerOperation);
            return true;
        case itemKeepPrimaryDocuments:
            options.keepPrimaryDocuments = !options.keepPrimaryDocuments;
            reloadCurrentMonth();
            return true;
        case itemUserName: {
            const ShortString<12> before = options.userName;
            editUserName();
            if (equals(before, options.userName)) return false;
            // Operation stamps need the index of the operation files, built at start only when
            // the name then was not "NOSTAMP".
            const bool indexedAtStart = differs(optionsScreenState.startUpUserName, noStamp);
            if (!indexedAtStart && differs(options.userName, noStamp)) {
                restartProgram(false);  // returns only when a save on the way failed
                options.userName = before;
                return false;
            }
            return true;
        }
        default: {
            bool* flag = switchOf(item);
            if (!flag) return false;
            *flag = !*flag;
            applyNumberFormat();
            return true;
        }
    }
}

}  // namespace

void resetOptionsScreen() {
    optionsScreenState = OptionsScreenState();
}

void optionsScreen() {
    OptionsScreenState& state = optionsScreenState;
    if (!state.startUpNameKnown) {
        state.startUpUserName = options.userName;
        state.startUpNameKnown = true;
    }
    toolkit.helpTopic = cp866("OPTN");
    MenuItems items;
    buildOptionItems(items);
    const bool wasPulldown = input.pulldownOpen, wasOptionsMode = menu.optionsMode;
    input.pulldownOpen = true;
    menu.optionsMode = true;
    verticalMenu(items, StrView(), menuColumn, menuRow, state.choice, false);
    menu.optionsMode = wasOptionsMode;
    input.pulldownOpen = wasPulldown;

    if (uiInput.lastKey == keyEnter) {
        const int paletteBefore = options.paletteNumber;
        const bool protectedBefore = options.rulesProtected;
        const bool changed = actOn(state.choice);
        uiInput.lastKey = keyEsc;
        applyPalette(options.paletteNumber);
        // The desktop is drawn again in the new colours.
        if (options.paletteNumber != paletteBefore) boxes.desktopDrawn = false;
        if (changed) saveOptions();
        if (options.rulesProtected != protectedBefore)
            showMessageText(options.rulesProtected ? StrView(rulesLocked) : StrView(rulesOpen));
    }
    toolkit.helpTopic = cp866("MAIN");
}

void editUserName() {
    Box box;
    initBox(box, 23, 17, 77, 19);
    setBorderStyle(box, 1);
    setBoxColours(box, paletteColour(3), paletteColour(4));
    openBox(box, false);
    gotoXY(1, 1);
    writeString(namePrompt);
    ShortString<nameWidth> name = options.userName;
    for (;;) {
        gotoXY(namePrompt.length() + 1, 1);
        editText(name, nameWidth, false, true, name.length());
        if (uiInput.lastKey == keyF1) {
            callHelp(toolkit.helpTopic);
            continue;
        }
        if (isBlank(name)) {
            name = noStamp;
            break;
        }
        // The name goes into every stamp, which blanks and the mark would break apart.
        if (hasChar(name, ' ')) {
            showMessageText(nameHasBlank);
        } else if (hasChar(name, stampMark)) {
            showMessageText(nameHasMark);
        } else {
            break;
        }
    }
    closeBox(box);
    options.userName = upperAscii(name);
}

void installOptionsScreen() {
    screenEntries[int(ScreenId::options)] = optionsScreen;
}

}  // namespace kvl

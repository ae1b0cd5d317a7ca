// The start sequence, the main loop, the menu tree, the About box and the exit path.
#include "shell/main_loop.h"

#include "accounts/accounts_file.h"
#include "accounts/chart.h"
#include "session/rebuild_marks.h"
#include "forms/evaluate.h"
#include "forms/form_arrays.h"
#include "forms/variables.h"
#include "journal/loaded_month.h"
#include "journal/month_file.h"
#include "journal/operation_index.h"
#include "rules/rules_file.h"
#include "rules/rules_state.h"
#include "runtime/dir_search.h"
#include "runtime/file_ops.h"
#include "runtime/file_text.h"
#include "runtime/file_var.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "shell/accounts_screen.h"
#include "shell/books_opening.h"
#include "shell/forms_list.h"
#include "shell/forms_screen.h"
#include "shell/named_values.h"
#include "shell/operations_hooks.h"
#include "shell/operations_screen.h"
#include "shell/operations_wiring.h"
#include "session/options.h"
#include "session/run_error.h"
#include "shell/options_file.h"
#include "shell/options_screen.h"
#include "session/period.h"
#include "shell/state_file.h"
#include "shell/time_stamp.h"
#include "terminal/input.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/calculator.h"
#include "ui/fatal_stop.h"
#include "ui/input_routine.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"

namespace kvl {

// Bar titles and menu items are counted from 1 here: currentMenu runs from 1 to 5, and menuChoice
// keeps the chosen item of each title. Screens and nested menu loops share this object, and a
// screen change asked for in an inner loop travels outward through unwinding and pendingScreen.
MainLoopState mainLoop;

namespace {

// A backslash stands before the letter that titleHotkey gives for the title, and titleOfWord holds
// the same titles for clicks; the three change together.
constexpr auto barText = cp866(" ■  \\Документы  \\Пpавила  Оп\\ции  В\\ыход       Квелано /vexlor-x64 beta");
// mainMenuLoop and showAbout compare the clicked word with "F1-помощь" and "F3-калькулятоp", and
// mainMenuLoop also with "F10-меню", so a change of wording here has to be made there too.
constexpr auto statusPeriod = cp866(
    " \\F\\1-помощь     \\F\\3-калькулятоp  \\F\\4-пеpвый  \\F\\5-последний                 "
    "\\F\\1\\0\\-меню");
constexpr auto statusPeriodToCurrent = cp866(
    " \\F\\1-помощь     \\F\\3-калькулятоp  \\F\\4-пеpвый                               \\F\\1\\0\\-меню");
constexpr auto statusPlain =
    cp866(" \\F\\1-помощь     \\F\\3-калькулятоp                                          \\F\\1\\0\\-меню");
constexpr int siteLabelOpen = 50, siteLabelClose = 51;

void screenNotReady() {
    showNotReady();
}

// F1 and F3 of the desktop and the About box: until help and the calculator are built, the
// keys on the status line say so instead of doing nothing.
void mainHelp() {
    if (toolkit.help) {
        callHelp(cp866("MAIN"));
    } else {
        showNotReady();
    }
}

void mainCalculator() {
    if (toolkit.calculator) {
        callCalculator();
    } else {
        showNotReady();
    }
}

// The fill starts at index screenColumns, the first cell of the second row, so the bar on the top
// row is left alone. desktopDrawn lets callers skip the drawing while the desktop is still up.
void drawDesktop() {
    hideCursor();
    const ScreenCell cell = makeCell(0xB0, paletteAttr(1, 2));
    fillCells(cell, screenColumns, screenColumns * screenRowCount() - 1);
    drawQuickForms();
    boxes.desktopDrawn = true;
}

// Item n of a menu is items[n - 1], and dispatchChoice acts on n, so moving an entry here needs
// the same move there. Title 4 gets no items: mainMenuLoop opens the options screen for it
// instead.
void buildItems(int menu, MenuItems& items) {
    clearItems(items);
    switch (menu) {
        case 1:
            items[0] = cp866("о \"Квелано\"");
            items[1] = cp866("Р\\есуpсы          Alt-F9");
            break;
        case 2:
            buildPeriodItems(items);
            break;
        case 3:
            items[0] = cp866("С\\чета и начальные условия Alt-F5");
            items[1] = cp866("Виды оп\\еpаций и пpоводки  Alt-F6");
            items[2] = repeatChar(0xC4, 32);
            items[3] = cp866("Пpофиль видов опеpаций");
            items[4] = cp866("Пpофиль команд");
            items[5] = cp866("Обнуление счетчиков");
            break;
        case 5:
            items[0] = cp866("\\Конец     Alt-X");
            break;
        default:
            break;
    }
}

// Runs a screen under its entry counter; a screen already running further up the chain is not
// resumed: the loops unwind to the outermost one, which starts it afresh.
void runScreen(ScreenId id, bool nested) {
    const int i = int(id);
    ScreenEntry entry = screenEntries[i] ? screenEntries[i] : screenNotReady;
    const bool counted = id == ScreenId::operations || id == ScreenId::accounts ||
                         id == ScreenId::turnovers || id == ScreenId::balance ||
                         id == ScreenId::rulesEditor || id == ScreenId::forms;
    // The accounts screen serves three modes under one counter.
    const int counter = id == ScreenId::turnovers || id == ScreenId::balance ? int(ScreenId::accounts) : i;
    if (!counted) {
        entry();
        return;
    }
    // For example, with the accounts screen running, choosing turnovers in its nested menu finds
    // the shared counter at 1. The request is kept as turnovers, not as accounts, so that the
    // outermost loop opens the right mode.
    if (mainLoop.entryCount[counter] > 0 && nested) {
        mainLoop.unwinding = true;
        mainLoop.pendingScreen = i;
        return;
    }
    // The counter must stand above zero while entry() runs, since menus called from that screen
    // test it.
    ++mainLoop.entryCount[counter];
    entry();
    mainLoop.entryCount[counter] = 0;
}

void dispatchChoice(bool nested) {
    const int item = mainLoop.menuChoice[mainLoop.currentMenu];
    switch (mainLoop.currentMenu) {
        case 1:
            if (item == 1) showAbout(0);
            if (item == 2) runScreen(ScreenId::resources, nested);
            break;
        case 2:
            if (item == 1) runScreen(ScreenId::operations, nested);
            if (item == 2) runScreen(ScreenId::turnovers, nested);
            if (item == 3) runScreen(ScreenId::balance, nested);
            if (item == 4) runScreen(ScreenId::forms, nested);
            if (item == 5) beep();
            // Items 6 to 17 are the months 1 to 12: item 9 gives month 4. The month is set before
            // runScreen, so it also holds when runScreen only asks for unwinding and the screen
            // opens later.
            if (item >= 6 && item <= 17) {
                period.currentMonth = item - 5;
                runScreen(ScreenId::operations, nested);
            }
            break;
        case 3:
            if (item == 1) runScreen(ScreenId::accounts, nested);
            if (item == 2) runScreen(ScreenId::rulesEditor, nested);
            if (item == 4) runScreen(ScreenId::rulesProfile, nested);
            if (item == 5) runScreen(ScreenId::commandProfile, nested);
            if (item == 6) {
                markBalanceFrom(1);
                showMessage(cp866("Счетчики пpофилеpа обнулены"));
            }
            break;
        case 5:
            if (item == 1 && !exitProgram(true) && !uiInput.redeliverKey) resetInput();
            break;
        default:
            break;
    }
}

// firstPass is cleared at once, so the loop does this work a single time. With keepMode set, the
// saved screen is reopened by feeding its Alt key to the loop: mode 6 becomes Alt-F6, which
// altHotkey turns into title 3, item 2, the rules editor. The key is set after resetInput, which
// would otherwise wipe it. Modes 0 and 7 replay nothing.
void firstPassWork() {
    mainLoop.firstPass = false;
    readCompanyLabel();
    buildFormsList();
    if (!boxes.desktopDrawn) drawDesktop();
    resetInput();
    if (options.keepMode) {
        static constexpr KeyCode replay[10] = {0,        keyAltF1, keyAltF2, keyAltF3, keyAltF4,
                                               keyAltF5, keyAltF6, 0,        keyAltF8, keyAltF9};
        const int mode = savedState.savedMode;
        if (mode >= 1 && mode <= 9 && replay[mode] != 0) {
            uiInput.altAtKey = true;
            uiInput.lastKey = replay[mode];
        }
    }
}

int titleOfWord(StrView word) {
    static constexpr Cp866Text<12> titles[5] = {cp866("■"), cp866("Документы"), cp866("Пpавила"),
                                                cp866("Опции"), cp866("Выход")};
    for (int i = 0; i < 5; ++i)
        if (equals(word, titles[i])) return i + 1;
    return 0;
}

// The hotkey letter of bar title k, upper-cased.
uint8_t titleHotkey(int k) {
    static constexpr uint8_t letters[6] = {0, 0, 0x84 /*Д*/, 0x8F /*П*/, 0x96 /*Ц*/, 0x9B /*Ы*/};
    return letters[k];
}

// Back in the screen that called the menu: the bar without highlight, and the screen's own help.
void leaveNested() {
    drawMenuBar(barText, mainLoop.currentMenu, false);
    toolkit.helpTopic = cp866("UNKN");
}

}  // namespace

// A null entry means that no screen is installed: runScreen then falls back to screenNotReady, and
// startProgram tests for null before it installs its own.
ScreenEntry screenEntries[int(ScreenId::count)] = {};

void resetMainLoop() {
    mainLoop = MainLoopState();
    for (auto& e : screenEntries)
        e = nullptr;
}

// Mode 0, the menu itself, is not remembered. That is why savedMode still names the last screen
// when firstPassWork reads it, although mainMenuLoop calls setMode(0) first.
void setMode(int mode) {
    mainLoop.currentMode = mode;
    if (mode != 0) {
        savedState.savedMode = mode;
    }
}

// Items 1 to 4 are the screens, item 5 the separator with the year, and items 6 to 17 the months.
// A month item is 23 positions wide: the count in 1 to 5, three marks in 6 to 8, the name and its
// fill in 9 to 22, and the right edge in 23.
void buildPeriodItems(MenuItems& items) {
    items[0] = cp866("Оп\\еpации         Alt-F2");
    items[1] = cp866("О\\боpоты счетов   Alt-F3");
    items[2] = cp866("Баланс");
    items[3] = cp866("Файлы \\фоpм       Alt-F4");
    ShortString<4> year = intToText(period.workingYear % 10000, 4);
    for (int i = 1; i <= 4; ++i)
        if (year.at(i) == ' ') year.set(i, '0');
    items[4] = repeatChar(0xC4, 5) + cp866("─┬─") + year + cp866("г.─────────");
    for (int m = 1; m <= 12; ++m) {
        Str item;
        const int count = journal.monthCounts[m];
        item = count > 0 ? intToText(count, 5) : repeatChar(' ', 5);
        item.push(options.monthFacts[m] ? 0xFE : ' ');
        item.push(rebuildMarks.outdatedFromMonth > m ? 0xB1 : 0xB3);
        item.push(m == period.currentMonth ? 0x10 : ' ');
        const Str name = monthNameCapital(m);
        item.append(name);
        const bool isStart = m == period.periodStartMonth, isEnd = m == period.periodEndMonth;
        // The name field has 14 positions. In the first and last month of the period a pointer
        // follows the name, and a line fills the rest up to the edge mark.
        for (int i = name.length(); i < 14; ++i) {
            if ((isStart || isEnd) && i == name.length()) {
                item.push(0x11);
            } else {
                item.push(isStart || isEnd ? 0xC4 : ' ');
            }
        }
        // Down the right edge the marks form a bracket around the period. For a period from March
        // to June, March gets the upper corner, April and May the upright, June the lower corner,
        // and the other months a blank.
        uint8_t mark = ' ';
        if (isStart && isEnd) {
            mark = 0x10;
        } else if (isStart) {
            mark = 0xBF;
        } else if (isEnd) {
            mark = 0xD9;
        } else if (m > period.periodStartMonth && m < period.periodEndMonth) {
            mark = 0xB3;
        }
        item.push(mark);
        // Day numbers over the fill: positions count from 1 within the item.
        auto putAt = [&item](int lastPosition, StrView digits) {
            for (int i = 0; i < digits.len; ++i)
                item.set(lastPosition - digits.len + 1 + i, digits.data[i]);
        };
        const Str endDay = options.balanceToCurrent ? Str(cp866("?")) : intToText(period.periodEndDay, 0);
        // Both days share one item, with the colon at 20: a period from day 5 to day 20 puts "5"
        // at 19 and "20" at 21 and 22.
        if (isStart && isEnd) {
            putAt(19, intToText(period.periodStartDay, 0));
            item.set(20, ':');
            for (int i = 0; i < endDay.length(); ++i)
                item.set(21 + i, endDay.at(i + 1));
        } else if (isStart) {
            putAt(21, intToText(period.periodStartDay, 0));
        } else if (isEnd) {
            putAt(21, endDay);
        }
        // Index 4 + m is item number 5 + m, which dispatchChoice turns back into the month by
        // taking off 5.
        items[std::size_t(4 + m)] = item;
    }
}

// Translates an Alt key into a menu choice: it sets title and item and replaces the key by Enter,
// so mainMenuLoop goes on to dispatchChoice as if the item had been picked. altAtKey is cleared so
// that the key is not translated twice in one pass. Alt-F5 thus becomes title 3, item 1.
void altHotkey() {
    struct Target {
        KeyCode key;
        int menu, item;
    } static constexpr targets[] = {{keyAltF1, 2, 1},  {keyAltF2, 2, 1}, {keyAltF3, 2, 2}, {keyAltF4, 2, 4},
                                    {keyAltF5, 3, 1},  {keyAltF6, 3, 2}, {keyAltF7, 2, 3}, {keyAltF8, 2, 3},
                                    {keyAltF10, 2, 3}, {keyAltF9, 1, 2}};
    const KeyCode k = uiInput.lastKey;
    if (k == keyAltX) {
        // Back in the menu; an Alt key that closed the save's message still counts.
        if (!exitProgram(true) && !uiInput.redeliverKey) resetInput();
        return;
    }
    for (const auto& t : targets) {
        if (t.key == k) {
            mainLoop.currentMenu = t.menu;
            mainLoop.menuChoice[t.menu] = t.item;
            uiInput.lastKey = keyEnter;
            uiInput.altAtKey = false;
            mainLoop.menuActive = true;
            return;
        }
    }
    resetInput();  // an Alt key with no screen of its own
}

// One pass draws the bar, gets a key or a click, and acts on it. With nested true the loop was
// called from inside a screen and goes back to it on Esc, on an unwinding or for a key to be
// redelivered; the outermost loop takes none of these returns and ends with the program.
void mainMenuLoop(bool nested) {
    for (;;) {
        if (mainLoop.unwinding) {
            if (nested) return leaveNested();
            // The outermost loop starts the screen that was chosen further down, afresh.
            mainLoop.unwinding = false;
            // The screens below have returned, so no counter may stay above zero; a leftover would
            // make a later nested choice unwind instead of opening its screen.
            for (auto& c : mainLoop.entryCount)
                c = 0;
            mainLoop.screenDepth = 0;
            // The request is copied and cleared before the screen runs, because that screen can
            // leave a new one of its own; the continue then brings the loop back to test for it.
            const int pending = mainLoop.pendingScreen;
            mainLoop.pendingScreen = -1;
            if (pending >= 0) runScreen(ScreenId(pending), false);
            continue;
        }
        setMode(0);
        toolkit.helpTopic = cp866("MAIN");
        if (mainLoop.screenDepth == 0 && !boxes.desktopDrawn) drawDesktop();
        const KeyCode k = uiInput.lastKey;
        if (k == keyEsc) mainLoop.menuActive = false;
        const bool highlight = mainLoop.menuActive && k != keyEsc && k != keyAltX && k != keyAltF2 &&
                               k != keyAltF3 && !(k >= keyF1 && k <= keyF9);
        mainLoop.menuColumn = drawMenuBar(barText, mainLoop.currentMenu, highlight);
        if (mainLoop.menuColumn < 1) mainLoop.menuColumn = 1;
        if (mainLoop.firstPass) {
            firstPassWork();
            continue;
        }
        // A stop of a build or a compile asked for the place to mend it (the operations screen
        // or the rules editor): once the screen it happened in is left, that screen opens.
        if (!nested && runError.pendingHotkey != 0) {
            uiInput.lastKey = runError.pendingHotkey;
            uiInput.altAtKey = true;
            runError.pendingHotkey = 0;
            runError.abortRequested = false;
            mainLoop.menuActive = false;
        }
        // lastKey 0 with a click on row 1 is a click on the bar. The title is only made current
        // and active here; the next pass opens its menu.
        if (uiInput.clickRow == 1 && uiInput.lastKey == 0) {
            const int title = titleOfWord(uiInput.clickWord);
            if (title > 0) {
                mainLoop.currentMenu = title;
                mainLoop.menuActive = true;
            }
            resetInput();
            continue;
        }
        if (mainLoop.currentMenu == 2 && mainLoop.menuActive) {
            showStatus(options.balanceToCurrent ? StrView(statusPeriodToCurrent) : StrView(statusPeriod));
        } else {
            showStatus(statusPlain);
        }
        buildItems(mainLoop.currentMenu, mainLoop.items);
        // Tested before input is read, so the waiting key is still in uiInput when the calling
        // screen takes over.
        if (uiInput.redeliverKey && nested) return leaveNested();

        // A waiting Alt key, F1 or F3 is acted on without reading anything more. Otherwise the
        // open menu or readInput gets the next input.
        if (uiInput.altAtKey) {
            altHotkey();
        } else if (uiInput.lastKey == keyF1 || uiInput.lastKey == keyF3) {
            // handled below
        } else if (mainLoop.menuActive) {
            if (mainLoop.currentMenu == 4) {
                input.pulldownOpen = true;
                ScreenEntry options = screenEntries[int(ScreenId::options)];
                (options ? options : screenNotReady)();
                input.pulldownOpen = false;
                // The screen closes as if Esc was pressed, unless it moved to a neighbouring title.
                const KeyCode k2 = uiInput.lastKey;
                if (k2 != keyLeft && k2 != keyRight && k2 != 0 && !uiInput.altAtKey) uiInput.lastKey = keyEsc;
            } else {
                input.pulldownOpen = true;
                verticalMenu(mainLoop.items, StrView(), mainLoop.menuColumn, 2,
                             mainLoop.menuChoice[mainLoop.currentMenu], mainLoop.currentMenu == 2);
                input.pulldownOpen = false;
            }
        } else {
            readInput();
        }
        // The menu or readInput may have brought in an Alt key; turned into Enter here, it is
        // dispatched further down in this same pass.
        if (uiInput.altAtKey) altHotkey();
        if (mainLoop.unwinding) continue;

        const KeyCode key = uiInput.lastKey;
        if (key == 0) {
            if (uiInput.clickOnStatusRow) {
                if (equals(uiInput.clickWord, cp866("F10-меню"))) mainLoop.menuActive = true;
                if (equals(uiInput.clickWord, cp866("F1-помощь"))) mainHelp();
                if (equals(uiInput.clickWord, cp866("F3-калькулятоp"))) mainCalculator();
            } else if (const int quick = quickFormAt(uiInput.clickColumn, uiInput.clickRow); quick > 0) {
                runQuickForm(quick);
            }
        } else if (key == keyEnter && mainLoop.menuActive) {
            dispatchChoice(nested);
            if (mainLoop.unwinding) continue;
        } else if (key == keyEsc) {
            setMode(0);
            if (nested) return leaveNested();
            mainLoop.menuActive = false;
            resetInput();
        } else if (key == keyF1) {
            mainHelp();
            resetInput();
        } else if (key == keyF3) {
            mainCalculator();
            resetInput();
        } else if (key == keyF10) {
            mainLoop.menuActive = true;
            resetInput();
        } else if (key == keyLeft) {
            mainLoop.currentMenu = mainLoop.currentMenu == 1 ? 5 : mainLoop.currentMenu - 1;
            if (!mainLoop.menuActive) resetInput();
        } else if (key == keyRight) {
            mainLoop.currentMenu = mainLoop.currentMenu == 5 ? 1 : mainLoop.currentMenu + 1;
            if (!mainLoop.menuActive) resetInput();
        } else {
            // A letter moves the bar without opening a menu: Ц selects title 4. Letters that match
            // no title leave currentMenu as it is.
            const uint8_t upper = foldChar(key);
            uiInput.lastKey = upper;
            for (int t = 2; t <= 5; ++t)
                if (upper == titleHotkey(t)) mainLoop.currentMenu = t;
        }
        // The outermost loop has no caller to hand a key to, so the flag is dropped; a nested loop
        // keeps it and leaves on the next pass.
        if (!nested) uiInput.redeliverKey = false;
    }
}

// Goes through rules, accounts and month in turn, and a failed save gives up at once, before the
// state is saved and before the stop. Answering no skips that save and carries on; the month is
// saved without a question from here. With stop false the saves are the same, but fatalStop is not
// called.
bool exitProgram(bool stop) {
    // A save that fails (or is refused over a file that was never read) has shown its message;
    // the user goes back to the menu with the change still in memory rather than losing it.
    if (rules.rulesModified && askYesNo(cp866("Есть изменения в деpеве видов опеpаций (CAS.RUL). Записать?")) &&
        !saveRules())
        return false;
    if (chart.changesPending && askYesNo(cp866("Есть изменения в счетах (ACNT.KCH). Записать?")) &&
        !saveAccounts(true))
        return false;
    if (monthUnsaved() && !saveMonth()) return false;
    if (options.keepMode) saveState();
    if (stop) fatalStop(StrView(), exitOrderly);
    return true;
}

// Mode 0 waits for a key or a click; another mode shows the box for a set time and closes it with
// no input.
void showAbout(int mode) {
    Box box;
    initBox(box, 21, 6, 61, 21);
    setBoxColours(box, paletteColour(44), paletteColour(45));
    setBorderStyle(box, 2);
    openBox(box, false);
    hideCursor();
    const uint8_t title = paletteAttr(46, 47);
    const uint8_t text = paletteAttr(44, 45);
    struct Line {
        Str text;
        uint8_t attr;
    } const lines[] = {
        {cp866(" Квелано /vexlor-x64 beta "), title}, {cp866("    64-x pазpядная модификация"), text},
        {cp866("    Выпуск: декабpь 2026 г."), text}, {repeatChar(' ', 34), text},
        {cp866("    Мастеpская Квелано:"), text},     {cp866("    учет для малого бизнеса"), text},
    };
    int row = 2;
    for (const auto& l : lines) {
        screen.textAttr = l.attr;
        gotoXY(3, row++);
        writeString(l.text);
    }
    if (mode != 0) {
        // The time-stamp calibration takes its samples while the box is shown.
        const uint32_t hold = mode == 1 ? 1300 : 1900;
        // The calibration time counts towards the hold: if it took 400, the delay is 1500. The
        // comparison has to come before the subtraction, as the values are unsigned and would
        // wrap.
        const uint32_t used = mode == 1 ? 0 : calibrateTimeStamps();
        if (used < hold) delayMs(int(hold - used));
        closeBox(box);
        return;
    }
    // Help and the calculator leave the box open and wait again; other inputs close it. Alt keys,
    // F2 and F4 to F10 stay in uiInput with redeliverKey set, for the menu loop or the calling
    // screen, while the remaining keys become Esc, so that mainMenuLoop does not take, say, Enter
    // for a new choice.
    for (;;) {
        readInput();
        const KeyCode k = uiInput.lastKey;
        if (k == keyF1 || (k == 0 && equals(uiInput.clickWord, cp866("F1-помощь")))) {
            mainHelp();
            continue;
        }
        if (k == keyF3 || (k == 0 && equals(uiInput.clickWord, cp866("F3-калькулятоp")))) {
            mainCalculator();
            continue;
        }
        if (uiInput.altAtKey) {
            uiInput.redeliverKey = true;
            break;
        }
        if (k == 0) {
            const int x = uiInput.clickColumn, y = uiInput.clickRow;
            if (x < 20 || x > 61 || y <= 6 || y >= 18) {
                uiInput.redeliverKey = true;
            } else {
                uiInput.lastKey = keyEsc;
            }
            break;
        }
        if (k == keyF2 || (k >= keyF4 && k <= keyF10)) {
            uiInput.redeliverKey = true;
            break;
        }
        uiInput.lastKey = keyEsc;
        break;
    }
    closeBox(box);
}

// The text announces an exit, but this function just shows it and waits for one input; ending the
// program is left to the caller.
void showErrorInfo() {
    showStatus(StrView());
    Box box;
    initBox(box, 22, 4, 59, 17);
    setBoxColours(box, paletteColour(3), paletteColour(4));
    setBorderStyle(box, 1);
    setBoxTitle(box, cp866("Инфоpмация об ошибке"), paletteColour(37), paletteColour(38));
    openBox(box, false);
    static constexpr Cp866Text<40> lines[] = {
        cp866("Вы pегистpиpуете опеpацию,"),          cp866("котоpая потpебовала \"подсбивку\""),
        cp866("баланса к своей точке. В pезультате"), cp866("этой \"подсбивки\" была обнаpужена"),
        cp866("ошибка в пpедыдущих опеpациях."),      cp866("Эта ситуация тpебует немедленного"),
        cp866("выхода из пpогpаммы, котоpый и"),      cp866("пpоизойдет сейчас. После pестаpта"),
        cp866("устpаните ошибки в опеpациях,"),       cp866("сбивая баланс явно (Alt-F3)."),
        cp866("И только после устpанения ошибок"),    cp866("снова начните ввод опеpации.")};
    int row = 1;
    for (const auto& l : lines) {
        gotoXY(2, row++);
        writeString(l);
    }
    hideCursor();
    readInput();
    closeBox(box);
}

void removeProfileFiles() {
    SearchRec rec;
    for (findFirst(cp866(".\\*.PRF"), 0, rec); !rec.done; findNext(rec)) {
        if (rec.nameCut) continue;  // never delete by a cut name
        FileVar f;
        assignFile(f, rec.name);
        eraseFile(f);
        // Taking the result here drops the error of a failed erase, and the loop goes on to the
        // next file.
        ioResult();
    }
}

// The label is emptied first and stays empty when the file cannot be opened. Otherwise it is the
// first line of the file with a blank added.
void readCompanyLabel() {
    mainLoop.companyLabel = Str();
    FileVar f;
    assignFile(f, cp866("KVL.LBL"));
    openFile(f, "r", 1, siteLabelOpen);
    if (ioResult() != 0) return;
    Str line;
    readLine(f, line, 28);
    closeFile(f, siteLabelClose);
    ioResult();
    mainLoop.companyLabel = line + cp866(" ");
}

namespace {

// The interactive steps between those of the opening of the books.
void afterOptions() {
    applyPalette(options.paletteNumber);
    removeProfileFiles();
    // The months are counted after the journal is reset, and buildPeriodItems shows these counts
    // in the month items.
    resetJournal();
    countAllMonths();
}

// The desktop and the bar come up, and the About box stays while the books are read.
void beforeBooks() {
    setMode(0);
    if (!boxes.desktopDrawn) drawDesktop();
    drawMenuBar(barText, mainLoop.currentMenu, false);
    showAbout(3);
}

}  // namespace

// The toolkit and the hooks come first, because the opening can already draw the desktop and show
// a box through beforeBooks. The menu loop comes last, once the books are read and the variables
// are set.
void startProgram() {
    // The toolkit: the root box, the mouse, the input state.
    resetBoxes();
    input.mouseEnabled = true;
    resetInput();
    // Screens already installed (by a test, say) are kept.
    if (!screenEntries[int(ScreenId::options)]) installOptionsScreen();
    if (!screenEntries[int(ScreenId::forms)]) installFormsScreen();
    if (!screenEntries[int(ScreenId::accounts)]) installAccountsScreens();
    if (!screenEntries[int(ScreenId::operations)]) installOperationsScreen();
    // The rules, the balance and the subaccount list behind the operations screen (a test may
    // have put its own in place).
    if (!operationsHooks.compileRules) installOperationsWiring();
    // F3: the calculator on the form language's expressions.
    calculatorHooks.evaluate = evaluateForCalculator;
    installCalculator();
    menu.rebuildPeriodItems = buildPeriodItems;
    menu.showPeriodStatus = [] {
        showStatus(options.balanceToCurrent ? StrView(statusPeriodToCurrent) : StrView(statusPeriod));
    };
    menu.saveOptions = [] { saveOptions(); };
    mainLoop.menuChoice[1] = mainLoop.menuChoice[2] = mainLoop.menuChoice[3] = mainLoop.menuChoice[4] =
        mainLoop.menuChoice[5] = 1;
    mainLoop.currentMenu = 2;
    mainLoop.menuColumn = 1;
    OpeningSteps steps;
    steps.afterOptions = afterOptions;
    steps.beforeBooks = beforeBooks;
    const BooksOpened opened = openBooks(OpeningPurpose::interactive, steps);
    // Working on without the chart or the rules would invite operations against accounts and
    // kinds that are not there; the files stay as they are.
    if (opened.damaged()) stopWithText(opened.damageText, exitFatal);
    // The form language's two variable sets from the period and the working date, and empty
    // arrays.
    const PredefinedValues values = currentPredefinedValues();
    startFreshVariables(formVariables.reportVariables, formVariables.dollarVariable, values);
    startFreshVariables(formVariables.rulesVariables, formVariables.dollarVariable, values);
    clearAllArrays();
    mainMenuLoop(false);
    requestStop(exitOrderly);
}

}  // namespace kvl

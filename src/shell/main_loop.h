// The program's skeleton: the start sequence, the desktop with its menu bar and status line,
// the main loop that turns keys and clicks into the choice of a screen, and the way out.
#pragma once

#include "runtime/short_string.h"
#include "ui/menu.h"

namespace kvl {

// The screens the menus reach. Until a screen is built its entry says so and returns.
enum class ScreenId {
    operations,  // of the current month
    accounts,    // accounts and opening balances
    turnovers,
    balance,
    forms,
    rulesEditor,
    rulesProfile,
    commandProfile,
    resources,
    options,
    count
};

struct MainLoopState {
    int currentMenu = 2;  // 1 ■, 2 Документы, 3 Пpавила, 4 Опции, 5 Выход
    bool menuActive = false;
    int menuChoice[6] = {0, 1, 1, 1, 1, 1};
    int menuColumn = 1;
    int screenDepth = 0;
    int entryCount[int(ScreenId::count)] = {};
    bool firstPass = true;
    int currentMode = 0;  // the saved mode is savedState.savedMode, kept for KVL.KSV
    ShortString<29> companyLabel;
    // A screen chosen from a nested loop while it already runs further up: the loops unwind to
    // the outermost one, which starts it afresh.
    bool unwinding = false;
    int pendingScreen = -1;
    MenuItems items;
};

extern MainLoopState mainLoop;

void resetMainLoop();

// The screens' entry points, filled as each screen is built.
using ScreenEntry = void (*)();
extern ScreenEntry screenEntries[int(ScreenId::count)];

void setMode(int mode);

// Builds the Документы list: the four items, the year line, and one item per month with its
// operation count, marks, period marks and day numbers.
void buildPeriodItems(MenuItems& items);

// The start sequence, ending in the main loop; never returns.
[[noreturn]] void startProgram();
// The main loop; nested from inside a screen (F10, a global hotkey, a click on the bar).
void mainMenuLoop(bool nested);
// Maps an Alt key in uiInput.lastKey to a menu and item (Enter with menuActive), or resets input.
void altHotkey();
// The save questions (rules first, then accounts), a pending month, the state file, and with stop
// the orderly end. False, with the save's message shown and nothing ended, when a save failed.
bool exitProgram(bool stop);
// The About box: 0 waits for input, 1 holds 1.3 s, any other mode 1.9 s (the start-up splash).
void showAbout(int mode);
// The error-information box after a rebuild found an error in earlier operations.
void showErrorInfo();
// The profile files (*.PRF) of the last run removed.
void removeProfileFiles();
// The first line of KVL.LBL with a blank appended, or empty.
void readCompanyLabel();

}  // namespace kvl

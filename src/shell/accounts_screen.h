// The accounts screen ("Счета и начальные условия", Alt-F5), the turnovers screen ("Обоpоты
// счетов", Alt-F3) and the balance report ("Баланс"): the two modes of one list.
#pragma once

#include "runtime/short_string.h"

namespace kvl {

struct Account;

// What the screens need of subsystems written beside them; each is skipped while null (tests
// fill the turnover caches themselves).
struct AccountsScreenHooks {
    // Brings the balance up to date for the period; false when it stopped (the run error text
    // says why and a hotkey request leads to the place).
    bool (*buildBalance)() = nullptr;
    // The period texts of the last build: start day and month, end day (or operation) and month.
    void (*periodTexts)(Str* start, Str* end) = nullptr;
    // The account analysis and the correspondences of a record; until they exist the keys say
    // that the function is not ready.
    void (*analysis)(Account& record) = nullptr;
    void (*correspondences)(Account& record) = nullptr;
};

extern AccountsScreenHooks accountsScreenHooks;
void resetAccountsScreenHooks();

// Builds the balance for the period through the hook; false when the build stopped: its text
// is shown and its hotkey request is handed to the main loop.
bool bringBalanceUpToDate();

void accountsScreen();
void turnoversScreen();
void balanceReport();

// Puts the three entries into the main loop's table.
void installAccountsScreens();

}  // namespace kvl

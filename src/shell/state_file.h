// KVL.KSV: where the user was at the last exit — the screen, the current month, the balance
// period, the year and the positions in the main lists — read at start when "Автозапись
// pежима" is on and written at exit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/short_string.h"

namespace kvl {

#pragma pack(push, 1)
struct StateRecord {
    int16_t mode;
    int32_t operationsPosition;
    int16_t currentMonth;
    int16_t periodStartMonth;
    int16_t periodEndMonth;
    int32_t rulesPosition;
    int32_t accountsPosition;
    int16_t formsPosition;
    int16_t workingYear;
    uint8_t bookmarkedOnly;
    ShortString<10> reserved;
    int16_t subaccountPosition;
    int16_t periodStartDay;
    int16_t periodEndDay;
};
#pragma pack(pop)

static_assert(sizeof(StateRecord) == 42);
static_assert(offsetof(StateRecord, operationsPosition) == 2);
static_assert(offsetof(StateRecord, currentMonth) == 6);
static_assert(offsetof(StateRecord, periodStartMonth) == 8);
static_assert(offsetof(StateRecord, periodEndMonth) == 10);
static_assert(offsetof(StateRecord, rulesPosition) == 12);
static_assert(offsetof(StateRecord, accountsPosition) == 16);
static_assert(offsetof(StateRecord, formsPosition) == 20);
static_assert(offsetof(StateRecord, workingYear) == 22);
static_assert(offsetof(StateRecord, bookmarkedOnly) == 24);
static_assert(offsetof(StateRecord, reserved) == 25);
static_assert(offsetof(StateRecord, subaccountPosition) == 36);
static_assert(offsetof(StateRecord, periodStartDay) == 38);
static_assert(offsetof(StateRecord, periodEndDay) == 40);

// The screens' places that outlive a run; the period fields live in PeriodState.
struct SavedState {
    int savedMode = 0;
    int operationsPosition = 1;
    int rulesPosition = 1;
    int accountsPosition = 1;
    int formsPosition = 1;
    int subaccountPosition = 1;
    bool bookmarkedOnly = false;
};

extern SavedState savedState;

// The state defaults: mode 0, positions 1, January, the whole year as the period, the balance
// to be built from January, today's year.
void setStateDefaults();
// Defaults, then KVL.KSV when it can be read; every field out of range keeps its default.
void loadState();
// Only with "Автозапись pежима" on: writes KVL.KSV, each step through checkIo.
void saveState();

}  // namespace kvl

// Reading and writing KVL.KSV.
#include "shell/state_file.h"

#include "session/rebuild_marks.h"
#include "runtime/atomic_file.h"
#include "runtime/date_time.h"
#include "runtime/file_var.h"
#include "session/options.h"
#include "session/period.h"
#include "ui/messages.h"

namespace kvl {

// Keeps the screen positions, the mode and the chosen period between sessions in a single
// fixed-size record. Loading begins from a full set of defaults and replaces a value only when the
// one in the file passes its check, so a missing, short or damaged file still gives a usable
// state. The values live in savedState and the shared period, and saving copies both back into a
// record when the options ask for it.
SavedState savedState;

namespace {

constexpr int siteOpenState = 43, siteCloseState = 45, siteSaveState = 46, siteWriteState = 47,
              siteCommitState = 48;
constexpr int highestMode = 9;

bool inRange(long v, long low, long high) {
    return v >= low && v <= high;
}

}  // namespace

void setStateDefaults() {
    // These values are also what loadState falls back on field by field, so together they must
    // form a valid period: 1 January to 31 December of the current year.
    savedState = SavedState();
    period.currentMonth = 1;
    period.periodStartMonth = 1;
    period.periodStartDay = 1;
    period.periodEndMonth = 12;
    period.periodEndDay = 31;
    period.workingYear = today().year;
    markBalanceFrom(1);
    setWorkingMonth(period.currentMonth);
}

void loadState() {
    setStateDefaults();
    FileVar f;
    assignFile(f, cp866("KVL.KSV"));
    openFile(f, "rb+", int(sizeof(StateRecord)), siteOpenState);
    // "rb+" does not create a file, so on a first run the open fails and the defaults stand.
    if (ioResult() != 0) return;
    StateRecord r{};
    readRecord(f, &r);
    // The result of the read is taken before closeFile, which has a status of its own; the bare
    // ioResult() after it collects that one and drops it.
    const bool readOk = ioResult() == 0;
    closeFile(f, siteCloseState);
    ioResult();
    if (!readOk) {
        setStateDefaults();
        return;
    }
    // A damaged or foreign file must not put the program outside its months and days.
    if (inRange(r.mode, 0, highestMode)) savedState.savedMode = r.mode;
    if (r.operationsPosition >= 1) savedState.operationsPosition = r.operationsPosition;
    if (r.rulesPosition >= 1) savedState.rulesPosition = r.rulesPosition;
    if (r.accountsPosition >= 1) savedState.accountsPosition = r.accountsPosition;
    if (r.formsPosition >= 1) savedState.formsPosition = r.formsPosition;
    if (r.subaccountPosition >= 1) savedState.subaccountPosition = r.subaccountPosition;
    if (r.bookmarkedOnly <= 1) savedState.bookmarkedOnly = r.bookmarkedOnly == 1;
    // The year and the months come before the days, whose limits depend on them: 29 February
    // passes for 2028 and is refused for 2027.
    if (inRange(r.workingYear, 1901, 2999)) period.workingYear = r.workingYear;
    if (inRange(r.currentMonth, 1, 12)) period.currentMonth = r.currentMonth;
    // The two months are taken together or not at all. A record with 11 and 3 is refused whole and
    // leaves 1 to 12, since taking one alone could turn the period round.
    const bool monthsOk = inRange(r.periodStartMonth, 1, 12) && inRange(r.periodEndMonth, 1, 12) &&
                          r.periodStartMonth <= r.periodEndMonth;
    if (monthsOk) {
        period.periodStartMonth = r.periodStartMonth;
        period.periodEndMonth = r.periodEndMonth;
        // Replaces the default 31, which may not exist in the new end month. If the stored day is
        // then refused, a period ending in April still ends on the 30th.
        period.periodEndDay = daysInMonth(period.periodEndMonth, period.workingYear);
    }
    if (inRange(r.periodStartDay, 1, daysInMonth(period.periodStartMonth, period.workingYear)))
        period.periodStartDay = r.periodStartDay;
    if (inRange(r.periodEndDay, 1, daysInMonth(period.periodEndMonth, period.workingYear)))
        period.periodEndDay = r.periodEndDay;
    // Both days can be valid alone and yet in the wrong order within one month. From 20 to 10
    // April becomes 20 to 30 April.
    if (period.periodStartMonth == period.periodEndMonth && period.periodStartDay > period.periodEndDay)
        period.periodEndDay = daysInMonth(period.periodEndMonth, period.workingYear);
    setWorkingMonth(period.currentMonth);
}

void saveState() {
    // With the option off, the file keeps whatever an earlier session stored.
    if (!options.keepMode) return;
    showStatus(cp866(" Запись состояния..."));
    StateRecord r{};
    r.mode = int16_t(savedState.savedMode);
    r.operationsPosition = savedState.operationsPosition;
    r.currentMonth = int16_t(period.currentMonth);
    r.periodStartMonth = int16_t(period.periodStartMonth);
    r.periodEndMonth = int16_t(period.periodEndMonth);
    r.rulesPosition = savedState.rulesPosition;
    r.accountsPosition = savedState.accountsPosition;
    r.formsPosition = int16_t(savedState.formsPosition);
    r.workingYear = int16_t(period.workingYear);
    r.bookmarkedOnly = savedState.bookmarkedOnly ? 1 : 0;
    r.subaccountPosition = int16_t(savedState.subaccountPosition);
    r.periodStartDay = int16_t(period.periodStartDay);
    r.periodEndDay = int16_t(period.periodEndDay);
    FileVar f;
    openReplacement(f, cp866("KVL.KSV"), int(sizeof(StateRecord)), siteSaveState);
    // Each step is checked under its own site number before the next one starts, so the commit
    // comes only after the checks of the open and the write.
    checkIo(siteSaveState);
    writeRecord(f, &r);
    checkIo(siteWriteState);
    commitReplacement(f);
    checkIo(siteCommitState);
}

}  // namespace kvl

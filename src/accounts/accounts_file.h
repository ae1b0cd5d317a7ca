// ACNT.KCH, the chart of accounts on disk, with its backup ACNT.BAK, and the end-of-period file
// ACNT.E: loading at start-up and saving through the atomic replacement.
#pragma once

#include "runtime/short_string.h"

namespace kvl {

inline constexpr auto accountsFileName = cp866("ACNT.KCH");
inline constexpr auto accountsBackupName = cp866("ACNT.BAK");
inline constexpr auto endOfPeriodAccountsName = cp866("ACNT.E");

enum class ChartLoad {
    loaded,    // read as stored
    missing,   // no ACNT.KCH: the plan root alone, silently
    repaired,  // read, with length bytes beyond their fields cut back (after a message)
    failed,    // ACNT.KCH exists but is unreadable or damaged: a message, the plan root alone,
               // and the file is never saved over (chart.fileUnread)
};

// Reads ACNT.KCH into the chart: blanks removed from designations, running turnovers reset,
// opening balances of accounts with subaccounts and of the plan root summed from below. The
// index is rebuilt and the current account is the plan root. Never reads beyond the counts
// the file can hold; every damage is a message.
ChartLoad readAccountsFile();

// The start-up load: readAccountsFile, the extra parameters and facts, the saved state, and
// every month of every record marked absent so that turnovers are recomputed from the
// operations. The saved state decides the line of the accounts list.
ChartLoad loadAccounts();

// yearFile: ACNT.KCH (the old file becomes ACNT.BAK), then changesPending is cleared. Otherwise
// ACNT.E, with every record's end-of-period balance and parameter values as its opening values,
// then the end-of-period extra parameters and facts. The records in memory are written in file
// order. A failure is a message; the old files stay as they were and the chart stays marked
// changed. True when the file was put in place.
bool saveAccounts(bool yearFile);

}  // namespace kvl

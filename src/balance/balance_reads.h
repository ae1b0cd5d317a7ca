// The balance, turnover, cross-turnover and parameter reads the screens and the forms ask of the
// engine's caches, with the period-start correction. The correction (the turnovers of the start
// month before the start day) applies only when the period does not start on day 1 and the range
// asked for starts at the period's start month (for a balance: the month before it). A corrected
// read before the start snapshot was taken shows a warning and still answers.
#pragma once

#include "accounts/account_record.h"
#include "runtime/short_string.h"

namespace kvl {

inline constexpr auto snapshotWarningBalance = cp866(" Событие SAF - не сохpанен пеpвый день ");
inline constexpr auto snapshotWarningDebit = cp866(" Событие ODF - не сохpанен пеpвый день ");
inline constexpr auto snapshotWarningCredit = cp866(" Событие OKF - не сохpанен пеpвый день ");
inline constexpr auto snapshotWarningCross = cp866(" Событие FunCross - не сохpанен пеpвый день ");
inline constexpr auto snapshotWarningParameter = cp866(" Событие PP - не сохpанен пеpвый день ");

// The signed balance at the end of month (debit positive).
double balanceAt(const Account& record, int month, bool correction);
// A record with children: the sum of its children's positive balances (debitBalanceAt) or of
// their negated negative balances (creditBalanceAt); a leaf: its balance on that side, else 0.
double debitBalanceAt(const Account& record, int month, bool correction);
double creditBalanceAt(const Account& record, int month, bool correction);
double debitTurnover(const Account& record, int firstMonth, int lastMonth, bool correction);
double creditTurnover(const Account& record, int firstMonth, int lastMonth, bool correction);
// What was posted with debit (or a descendant) debited and credit (or a descendant) credited:
// 0 for a pair that never met, undefinedAmount when either designation does not resolve.
double crossTurnover(StrView debit, StrView credit, int firstMonth, int lastMonth, bool correction);
// Slot 1..9 at the end of month, or at the period start (atStart).
double parameterValue(const Account& record, int month, int slot, bool atStart);

// The same by designation: undefinedAmount when it does not resolve.
double balanceAt(StrView designation, int month, bool correction);
double debitBalanceAt(StrView designation, int month, bool correction);
double creditBalanceAt(StrView designation, int month, bool correction);
double debitTurnover(StrView designation, int firstMonth, int lastMonth, bool correction);
double creditTurnover(StrView designation, int firstMonth, int lastMonth, bool correction);
double parameterValue(StrView designation, int month, int slot, bool atStart);

// Where the snapshot warnings go; the toolkit's message line unless replaced (batch runs, tests).
extern void (*balanceWarning)(StrView text);

}  // namespace kvl

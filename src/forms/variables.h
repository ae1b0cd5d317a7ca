// The variables of the form language: slots named by a Latin letter and an optional second
// character, the two tables kept for reports and for the rules, the dollar variable, and the
// predefined date variables every fresh run starts with.
#pragma once

#include <cstdint>

#include "forms/form_value.h"
#include "runtime/host.h"
#include "runtime/short_string.h"
#include "session/period.h"

namespace kvl {

// Slots are indexed by (first letter - 'A') * 43 + (second character - '0') over the letters
// A..Z and the codes '0'..'Z'; the codes between '9' and 'A' are reachable only internally:
// '?' marks a one-letter name, ':' the hidden counter N: of sorted loops.
inline constexpr uint32_t variableSeconds = 'Z' - '0' + 1;
inline constexpr uint32_t variableSlotCount = 26 * variableSeconds;
// The dollar variable, the amount of a coefficient file, lives outside the tables.
inline constexpr uint32_t dollarSlot = variableSlotCount;
inline constexpr uint32_t noSlot = UINT32_MAX;

// The slot of a name, case-insensitive; a blank second character counts as '?'; "$" is
// dollarSlot. noSlot for anything else.
constexpr uint32_t variableSlot(uint8_t first, uint8_t second) {
    if (first == '$') return dollarSlot;
    if (first >= 'a' && first <= 'z') first = uint8_t(first - 'a' + 'A');
    if (second >= 'a' && second <= 'z') second = uint8_t(second - 'a' + 'A');
    if (second == ' ') second = '?';
    if (first < 'A' || first > 'Z' || second < '0' || second > 'Z') return noSlot;
    return uint32_t(first - 'A') * variableSeconds + uint32_t(second - '0');
}

// The two characters of a slot as stored ("X?" for a one-letter name, "$ " for the dollar).
ShortString<2> variableName(uint32_t slot);

// DC, MC, YC, DR, MR, WR and YR cannot be assigned by a form.
bool isProtectedVariable(uint32_t slot);

struct VariableTable {
    VariableSlot slots[variableSlotCount];
    VariableTable() = default;
    VariableTable(const VariableTable&) = delete;
    VariableTable& operator=(const VariableTable&) = delete;
    ~VariableTable() { clear(); }
    // Every variable unassigned, 0, no text.
    void clear();
};

// The tables are chosen by role: the report being run (its sections too), and the rules
// (coefficient files, the rules themselves, questions of operation entry).
struct VariableState {
    VariableTable reportVariables;
    VariableTable rulesVariables;
    VariableSlot dollarVariable;
};

extern VariableState formVariables;

void resetFormVariables();

// Replaces a variable's value (the slot takes over the reference to text).
void assignVariable(VariableSlot& v, double number, TextId text);
void clearVariable(VariableSlot& v);

// The values of the predefined variables.
struct PredefinedValues {
    int workingDay = 1, workingMonth = 1, workingYear = 1980;  // DC, MC, YC
    int firstDay = 0, firstMonth = 1;                          // DF (0: the period starts on day 1), MF
    int lastDay = 0, lastMonth = 1;                            // DL (0: it ends on its month's last day), ML
    CivilTime now;                                             // DR, MR, YR, WR
};

// From the period, the working date and the clock's date.
PredefinedValues predefinedValues(const PeriodState& p, const WorkingDate& working, const CivilTime& now);
// What a fresh run starts with: the period and the working date as they are now, and today.
PredefinedValues currentPredefinedValues();

// A fresh run: the whole table and the dollar variable cleared, then the predefined variables set.
void startFreshVariables(VariableTable& table, VariableSlot& dollar, const PredefinedValues& values);

}  // namespace kvl

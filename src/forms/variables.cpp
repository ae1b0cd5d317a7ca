// Variable tables and the predefined variables.
#include "forms/variables.h"

#include "forms/text_store.h"
#include "runtime/host.h"

namespace kvl {

// The functions here keep one rule for variable slots: a slot owns one reference to its text,
// which is released before the slot is overwritten. For a fresh run the dates are first gathered
// into PredefinedValues and then passed to startFreshVariables, which empties the table and stores
// them through assignVariable. resetFormVariables empties both tables and the dollar variable
// without setting those dates.
VariableState formVariables;

void resetFormVariables() {
    formVariables.reportVariables.clear();
    formVariables.rulesVariables.clear();
    clearVariable(formVariables.dollarVariable);
}

ShortString<2> variableName(uint32_t slot) {
    ShortString<2> name;
    if (slot == dollarSlot) {
        name.push('$');
        name.push(' ');
    } else if (slot < variableSlotCount) {
        // Undoes variableSlot: "X?" is slot 23 * 43 + 15 = 1004, so 1004 / 43 gives 'X' and the
        // remainder 15 gives '?'. Slots above dollarSlot leave the name empty.
        name.push(uint8_t('A' + slot / variableSeconds));
        name.push(uint8_t('0' + slot % variableSeconds));
    }
    return name;
}

bool isProtectedVariable(uint32_t slot) {
    static constexpr const char* names[] = {"DC", "MC", "YC", "DR", "MR", "WR", "YR"};
    for (const char* n : names)
        if (slot == variableSlot(uint8_t(n[0]), uint8_t(n[1]))) return true;
    return false;
}

// The caller's own reference keeps the text alive through the release, even when the slot already
// holds the same text.
void assignVariable(VariableSlot& v, double number, TextId text) {
    formTexts.release(v.text);
    v.value = number;
    v.text = text;
    v.assigned = 1;
}

void clearVariable(VariableSlot& v) {
    formTexts.release(v.text);
    v = VariableSlot();
}

void VariableTable::clear() {
    for (VariableSlot& v : slots)
        clearVariable(v);
}

PredefinedValues predefinedValues(const PeriodState& p, const WorkingDate& working, const CivilTime& now) {
    PredefinedValues v;
    v.workingDay = working.day;
    v.workingMonth = working.month;
    v.workingYear = working.year;
    v.firstDay = p.periodStartDay == 1 ? 0 : p.periodStartDay;
    v.firstMonth = p.periodStartMonth;
    // The month's length is taken in the working year: an end on 29 February 2008 gives 0, while
    // the 28th stays 28.
    v.lastDay = p.periodEndDay == daysInMonth(p.periodEndMonth, p.workingYear) ? 0 : p.periodEndDay;
    v.lastMonth = p.periodEndMonth;
    v.now = now;
    return v;
}

PredefinedValues currentPredefinedValues() {
    return predefinedValues(period, workingDate, clock().localNow());
}

void startFreshVariables(VariableTable& table, VariableSlot& dollar, const PredefinedValues& values) {
    table.clear();
    clearVariable(dollar);
    const struct {
        const char* name;
        int value;
    } predefined[] = {
        {"DC", values.workingDay}, {"MC", values.workingMonth}, {"YC", values.workingYear},
        {"DF", values.firstDay},   {"MF", values.firstMonth},   {"DL", values.lastDay},
        {"ML", values.lastMonth},  {"DR", values.now.day},      {"MR", values.now.month},
        {"YR", values.now.year},   {"WR", values.now.weekday},
    };
    for (const auto& p : predefined)
        assignVariable(table.slots[variableSlot(uint8_t(p.name[0]), uint8_t(p.name[1]))], p.value, emptyText);
}

}  // namespace kvl

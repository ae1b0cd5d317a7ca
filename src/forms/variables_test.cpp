// Variable names and slots, the protected names, and the predefined variables of a fresh run.
#include "forms/variables.h"

#include <gtest/gtest.h>

#include "forms/text_store.h"

namespace kvl {
namespace {

// Checks the arithmetic between names and slots at its edges, then the state a fresh run leaves
// behind. The first test goes from characters to slots and back and tries which slots are
// protected. The second puts old values into a table and the dollar variable, starts fresh runs
// over them with two different periods, and reads the dates back through value().
TEST(Variables, NamesAndSlots) {
    EXPECT_EQ(variableSlot('X', '?'), variableSlot('x', ' '));  // X and X? are one variable
    EXPECT_EQ(variableSlot('A', '1'), variableSlot('a', '1'));
    EXPECT_EQ(variableSlot('A', 'B'), variableSlot('a', 'b'));
    EXPECT_NE(variableSlot('A', '1'), variableSlot('A', '?'));
    EXPECT_EQ(variableSlot('A', '0'), 0u);
    EXPECT_EQ(variableSlot('Z', 'Z'), variableSlotCount - 1);
    EXPECT_LT(variableSlot('N', ':'), variableSlotCount);  // the hidden counter of sorted loops
    EXPECT_EQ(variableSlot('$', ' '), dollarSlot);
    // '[' is the code right after 'Z' and '/' the one right before '0', so these two pin both ends
    // of the second character's range.
    for (auto bad : {std::pair<uint8_t, uint8_t>{'1', 'A'}, {'A', '['}, {'A', '/'}, {0x80, '?'}, {'_', '?'}})
        EXPECT_EQ(variableSlot(bad.first, bad.second), noSlot) << bad.first << bad.second;
    EXPECT_EQ(variableName(variableSlot('x', ' ')).text(), "X?");
    EXPECT_EQ(variableName(variableSlot('n', ':')).text(), "N:");

    for (const char* n : {"DC", "MC", "YC", "DR", "MR", "WR", "YR"})
        EXPECT_TRUE(isProtectedVariable(variableSlot(uint8_t(n[0]), uint8_t(n[1])))) << n;
    for (const char* n : {"DF", "MF", "DL", "ML", "D?"})
        EXPECT_FALSE(isProtectedVariable(variableSlot(uint8_t(n[0]), uint8_t(n[1])))) << n;
}

// The name must have a slot in the table, since the index is not checked. EXPECT is used because
// gtest's ASSERT cannot stand in a function that returns a value.
double value(const VariableTable& t, const char* n) {
    const VariableSlot& v = t.slots[variableSlot(uint8_t(n[0]), uint8_t(n[1]))];
    EXPECT_TRUE(v.assigned) << n;
    return v.value;
}

TEST(Variables, AFreshRunClearsTheTableAndSetsThePredefinedOnes) {
    // formTexts is shared by the whole process, so the later check compares with this count and
    // not with zero.
    const std::size_t baseline = formTexts.liveTexts();
    VariableTable t;
    VariableSlot dollar;
    // The table holds the sole reference to "old", so the count returns to the baseline only if
    // the fresh run releases it.
    assignVariable(t.slots[variableSlot('S', 'S')], stringMarker, formTexts.make(StrView::of("old")));
    assignVariable(dollar, 12.5, emptyText);

    PeriodState p;
    p.workingYear = 2008;  // a leap year: February has 29 days
    p.currentMonth = 3;
    p.periodStartMonth = 2;
    p.periodStartDay = 1;
    p.periodEndMonth = 2;
    p.periodEndDay = 29;
    CivilTime now;
    now.year = 2024;
    now.month = 5;
    now.day = 17;
    now.weekday = 5;
    const WorkingDate working{14, 3, 2008};
    startFreshVariables(t, dollar, predefinedValues(p, working, now));
    EXPECT_EQ(formTexts.liveTexts(), baseline);
    EXPECT_FALSE(t.slots[variableSlot('S', 'S')].assigned);
    EXPECT_EQ(dollar.value, 0);
    const struct {
        const char* name;
        double expected;
    } cases[] = {{"DC", 14}, {"MC", 3},  {"YC", 2008}, {"DF", 0},    {"MF", 2}, {"DL", 0},
                 {"ML", 2},  {"DR", 17}, {"MR", 5},    {"YR", 2024}, {"WR", 5}};
    for (const auto& c : cases)
        EXPECT_EQ(value(t, c.name), c.expected) << c.name;

    // A period from the 10th to a day before the month's end gives both days.
    p.periodStartDay = 10;
    // February 2008 has 29 days, so an end on the 28th is kept as a day and not turned into 0.
    p.periodEndDay = 28;
    startFreshVariables(t, dollar, predefinedValues(p, working, now));
    EXPECT_EQ(value(t, "DF"), 10);
    EXPECT_EQ(value(t, "DL"), 28);
}

}  // namespace
}  // namespace kvl

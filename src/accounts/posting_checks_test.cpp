// The posting checks' stops and the parameter assignment of a posting.
#include "accounts/posting_checks.h"

#include <gtest/gtest.h>

#include "accounts/chart_fixture.h"
#include "accounts/balance_read.h"

namespace kvl {
namespace {

class PostingChecks : public test::ChartTest {};

TEST_F(PostingChecks, OnlyKnownLeavesTakePostings) {
    buildSmallChart();
    struct Case {
        bool debit;
        const char* designation;
        const char* stop;  // empty: the record is returned
    };
    // Leaves come in two kinds, a subaccount such as 0101 and an account without subaccounts such
    // as 51. Both are accepted, while unknown designations and parents are stopped with the text
    // of their side.
    const Case cases[] = {
        {true, "0101", ""},
        {true, "51", ""},
        {false, "6001", ""},
        {true, "99", " Неизвестный дебетуемый счет 99"},
        {false, "99", " Неизвестный кpедитуемый счет 99"},
        {true, "01", " Дебетуемый счет 01 состоит из субсчетов"},
        {false, "60", " Кpедитуемый счет 60 состоит из субсчетов"},
        {true, "@1", " Неизвестный дебетуемый счет @1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.designation);
        // The error state is global and outlasts a call, so each case has to start without the
        // text and abort request of the one before.
        resetRunError();
        const Str d = fromUtf8(c.designation);
        Account* record = c.debit ? checkDebitAccount(d) : checkCreditAccount(d);
        EXPECT_EQ(toUtf8(runError.runErrorText), c.stop);
        if (*c.stop == '\0') {
            EXPECT_EQ(record, findAccount(d));
            EXPECT_FALSE(runError.abortRequested);
        } else {
            EXPECT_EQ(record, nullptr);
            EXPECT_TRUE(runError.abortRequested);
            EXPECT_EQ(runError.pendingHotkey, keyAltF6);
        }
    }
}

TEST_F(PostingChecks, ALongDesignationIsCutWithTheStopText) {
    // The message would have 30 characters before the designation and 70 nines, 100 in all; the
    // stored text ends at 80, so 50 nines remain.
    const Str d = fromUtf8(std::string(70, '9'));
    EXPECT_EQ(checkCreditAccount(d), nullptr);
    EXPECT_EQ(runError.runErrorText.length(), 80);
}

TEST_F(PostingChecks, AParameterTakesItsValueFromTheMonthOn) {
    buildSmallChart();
    Account& building = at("0101");  // slot 2 opens at 1000
    ASSERT_TRUE(setParameter(fromUtf8("0101"), 1, 2, 1100));
    ASSERT_TRUE(setParameter(fromUtf8("0101"), 3, 2, 10));
    ASSERT_TRUE(setParameter(fromUtf8("0101"), 3, 2, 15));  // replaces the earlier one
    // Index 0 is the opening value. Month 2 carries on the 1100 of month 1, and months 4 to 12
    // carry on the 15 of month 3.
    const double expected[13] = {1000, 1100, 1100, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15};
    for (int m = 0; m <= 12; ++m)
        EXPECT_EQ(parameterValueAt(building, 2, m), expected[m]) << m;
    // Slot 1 of the same record must keep its opening value, which shows that the slot number
    // leads to the right element.
    EXPECT_EQ(parameterValueAt(building, 1, 12), 1);
    // Slot 2 is element 1. Months 1 and 3 have lost their absent bits, and the second assignment
    // to month 3 clears a bit that is already clear.
    EXPECT_EQ(building.parameterAbsentMonths[1] & allMonthsBits, allMonthsBits & ~(1 << 1) & ~(1 << 3));
    EXPECT_FALSE(runError.abortRequested);
}

TEST_F(PostingChecks, ParametersAreSetOnSubaccountsOnly) {
    buildSmallChart();
    struct Case {
        const char* designation;
        int month, slot;
        const char* stop;
    };
    // The first three records exist but are not subaccounts, whether leaf or parent. The range
    // check comes last in setParameter, so the two cases for it need a real subaccount, 0101.
    const Case cases[] = {
        {"51", 3, 1, " Счет 51 не является субсчетом, его паpаметpы нельзя изменять"},
        {"01", 3, 1, " Счет 01 не является субсчетом, его паpаметpы нельзя изменять"},
        {"План", 3, 1, " Счет План не является субсчетом, его паpаметpы нельзя изменять"},
        {"0199", 3, 1, " Субсчет 0199 отсутствует"},
        {"0101", 3, 10, " Невеpный номеp паpаметpа (10) или месяца (3) субсчета 0101"},
        {"0101", 0, 1, " Невеpный номеp паpаметpа (1) или месяца (0) субсчета 0101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        resetRunError();
        EXPECT_FALSE(setParameter(fromUtf8(c.designation), c.month, c.slot, 5));
        EXPECT_EQ(toUtf8(runError.runErrorText), c.stop);
        EXPECT_TRUE(runError.abortRequested);
    }
    // A refused call must not write: slot 1 still shows its opening value and not the 5 passed
    // above.
    EXPECT_EQ(parameterValueAt(at("0101"), 1, 12), 1);
}

}  // namespace
}  // namespace kvl

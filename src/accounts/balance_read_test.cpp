// Balance and parameter reads from a record's caches.
#include "accounts/balance_read.h"

#include <gtest/gtest.h>

namespace kvl {
namespace {

uint16_t presentMonths(std::initializer_list<int> months) {
    uint16_t absent = 0xFFFF;
    for (int m : months)
        absent = uint16_t(absent & ~(1u << m));
    return absent;
}

// Opening 100; committed debit 10 in January and 20 in March, credit 5 in February; April is
// being accumulated (running 7 debit, 1 credit); a stale value in an absent month counts nothing.
Account cachedRecord() {
    Account r;
    r.openingBalance = 100;
    r.debitAbsentMonths = presentMonths({1, 3});
    r.creditAbsentMonths = presentMonths({2});
    r.monthDebit[0] = 10;
    r.monthDebit[2] = 20;
    r.monthDebit[1] = 1000;  // February debit is absent
    r.monthCredit[1] = 5;
    r.runningMonth = 4;
    r.runningDebit = 7;
    r.runningCredit = 1;
    return r;
}

TEST(BalanceRead, BalanceAtTheEndOfAMonth) {
    const Account r = cachedRecord();
    const std::pair<int, double> cases[] = {{-3, 100}, {0, 100},  {1, 110},  {2, 105}, {3, 125},
                                            {4, 131},  {12, 131}, {13, 131}, {99, 131}};
    for (const auto& [month, balance] : cases)
        EXPECT_EQ(balanceAt(r, month), balance) << month;
}

TEST(BalanceRead, ARunningMonthOutsideTheYearIsNotCounted) {
    Account r = cachedRecord();
    r.runningMonth = 0;
    EXPECT_EQ(balanceAt(r, 12), 125);
    r.runningMonth = 13;
    EXPECT_EQ(balanceAt(r, 12), 125);
}

TEST(BalanceRead, ParameterValues) {
    Account r;
    r.parameters[4].openingValue = 3;
    r.parameters[4].monthChange[1] = 2;   // February
    r.parameters[4].monthChange[5] = 10;  // June, absent
    r.parameterAbsentMonths[4] = presentMonths({2});
    EXPECT_EQ(parameterValueAt(r, 5, 1), 3);
    EXPECT_EQ(parameterValueAt(r, 5, 2), 5);
    EXPECT_EQ(parameterValueAt(r, 5, 12), 5);
    EXPECT_EQ(parameterValueAt(r, 0, 12), undefinedAmount);
    EXPECT_EQ(parameterValueAt(r, 10, 12), undefinedAmount);
}

}  // namespace
}  // namespace kvl

// Account references of compiled programs and loop orders follow the chart: a record deleted,
// renamed or reloaded is looked up again, never read through the old pointer.
#include <gtest/gtest.h>

#include "accounts/accounts_file.h"
#include "accounts/chart_fixture.h"
#include "forms/form_arrays.h"
#include "forms/form_error.h"
#include "forms/program.h"
#include "forms/run_context.h"
#include "runtime/code_page.h"

namespace kvl {
namespace {

// Checks that compiled account operands, values on the run's stack and the sorted loop order
// follow the chart as records are deleted, renamed or reloaded, and that NestedRunState puts the
// outer run's globals back. The chart tests keep an operand's number or a linked order, change the
// chart, then ask for the record again and compare it with what the chart holds now. The last two
// tests clear the global state they filled before they end.
class AccountOperands : public test::ChartTest {
  protected:
    // A program with one "push account" of code, found in the chart as it is now.
    static uint32_t pushAccount(Program& p, const char* code) {
        static Str text;
        text = fromUtf8(code);
        Operands o;
        o.label = text;
        o.account = findAccount(text);
        return p.append(opPushAccount, o, SourcePosition{1, 1, sourceForm});
    }
    static const Account* loopFind(StrView code) { return findAccount(code); }
};

TEST_F(AccountOperands, ADeletedRecordIsNotReadAndARenamedOneIsFoundByItsNewCode) {
    buildSmallChart();
    Program p;
    // Only the operand's number is kept; accountRecord turns it into a record at the time of each
    // call.
    const uint32_t cash = p[pushAccount(p, "51")].ref.aux;
    const uint32_t building = p[pushAccount(p, "0101")].ref.aux;
    ASSERT_EQ(p.accountRecord(cash), &at("51"));

    RunContext run;
    run.program = &p;
    // Pushed while the record still exists, so the value on the stack predates the deletion below.
    ASSERT_EQ(run.values.pushAccount(building), RunFault::none);
    ASSERT_TRUE(deleteAccount(at("0101"), true));  // the record is freed
    EXPECT_EQ(accountOf(run, run.values.at(0)), nullptr) << "the freed record is never read";
    EXPECT_EQ(p.accountRecord(building), nullptr);

    // The operand was compiled for the record just freed, but its code is "0101", so it now leads
    // to the renamed one.
    renameAccount(at("0102"), fromUtf8("0101"));
    EXPECT_EQ(p.accountRecord(building), &at("0101")) << "the code now names another record";
    EXPECT_EQ(toUtf8(p.accountRecord(building)->name), "Станок @ в цехе 2");

    ASSERT_TRUE(saveAccounts(true));
    // Old record addresses are useless after this, so the check below calls at("51") afresh.
    ASSERT_EQ(readAccountsFile(), ChartLoad::loaded);  // every record is a new one
    EXPECT_EQ(p.accountRecord(cash), &at("51"));
    run.reset();
}

TEST_F(AccountOperands, TheSortedLoopOrderFollowsTheChart) {
    buildSmallChart();
    FormArray& codes = *formArrayNamed('?');
    FormArray& order = *formArrayNamed('@');
    const char* code[] = {"60", "51", "01"};
    // The keys run against the codes: "60" gets 3, "51" gets 2 and "01" gets 1, so the sorted
    // order is 01, 51, 60.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(codes.setText(i + 1, StrView::of(code[i])));
        ASSERT_TRUE(order.setNumber(i + 1, 3 - i));
    }
    linkSortedOrder(loopFind);
    ASSERT_EQ(sortedLoopOrder().size(), 3u);
    EXPECT_EQ(sortedLoopOrder()[0], &at("01"));
    ASSERT_TRUE(deleteAccount(at("51"), true));
    // The middle record goes and the rest close up, still in key order.
    ASSERT_EQ(sortedLoopOrder().size(), 2u) << "the deleted record leaves the order";
    EXPECT_EQ(sortedLoopOrder()[0], &at("01"));
    EXPECT_EQ(sortedLoopOrder()[1], &at("60"));
    clearAllArrays();
}

TEST(NestedRun, TheErrorRecordTheRunErrorAndTheOutputComeBack) {
    FileVar report;
    formError.errorText = fromUtf8("внешняя ошибка");
    formError.errorLine = 7;
    runError.runErrorText = fromUtf8(" внешний текст");
    formOutput.report = &report;
    {
        // The outer values return when this object leaves its scope, so the checks stand after the
        // block.
        NestedRunState nested;
        formError = FormError();
        formError.errorText = fromUtf8("внутренняя");
        raiseRunError(fromUtf8(" внутренний стоп"), 0);
        formOutput.report = nullptr;
    }
    EXPECT_EQ(toUtf8(formError.errorText), "внешняя ошибка");
    EXPECT_EQ(formError.errorLine, 7);
    EXPECT_EQ(toUtf8(runError.runErrorText), " внешний текст");
    EXPECT_FALSE(runError.abortRequested) << "the inner stop does not end the outer run";
    EXPECT_EQ(formOutput.report, &report);
    resetFormError();
    resetRunError();
}

}  // namespace
}  // namespace kvl

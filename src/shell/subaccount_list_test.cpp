// The subaccount list on the scripted console: the computed column and its caption, hiding the
// empty ones, the two patterns, the choice, editing and new subaccounts under the protection,
// and the column's read-only expression.
#include "shell/subaccount_list.h"

#include <gtest/gtest.h>

#include "shell/accounts_screen_fixture.h"

namespace kvl {
namespace {

using test::AccountsScreenTest;
using test::snapshots;
namespace fs = std::filesystem;

// Drives the list with keys queued in advance: a test scripts the console, calls choose, which
// consumes the keys until the list closes, and then checks the returned record, the screen shots
// and the chart. SetUp builds account 62 with three subaccounts and replaces the column's
// evaluator by a lookup in `values`, so the amounts don't depend on any balance data. The last two
// tests call columnExpression and computedValue directly, without opening the window.
class SubaccountListTest : public AccountsScreenTest {
  protected:
    void SetUp() override {
        AccountsScreenTest::SetUp();
        Account& clients = add(*chart.planRoot, "62", "Клиенты@Долг        ");
        // The first 20 characters hold the name, the "@" and the caption, so the expression begins
        // exactly at character 21, where computedColumnOf looks for it.
        setAccountName(clients, fromUtf8("Клиенты@Долг        [OD #,1,12]"));
        add(clients, "6201", "Иванов, Москва");
        add(clients, "6202", "Петров, Москва");
        add(clients, "6203", "Иванова, Тула");
        sortChildren();
        // Building the chart must not count as a change: the tests check for the "< >" mark and
        // for changesPending set by editing alone.
        chart.changesPending = false;
        // The computed value of each subaccount, as the test's evaluator gives it.
        values = {{"6201", 10}, {"6202", 0}, {"6203", 5}};
        // The hook is a plain function pointer, so the lambda can capture nothing and `values` has
        // to be static. A designation missing from the map, such as a new subaccount's, gets 0.
        subaccountListHooks.evaluateColumn = [](StrView, const Account& sub, int, double* value, Str*) {
            *value = values[toUtf8(sub.designation)];
            return true;
        };
    }
    Account* choose(Account* current = nullptr) {
        return chooseSubaccount(at("62"), 2, current);
    }
    // Index 48 is screen row 49, the bottom frame of the box, where drawView writes the change
    // mark and the count.
    static std::string bottomLine(const std::vector<std::string>& s) { return s[48]; }
    static inline std::map<std::string, double> values;
};

TEST_F(SubaccountListTest, TheCaptionTheColumnAndTheCounts) {
    const ComputedColumn c = computedColumnOf(at("62"));
    EXPECT_TRUE(c.present);
    EXPECT_EQ(toUtf8(c.caption), "Долг");
    EXPECT_EQ(toUtf8(c.expression), "[OD #,1,12]");
    EXPECT_FALSE(computedColumnOf(at("60")).present);

    snap();
    console.key(VirtualKey::f6);  // hide the empty ones
    snap();
    console.key(VirtualKey::esc);
    EXPECT_EQ(choose(), nullptr);
    const auto& all = shot(0);
    EXPECT_NE(bottomLine(all).find("< > Всего: 3"), std::string::npos) << bottomLine(all);
    std::string column;
    // With the computed column alone the box is 44 wide inside and its left edge is at 35.
    // Position 31 of a line is then screen column 36 + 30 = 66, and the first entry is on row 4,
    // below the frame and the heading.
    for (int row = 4; row <= 6; ++row)
        column += both(cut(all[std::size_t(row - 1)], 66, 14)) + "|";
    EXPECT_EQ(column, "10||5|") << "Иванов 10, Петров blank (0), Иванова 5";
    EXPECT_NE(bottomLine(shot(1)).find("Непустых: 2"), std::string::npos);
    // The mark stays on the record after the list has closed.
    EXPECT_EQ(at("6202").inFilter, 0);
}

TEST_F(SubaccountListTest, BothPatternsMustOccurAndEnterChoosesTheCursorEntry) {
    console.key(VirtualKey::f9);
    console.text("Иван");
    console.key(VirtualKey::enter);
    console.text("Моск");
    console.key(VirtualKey::enter);
    snap();
    console.key(VirtualKey::enter);
    EXPECT_EQ(choose(&at("6203")), &at("6201"));
    EXPECT_NE(bottomLine(shot()).find("После фильтpа: 1"), std::string::npos) << bottomLine(shot());
    EXPECT_EQ(at("6201").inFilter, 1);
    EXPECT_EQ(at("6202").inFilter, 0);
    EXPECT_EQ(at("6203").inFilter, 0);
    // Opening again with empty patterns lists every subaccount.
    console.key(VirtualKey::end);
    console.key(VirtualKey::enter);
    EXPECT_EQ(choose(), &at("6203"));
    EXPECT_EQ(at("6202").inFilter, 1);
}

TEST_F(SubaccountListTest, EditingAndNewSubaccountsObeyTheProtection) {
    console.key(VirtualKey::f4);
    console.key(VirtualKey::del);
    console.key(VirtualKey::del);
    console.text("99");
    console.key(VirtualKey::enter);
    // Ends the edit of the name only; the list has to stay open for the F7 that follows.
    console.key(VirtualKey::esc);  // the name window
    console.key(VirtualKey::f7);
    console.text("6200");
    console.key(VirtualKey::enter);
    console.text("Сидоров");
    console.key(VirtualKey::enter);
    console.key(VirtualKey::esc);
    EXPECT_EQ(choose(), nullptr);
    EXPECT_NE(findAccount(fromUtf8("9901")), nullptr) << "Del, Del and 99 typed before 01";
    EXPECT_EQ(toUtf8(at("6200").name), "Сидоров             ");
    EXPECT_TRUE(chart.changesPending);

    chart.changesPending = false;
    options.rulesProtected = true;
    const int before = recordCount();
    // Under the protection both keys just beep, so the single Esc reaches the list itself and
    // closes it.
    console.key(VirtualKey::f4);
    console.key(VirtualKey::f7);
    console.key(VirtualKey::esc);
    EXPECT_EQ(choose(), nullptr);
    EXPECT_EQ(recordCount(), before);
    EXPECT_FALSE(chart.changesPending);
}

TEST_F(SubaccountListTest, TheColumnOnlyReadsAndNamesItsSubaccount) {
    struct Case {
        const char* expression;
        const char* text;   // as evaluated, or the error
        bool ok;
    } const cases[] = {
        {"[OD #,1,12]", "[OD 6201,1,12]", true},
        {"[EA #]+'#'", "[EA 6201]+'#'", true},
        {"[ru 1,2,3]", " Функция RU не pазpешена в колонке", false},
        {"2+[ IA 62]", " Функция IA не pазpешена в колонке", false},
        {"[SET 62,1,2]", " Функция SET не pазpешена в колонке", false},
        {"[PLUS 62,1,2]", " Функция PLUS не pазpешена в колонке", false},
        {"[SED 1,2]+'[RU'", "[SED 1,2]+'[RU'", true},
    };
    // The cases cover lower case, a blank after the bracket, "#" and "[RU" inside quotes, and SED,
    // which parts from SET at its third letter.
    for (const Case& c : cases) {
        Str text, error;
        const bool ok = columnExpression(fromUtf8(c.expression), fromUtf8("6201"), &text, &error);
        EXPECT_EQ(ok, c.ok) << c.expression;
        EXPECT_EQ(toUtf8(ok ? text : error), c.text) << c.expression;
    }
    // Without an evaluator of its own the column runs the expression alone.
    resetSubaccountList();
    double value = 0;
    Str error;
    ComputedColumn c;
    c.expression = fromUtf8("2*3+0.5");
    EXPECT_TRUE(computedValue(c, at("6201"), &value, &error)) << toUtf8(error);
    EXPECT_EQ(value, 6.5);
}

TEST_F(SubaccountListTest, TheComputedColumnIsNotEvaluatedFromInsideItself) {
    subaccountListHooks.evaluateColumn = [](StrView, const Account& sub, int, double* value, Str* error) {
        // An evaluator that asks for the column again is refused, not recursed into.
        return computedValue(computedColumnOf(*sub.parent), sub, value, error) || (*value = 7, true);
    };
    double value = 0;
    Str error;
    EXPECT_TRUE(computedValue(computedColumnOf(at("62")), at("6201"), &value, &error));
    EXPECT_EQ(value, 7);
    // The refused inner call must not disturb the flag, and the outer call must clear it, or the
    // next evaluation would be refused too.
    EXPECT_FALSE(subaccountList.evaluating);
}

}  // namespace
}  // namespace kvl

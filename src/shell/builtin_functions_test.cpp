/*
 * Runs form expressions through the compiler and interpreter and compares what the built-in
 * functions return, or the message they stop with. The fixture builds a small chart, fills
 * turnovers by hand and resets shared globals before each of its tests. Several tests hold a table
 * of cases: run executes one expression in form or coefficient mode, and check compares the
 * outcome, reading an error from the global formError. That text must be checked before the next
 * run clears it. Variables and stored values outlive a run, so later cases in a test can see what
 * earlier ones left.
 */
#include "shell/builtin_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "accounts/chart_fixture.h"
#include "balance/balance_reads.h"
#include "balance/extra_parameters.h"
#include "facts/fact_store.h"
#include "forms/expression_compiler.h"
#include "forms/form_arrays.h"
#include "forms/form_error.h"
#include "forms/interpreter.h"
#include "forms/opcodes.h"
#include "forms/operation_context.h"
#include "forms/statement_hooks.h"
#include "forms/variables.h"
#include "runtime/number_format.h"
#include "shell/builtin_dates.h"
#include "shell/named_values.h"
#include "shell/subaccount_list.h"
#include "ui/messages.h"

namespace kvl::test {
namespace {

// The small chart with turnover caches filled by hand: 51 (opening 75.25) takes 100 of debit in
// January and 30 of credit in February; the period is January to March.
class BuiltinTest : public ChartTest {
  protected:
    // The chart must stand before at() is used, and installBuiltinFunctions has to follow
    // resetStatementHooks because it fills one of those hooks.
    void SetUp() override {
        ChartTest::SetUp();
        buildSmallChart();
        resetFormVariables();
        resetFormArrays();
        resetInterpreter();
        resetFormError();
        resetStatementHooks();
        resetNumberFormat();
        resetFacts();
        resetExtraParameters();
        resetOperationContext();
        resetNamedValues();
        installBuiltinFunctions();
        // Balance warnings have no handler while a test runs; TearDown puts showMessage back for
        // whatever runs afterwards.
        balanceWarning = nullptr;
        for (Account* a : {&at("51"), &at("0101"), &at("0102"), &at("6001"), &at("01"), &at("60")}) {
            a->debitAbsentMonths = a->creditAbsentMonths = 0;
            a->runningMonth = 0;
        }
        // Index 0 is January. Account 51 stands at 75.25 + 100 = 175.25 after January and at
        // 175.25 - 30 = 145.25 after February, and the expected balances of 51 below come from
        // these numbers.
        at("51").monthDebit[0] = 100;
        at("51").monthCredit[1] = 30;
        period.periodStartMonth = 1;
        period.periodStartDay = 1;
        period.periodEndMonth = 3;
        period.periodEndDay = 31;
    }
    void TearDown() override {
        resetStatementHooks();
        resetOperationContext();
        balanceWarning = showMessage;
        ChartTest::TearDown();
    }

    // Runs the expression in a run of its own; the text of its value, its number, or its error.
    static RunResult run(const std::string& expression, RunMode mode) {
        Program program;
        // Cleared so that a message left by an earlier case cannot pass for this one's.
        formError = FormError();
        // A text that does not compile comes back like a stopped run, with ok false, so a case
        // that expects a value fails here instead of running an unfinished program.
        if (!compileExpression(fromUtf8(expression), &program)) {
            RunResult r;
            r.ok = false;
            return r;
        }
        RunOptions o;
        o.mode = mode;
        // Variables and arrays are kept so that what setVariable and setText put in place before
        // the call reaches the run.
        o.keepVariables = true;
        o.keepArrays = true;
        return runProgram(program, o);
    }
    static void setText(const char* name, const std::string& utf8) {
        VariableSlot& v = formVariables.reportVariables.slots[variableSlot(uint8_t(name[0]), uint8_t(name[1] ? name[1] : ' '))];
        // The old text is released before its id is overwritten. It is stringMarker in value that
        // makes the slot count as a text, so both fields have to be set together.
        formTexts.release(v.text);
        v.text = formTexts.make(fromUtf8(utf8));
        v.value = stringMarker;
        v.assigned = 1;
    }
    static void setVariable(const char* name, double x) {
        VariableSlot& v = formVariables.reportVariables.slots[variableSlot(uint8_t(name[0]), uint8_t(name[1] ? name[1] : ' '))];
        v.value = x;
        v.assigned = 1;
    }
};

// Several tests pass check an empty expression and give the real one to run themselves; the
// expression here serves check only as trace text.
struct Case {
    const char* expression;
    RunMode mode;
    const char* text;  // the text of the result, or the error (starting with "!")
    double number;     // when text is null
};

constexpr RunMode form = RunMode::form;
constexpr RunMode coef = RunMode::coefficient;

void check(const Case& c, const RunResult& r) {
    SCOPED_TRACE(c.expression);
    if (c.text != nullptr && c.text[0] == '!') {
        ASSERT_FALSE(r.ok);
        // Only the first "!" is cut off, so a blank after it belongs to the message. Many expected
        // messages hold a Latin p among Cyrillic letters, and retyping them wholly in Cyrillic
        // would make the comparison fail.
        EXPECT_EQ(toUtf8(formError.errorText), std::string(c.text + 1));
        return;
    }
    ASSERT_TRUE(r.ok) << toUtf8(formError.errorText);
    if (c.text != nullptr) {
        // The kind of the result is checked before its value, so a number 5 does not pass for the
        // text "5".
        ASSERT_TRUE(r.isText());
        EXPECT_EQ(toUtf8(r.text), c.text);
    } else {
        ASSERT_FALSE(r.isText()) << toUtf8(r.text);
        // The tolerance absorbs rounding in the real arithmetic, such as the round trip [DGR [RAD
        // 90]].
        EXPECT_NEAR(r.number, c.number, 1e-9);
    }
}

// BA gives the balance at the start of a month and EA at its end: [BA 51, 2] is 75.25 + 100 =
// 175.25, while [EA 51, 2] also takes off February's 30 and gives 145.25. Without a month, BA
// falls on the period's start and EA on its end, March, which has no turnover of its own.
TEST_F(BuiltinTest, BalancesTurnoversAndTheirBounds) {
    const Case cases[] = {
        {"[ED 51, 0]", form, nullptr, 75.25},
        {"[EK 60, 0]", form, nullptr, 325.75},  // the opening balance on the credit side
        {"[EK 51, 0]", form, nullptr, 0},
        {"[BA 51, 1]", form, nullptr, 75.25},  // the start of the year
        {"[BA 51, 2]", form, nullptr, 175.25},
        {"[BA 51]", form, nullptr, 75.25},
        {"[EA 51, 2]", form, nullptr, 145.25},
        {"[EA 51]", form, nullptr, 145.25},
        {"[BA 51, 0]", form, "! Номеp месяца меньше 0", 0},
        {"[EA 51, -1]", form, "! Номеp месяца меньше 0", 0},
        {"[EA 51, 4]", form, "! Номеp месяца выше гpаницы отчетного пеpиода", 0},
        {"[OK 51, 0, 2]", form, "! Номеp месяца меньше 0", 0},
        {"[OD 51, 1, 2]", form, nullptr, 100},
        {"[OK 51, 1, 3]", form, nullptr, 30},
        {"[OK 51, 2, 4]", form, "! Номеp месяца выше гpаницы отчетного пеpиода", 0},
        {"[OD 51]", form, nullptr, 100},
        {"[AD 51]+[AK 51]", form, nullptr, 130},
        {"[MK 51]", form, nullptr, 0},
        {"[OP 51, 60]", form, nullptr, 0},
        {"[EA 51, 'x']", form, "! Нечисловое значение в аpифметической опеpации", 0},
        {"[EA 51, 3000000000]", form, "! Число выходит за гpаницы -2147483648..2147483647", 0},
    };
    for (const Case& c : cases)
        check(c, run(c.expression, c.mode));
}

TEST_F(BuiltinTest, CoefficientRunsRefuseTheFuture) {
    // With March being processed, its end is still the future but its start is known: [EA 51, 3]
    // is refused, while [BA 51, 3] gives February's closing 145.25. A range for OK, OP or EP may
    // likewise reach February but not March.
    setVariable("MC", 3);
    const Case cases[] = {
        {"[EA 51, 2]", coef, nullptr, 145.25},
        {"[EA 51, 3]", coef, "! вызов типа [ЕА а, будущее]", 0},
        {"[EA 51]", coef, nullptr, 145.25},
        {"[BA 51, 3]", coef, nullptr, 145.25},
        {"[OK 51, 1, 2]", coef, nullptr, 30},
        {"[OK 51, 1, 3]", coef, "! вызов типа [OK a, ..., будущее]", 0},
        {"[OP 51, 60, 1, 3]", coef, "! вызов типа [OP a, ..., будущее]", 0},
        {"[EP 0101, 1, 3]", coef, "! вызов типа [EP a, ..., будущее]", 0},
        {"[MD 51]", coef, nullptr, 0},
        {"[AD 51]", coef, nullptr, 100},
    };
    for (const Case& c : cases)
        check(c, run(c.expression, c.mode));
    // With January being processed, the start of March depends on a February still to come, so the
    // BA call that passed above is now refused.
    setVariable("MC", 1);
    check({"[BA 51, 3]", coef, "! вызов типа [BA a, будущее]", 0}, run("[BA 51, 3]", coef));
    check({"[BP 0101, 1, 3]", coef, "! вызов типа [BP a, ..., будущее]", 0}, run("[BP 0101, 1, 3]", coef));
    // The period now starts in February, after the month being processed, so even the default
    // first month lies in the future. The expected message for OD is worded with OK.
    period.periodStartMonth = 2;
    check({"[OD 51]", coef, "! вызов типа [OK a, будущее, ...]", 0}, run("[OD 51]", coef));
}

TEST_F(BuiltinTest, AccountsAndParameters) {
    // Both indexes count from 0: this is the second parameter and February. The price is 1000 at
    // the start of February and 1000 + 50 = 1050 at its end, which tells [BP 0101, 2, 2] from [EP
    // 0101, 2].
    at("0101").parameters[1].monthChange[1] = 50;  // the price rises in February
    at("0101").parameterAbsentMonths[1] = 0;
    const Case cases[] = {
        {"[NA 51]", form, "51 Касса", 0},
        {"[N1 0102]", form, "0102", 0},
        {"[N2 0102]", form, "Станок", 0},
        {"[PA 0101]", form, "01", 0},
        {"[AA 51]", form, nullptr, 0},
        {"[AA 01]", form, nullptr, 1},
        {"[AA 60]", form, nullptr, -1},
        {"[AA 0101]", form, "! Функции AA и AS пpименимы к счетам, а не субсчетам", 0},
        {"[AS 01]", form, nullptr, 2},
        {"[EX 51]+[EX 99]", form, nullptr, 1},
        {"[SA 01, 2]", form, "0102", 0},
        {"[SA 01, 0]", form, "!Номеp субсчета меньше 1", 0},
        {"[SA 01, 3]", form, "! Нет субсчета с таким номеpом", 0},
        {"[SA 51, 1]", form, "! Счет 51 не имеет субсчетов", 0},
        {"[NP 0101, 2]", form, "Цена", 0},
        {"[NP 01]", form, "Кол-во", 0},
        {"[NP 01, 10]", form, "! Номеp паpаметpа вне диапазона 1..10", 0},
        {"[BP 0101, 10]", form, "! Номеp паpаметpа вне диапазона 1..10", 0},
        {"[BP 01, 1]", form, "! Функции BP и EP пpиложимы только к субсчетам", 0},
        {"[BP 0101]", form, nullptr, 1},
        {"[BP 0101, 2, 2]", form, nullptr, 1000},
        {"[EP 0101, 2]", form, nullptr, 1050},
        {"[EP 0101, 2, 1]", form, nullptr, 1000},
    };
    for (const Case& c : cases)
        check(c, run(c.expression, c.mode));
}

TEST_F(BuiltinTest, NumbersTextsAndDates) {
    // These flags are indexed by the month's own number, unlike monthDebit. January and February
    // are marked and March is not, so [TA 1, 2] gives 1 and [TA 1, 3] gives 0.
    options.monthFacts[1] = options.monthFacts[2] = true;
    // 1 January 1900 has day number -33176; adding 3 gives -33173, a multiple of 7, hence weekday
    // 0. ANTIDA packs a date as year and month before the point and the day after it: 200601.15 is
    // 15 January 2006. Further down, RO rounds halves away from zero (-2.5 to -3) while TR cuts
    // the fraction (-2.7 to -2), and HC gives the length at position 0 and a character's code at
    // the others.
    const Case cases[] = {
        {"[DA 31, 10, 1990]", form, nullptr, 0},
        {"[DA 1, 11, 1990]", form, nullptr, 1},
        {"[DW 31, 10, 1990]", form, nullptr, 3},
        {"[DW 1, 1, 1990]", form, nullptr, 1},
        {"[DW 1, 1, 1900]", form, nullptr, 0},  // the rule's own count: 1900 is a leap year
        {"[ANTIDA [DA 15, 1, 2006]]", form, nullptr, 200601.15},
        {"[ANTIDA [DA 29, 2, 1900]]", form, nullptr, 190002.29},
        {"[ANTIDA 36001]", form, "! Номеp дня выходит за гpаницы -36000..36000", 0},
        {"[DA 1, 1, 1899]", form, "!Функция DA пpименима, начиная с 1900 г.", 0},
        {"[DW 1, 1, 1899]", form, "!Функция DW пpименима, начиная с 1900 г.", 0},
        {"[DA 1, 13, 2000]", form, "! Номеp месяца вне диапазона 1..12", 0},
        {"[DA 32, 1, 2000]", form, "! Число месяца вне диапазона 1..31", 0},
        {"[DT 5, 3]", form, "5 маpта 2006 г.", 0},
        {"[DT 5, 13]", form, "! Номеp месяца больше 12", 0},
        {"[DT 5, 0]", form, "! Номеp месяца меньше 1", 0},
        {"[TA 1, 2]", form, nullptr, 1},
        {"[TA 1, 3]", form, nullptr, 0},
        {"[TA 2, 1]", form, "!Пеpвый месяц больше втоpого", 0},
        {"[TA 0, 1]", form, "! Номеp месяца вне диапазона 1..12", 0},
        {"[HC 'abc', 0]", form, nullptr, 3},
        {"[HC 'abc', 2]", form, nullptr, 98},
        {"[HC 'abc', 4]", form, "!Указанная позиция вне пpеделов стpоки", 0},
        {"[CH 65]", form, "A", 0},
        {"[CH 256]", form, "! Код символа вне диапазона 0..255", 0},
        {"[CP 'abcdef', 2, 3]", form, "bcd", 0},
        {"[CP 'abc', 5, 3]", form, " ", 0},  // empty texts come out as one blank
        {"[PS 'cd', 'abcdef']", form, nullptr, 3},
        {"[LENGTH 'abc']", form, nullptr, 3},
        {"[LENGTH 5]", form, "! Это выpажение должно выдавать стpоку, а не число", 0},
        {"[STRIP '  a b  ']", form, "a b", 0},
        {"[STRIP 5]", form, " ", 0},
        {"[TYPE 'a']+[TYPE 1]", form, nullptr, 1},
        {"[VL ' 12.5 ']", form, nullptr, 12.5},
        {"[VL 'x1']", form, "x1", 0},
        {"[INTSN 2.5]", form, "3", 0},
        {"[RO -2.5]", form, nullptr, -3},
        {"[TR -2.7]", form, nullptr, -2},
        {"[CE 3.25]", form, nullptr, 25},
        {"[SQRT 9]", form, nullptr, 3},
        {"[SQRT -1]", form, "!Коpень из отpицательного числа", 0},
        {"[ABS 'a']", form, "! Нечисловое значение в аpифметической опеpации", 0},
        {"[WN 21, руб.]", form, "Двадцать один руб.", 0},
        {"[WN 0]", form, " ", 0},
        {"[DGR [RAD 90]]", form, nullptr, 90.0000000000001},
        {"[CT 'x']", form, " ", 0},
        {"[VER]", form, nullptr, 4},
        {"[HA]", form, "127_0_0_1", 0},
        {"[DIR 0]", form, ".\\", 0},
        {"[F1]", form, "0", 0},
        {"[PW 'a', 'b']+[UF 'x']", form, nullptr, 1},
        {"[CRC 'a']", form, "crc is not implemented", 0},
        {"[SF 0, 98]", form, "000000", 0},
        {"[SF 0, 5]", form, nullptr, 0},
        {"[DET A, 0]", form, nullptr, 1},
        {"[FE 'nothing.here']", form, nullptr, -1},
        {"[SN 1234.25, 8, 2]", form, "   1,234", 0},  // the decimals follow the kopecks setting
        {"[SN 1234.25, 3, 2]", form, "***", 0},
        {"[DOS [WIN 'Счет Яя']]", form, "Счет Яя", 0},
        {"[LENGTH [TM]]", form, nullptr, 5},
        {"[LENGTH [SF 0, 99]]", form, nullptr, 26},
        {"[UNICFILE]=[UNICFILE]", form, nullptr, 0},
        {"[DLLCALL 1, 2, 3]", form, "!Unknown function DLLCALL", 0},
        {"[SETX 51, 1, 2]", form, "!Unknown function SE", 0},
    };
    for (const Case& c : cases)
        check(c, run(c.expression, c.mode));
}

TEST_F(BuiltinTest, NumberTextFollowsTheKopecksSetting) {
    numberFormat.showKopecks = true;
    // The eight places are filled exactly by "1,234.25". With the setting off, the same call in
    // the table above gives "1,234" behind three blanks.
    check({"", form, "1,234.25", 0}, run("[SN 1234.25, 8, 2]", form));
}

// Every function a form can name has its case; only DLLCALL and the unlisted numbers stop.
TEST(BuiltinTable, EveryNamedFunctionIsServed) {
    // Checks both directions: a named function left out of the table fails, and so does an entry
    // under a number without a name. It needs no fixture, since the table is built during static
    // initialization.
    for (int n = 1; n < 256; ++n) {
        const bool named = functionCode(n).len > 0;
        EXPECT_EQ(isBuiltinFunction(n), named && n != fnDllCall) << n << " " << toUtf8(functionCode(n));
    }
    EXPECT_FALSE(isBuiltinFunction(fnUnknown));
}

TEST_F(BuiltinTest, DayNumbersRoundTrip) {
    // The limits are those ANTIDA accepts. Day -36000 is 8 April 1892, so the loop also goes
    // through the branch of dateOfDayNumber that steps backwards from 1900.
    for (int n = -36000; n <= 36000; n += 7) {
        const DayDate d = dateOfDayNumber(n);
        ASSERT_EQ(dayNumber(d.day, d.month, d.year), n) << n;
    }
}

TEST_F(BuiltinTest, ExtraParametersNamedValuesAndTheOperation) {
    loadNamedValues();
    check({"", form, "! Функции SET и PLUS пpименимы в отчетных фоpмах только в сочетании со счетом %", 0},
          run("[SET 51, 'k', 5]", form));
    // SET and PLUS themselves give 0, so the sum shows only what GET reads: 5 + 3 = 8. The terms
    // must run from left to right for this to hold.
    check({"", form, nullptr, 8}, run("[SET %, 'k', 5]+[PLUS %, 'k', 3]+[GET %, 'k']", form));
    // A run of its own: the value has to outlast the run that stored it.
    check({"", form, nullptr, 8}, run("[GET %,'k']", form));
    check({"", coef, "! Функции SET и PLUS в файлах-коэффицентах не должны сочетаться со счетом %", 0},
          run("[SET %, 'k', 5]", coef));
    // The coefficient run is set to 10 February. SET and PLUS then store 5 + 2 = 7, which GET
    // finds for month 2 and day 10, while month 1 still gives 0.
    setVariable("MC", 2);
    setVariable("DC", 10);
    check({"", coef, nullptr, 0}, run("[SET 51, 7, 5]+[PLUS 51, 7, 2]", coef));
    check({"", coef, nullptr, 7}, run("[GET 51, 7]", coef));
    check({"", coef, nullptr, 0}, run("[GET 51, 7, 1]", coef));
    check({"", coef, nullptr, 7}, run("[GET 51, 7, 2, 10]", coef));
    check({"", coef, "! Несовместимые типы слагаемых в функции PLUS", 0}, run("[PLUS 51, 7, 'a']", coef));
    // With evaluateOnly set, SET gives 0 and stores nothing: GET still finds 7, not 1.
    operationContext.evaluateOnly = true;
    check({"", coef, nullptr, 7}, run("[SET 51, 7, 1]+[GET 51, 7]", coef));
    operationContext.evaluateOnly = false;

    check({"", form, nullptr, 0}, run("[SED 'x', 'abc']+[SED 12, 5]", form));
    check({"", form, "abc", 0}, run("[GED 'x']", form));
    check({"", form, nullptr, 5}, run("[GED 12]", form));
    check({"", form, nullptr, 0}, run("[GED 'none']", form));

    // No operation is set yet, so CO and STAMP answer with their placeholder texts.
    check({"", form, "*** [CO] ***", 0}, run("[CO]", form));
    check({"", form, nullptr, 1}, run("[RE]", form));
    check({"", coef, nullptr, 0}, run("[RE]", coef));
    check({"", form, "* * * STAMP * * *", 0}, run("[STAMP 1]", form));
    // Free text, the mark, the user, the mark at 37, the time, the mark at 48, the month letter
    // and the code: 56 characters.
    Operation op;
    // Counted from 1, the free text fills 1 to 31, the first mark is at 32, the user at 33 to 36,
    // the time at 38 to 47 and the code at 49 to 56. A user name of another length would shift the
    // later marks.
    Str comment = fromUtf8("Оплата");
    while (comment.len < 31)
        comment.push(' ');
    comment.push(0xFA);
    comment.append(fromUtf8("ИВАН"));
    comment.push(0xFA);
    comment.append(StrView::of("2403123000"));
    comment.push(0xFA);
    comment.append(StrView::of("CABC-012"));
    ASSERT_EQ(comment.len, 56);
    op.comment = comment;
    // The context keeps the address of op, so the change to op.comment further down is seen by the
    // next run without setting it again. TearDown resets the context.
    operationContext.operation = &op;
    check({"", form, "ИВАН", 0}, run("[STAMP 1]", form));
    check({"", form, "2403123000", 0}, run("[STAMP 2]", form));
    check({"", form, "CABC-012", 0}, run("[STAMP 3]", form));
    // There are three parts, so a fourth gives the same placeholder as having no operation.
    check({"", form, "* * * STAMP * * *", 0}, run("[STAMP 4]", form));
    check({"", form, nullptr, 56}, run("[LENGTH [CO]]", form));
    op.comment.set(56, 'X');  // ABC-01X is no code: the letter alone
    check({"", form, "C", 0}, run("[STAMP 3]", form));
}

TEST_F(BuiltinTest, DialogsTakeBatchAnswersInOrder) {
    // Static, because the hook is set from a lambda without captures, which can still reach
    // variables of static duration.
    static std::vector<std::string> answers, prompts;
    answers = {"23", "24", "да", "12.5", "Петров", "0102"};
    prompts.clear();
    statementHooks.answerQuestion = [](StrView prompt, Str* answer) {
        // The prompt is recorded before the check for remaining answers, so a question that gets
        // none still appears in the list compared at the end.
        prompts.push_back(toUtf8(prompt));
        if (answers.empty()) return false;
        *answer = fromUtf8(answers.front());
        answers.erase(answers.begin());
        return true;
    };
    std::string menu = "[IM 'Выбор'";
    // The text gives no item count, yet menuFunction reads one from the top of the stack, above
    // the 30 items and the title.
    for (int i = 1; i <= 30; ++i)
        menu += ", 'п" + std::to_string(i) + "'";
    menu += "]";
    // 23 is the last item offered, so it is the highest answer accepted. The next call takes 24
    // from the list and stops with the menu's title as its error.
    check({"", form, nullptr, 23}, run(menu, form));
    check({"", form, "!Выбор", 0}, run(menu, form));  // the 24th of 30 is not offered
    // The first letter of the answer decides: its CP866 byte is 0xA4, which counts as yes.
    check({"", form, nullptr, 1}, run("[IY 'Дальше?']", form));
    check({"", form, nullptr, 12.5}, run("[IR 'Сумма', 1, 2]", form));
    // The answer is cut to the maximum length of 3.
    check({"", form, "Пет", 0}, run("[IS 'Имя', 'x', 3]", form));
    // The answer must equal a subaccount's designation. The prompt is built from the account
    // itself, as the list of prompts below shows.
    check({"", form, "0102", 0}, run("[IA 01]", form));
    check({"", form, "!Сумма", 0}, run("[IR 'Сумма', 1, 2]", form));  // no answers left
    EXPECT_EQ(prompts, (std::vector<std::string>{"Выбор", "Выбор", "Дальше?", "Сумма", "Имя", "01 Основные средства",
                                                 "Сумма"}));
}

// RU starts the program without a shell: blanks separate the arguments, double quotes group
// them, and nothing else is special.
TEST_F(BuiltinTest, RunStartsTheProgramWithItsArgumentsAndNoShell) {
    setText("P", KVL_RU_HELPER);
    // The blank inside $(touch X) separates two arguments, single quotes stay part of the text,
    // quotes in the middle of a word join it to x"y z"w without the marks, and "" is an argument
    // of its own, though empty.
    setText("Q", R"(a "b c"  'q' $(touch X) ; | > * x"y z"w "")");
    check({"", form, R"([a][b c]['q'][$(touch][X)][;][|][>][*][xy zw][])", 0}, run("[RU P, Q, 1]", form));
    // A shell would have run the touch and left a file X; its absence shows that the text was
    // passed on as plain arguments.
    EXPECT_FALSE(std::filesystem::exists("X"));
    EXPECT_FALSE(std::filesystem::exists(">"));
    // A stale RU.TXT is removed before the start.
    setText("Q", "--none");
    // The run above left an answer in RU.TXT. If it were not removed first, that old line would
    // come back here instead of NO RU.TXT.
    check({"", form, "NO RU.TXT", 0}, run("[RU P, Q, 0]", form));
    // A bare name is looked for in the working directory first, ignoring case.
    std::filesystem::copy_file(KVL_RU_HELPER, "HELPER");
    setText("Q", "one");
    check({"", form, "[one]", 0}, run("[RU 'helper', Q, 1]", form));
    // A failed start stops the run, and the message repeats the name as the form wrote it, with or
    // without a directory.
    check({"", form, "!Не могу запустить пpогpамму nothing-here", 0}, run("[RU 'nothing-here', Q, 1]", form));
    check({"", form, "!Не могу запустить пpогpамму ./nothing-here", 0}, run("[RU './nothing-here', Q, 1]", form));
}

// The computed column of the subaccount list: its balance functions read the reference month,
// and nothing in it may act or ask, however the call is reached.
TEST_F(BuiltinTest, TheComputedColumnReadsItsMonthAndRefusesWhatActsOrAsks) {
    resetSubaccountList();
    ComputedColumn column;
    column.present = true;
    column.expression = fromUtf8("[EA #]");
    // A value that none of the reference months below has, so that the check after the loop can
    // tell whether computedValue put it back.
    setVariable("MC", 9);
    // The expression names no month, so EA takes the reference month: 0 gives the opening balance,
    // 1 adds January's 100 and 2 takes off February's 30.
    for (const auto& [month, expected] : {std::pair{0, 75.25}, {1, 175.25}, {2, 145.25}}) {
        subaccountList.referenceMonth = month;
        // Starts at a value no month yields, so a call that reports success without writing a
        // result fails.
        double value = -1;
        Str error;
        EXPECT_TRUE(computedValue(column, at("51"), &value, &error)) << toUtf8(error);
        EXPECT_DOUBLE_EQ(value, expected) << "month " << month;
    }
    EXPECT_DOUBLE_EQ(formVariables.reportVariables.slots[variableSlot('M', 'C')].value, 9) << "MC restored";
    // The questions are not caught in the text; the built-ins refuse them in the run.
    column.expression = fromUtf8("1+[IY 'Дальше?']");
    double value = 0;
    Str error;
    EXPECT_FALSE(computedValue(column, at("51"), &value, &error));
    EXPECT_EQ(toUtf8(error), " Функция IY не pазpешена в колонке");
    // The flag has to come down after a failed run too, or ordinary forms would have these
    // functions refused from then on.
    EXPECT_FALSE(subaccountList.evaluating);

    subaccountList.evaluating = true;  // as inside the column's run
    // callBuiltinFunction refuses before the function reads its arguments, so no program is
    // started, no question is asked and nothing is stored, even though the calls look complete.
    for (const char* call : {"[RU 'x', 'y', 1]", "[IA 01]", "[IY 'Да?']", "[IM 'a', 'b']", "[IR 'Сумма', 1, 2]",
                             "[IS 'Имя', 'x', 3]", "[SET 51, 'K', 1]", "[PLUS 51, 'K', 1]"}) {
        const RunResult r = run(call, coef);
        EXPECT_FALSE(r.ok) << call;
        // The name runs from after the bracket to the first blank: for "[RU 'x'" the blank is at
        // 3, which leaves the 2 characters "RU".
        const std::string name = std::string(call).substr(1, std::string(call).find(' ') - 1);
        EXPECT_EQ(toUtf8(formError.errorText), " Функция " + name + " не pазpешена в колонке") << call;
    }
    // Functions that only read still work while the flag is up. MC is still 9 here, so month 2 is
    // not in the future.
    check({"[EA 51, 2]", coef, nullptr, 145.25}, run("[EA 51, 2]", coef));
    // The flag is global; left up, it would make the same calls fail in whatever runs next.
    subaccountList.evaluating = false;
}

}  // namespace
}  // namespace kvl::test

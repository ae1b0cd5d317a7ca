// Numbers, texts, dates and mathematics, the matrix determinant, the extra parameters, the facts
// and the named values.
#include <cmath>

#include "balance/extra_parameters.h"
#include "drawing/matrix_ops.h"
#include "facts/fact_store.h"
#include "forms/form_arrays.h"
#include "forms/opcodes.h"
#include "forms/operation_context.h"
#include "runtime/code_page.h"
#include "runtime/number_text.h"
#include "session/period.h"
#include "shell/builtin_call.h"
#include "shell/builtin_dates.h"
#include "shell/named_values.h"
#include "ui/amount_words.h"

namespace kvl {

namespace {

// --- Numbers and texts ------------------------------------------------------------------------

template <double (*op)(double)>
bool numeric(FunctionCall& f) {
    double x;
    // Depth 0 is the top of the stack, so it holds the argument written last; the count given to
    // has and result is how many values the call uses.
    if (!f.has(1) || !f.number(0, &x)) return false;
    return f.result(1, op(x));
}

// The fraction keeps the sign of x and is not rounded: -1.5 gives -50, and 12.34 gives 34 only to
// within binary precision.
double cents(double x) {
    return (x - std::trunc(x)) * 100;
}
double rounded(double x) {
    return std::round(x);  // halves away from zero
}
// Cuts toward zero, so -2.7 gives -2, where rounded gives -3.
double truncated(double x) {
    return std::trunc(x);
}
double radians(double x) {
    return x * 0.0174532925199433;
}
double degrees(double x) {
    return x * 57.2957795130823;
}
double absolute(double x) {
    return std::fabs(x);
}
// The angle is in radians, so a value in degrees has to go through radians first; the same holds
// for cosine.
double sine(double x) {
    return std::sin(x);
}
double cosine(double x) {
    return std::cos(x);
}
// The result is in radians, between -pi/2 and pi/2; degrees converts it.
double arctangent(double x) {
    return std::atan(x);
}

// Kept apart from numeric because it can refuse its argument: std::sqrt of a negative number would
// put a NaN into later arithmetic. Zero is accepted.
bool squareRoot(FunctionCall& f) {
    double x;
    if (!f.has(1) || !f.number(0, &x)) return false;
    if (x < 0) return f.fail(cp866("Коpень из отpицательного числа"));
    return f.result(1, std::sqrt(x));
}

bool intText(FunctionCall& f) {
    double x;
    if (!f.has(1) || !f.number(0, &x)) return false;
    return f.resultText(1, intToText(roundHalfAway(x), 0));
}

// The compiler's own: a number on top becomes the text of its rounded value; a text stays.
bool internalName(FunctionCall& f) {
    if (!f.has(1)) return false;
    if (f.at(0).isText()) return true;
    return f.resultText(1, intToText(roundHalfAway(f.at(0).number), 0));
}

// SN x, w, d: the decimals only when kopecks are shown.
bool numberText(FunctionCall& f) {
    double x;
    int w, d;
    // The arguments are read by depth from the top, so x, written first, is at 2 and d, written
    // last, is at 0.
    if (!f.has(3) || !f.number(2, &x) || !f.whole(1, &w) || !f.whole(0, &d)) return false;
    return f.resultText(3, formatAmount(x, w, d));
}

// Blanks are trimmed only for the parse. When the text is no number, the function still succeeds
// and leaves its argument on the stack untouched, blanks included, so a caller can get either a
// number or a text.
bool value(FunctionCall& f) {
    StrView s;
    if (!f.has(1) || !f.text(0, &s)) return false;
    const RealParse r = textToReal(trimBlanks(s));
    if (r.error) return true;  // the text itself
    return f.result(1, r.value);
}

bool character(FunctionCall& f) {
    int n;
    if (!f.has(1) || !f.whole(0, &n)) return false;
    // Without this check the cast to one byte would wrap, and 256 would quietly become character
    // 0.
    if (n < 0 || n > 255) return f.fail(cp866(" Код символа вне диапазона 0..255"));
    const uint8_t ch = uint8_t(n);
    return f.resultText(1, StrView(&ch, 1));
}

// Positions count from 1, and 0 asks for the length instead: for "AB", position 0 gives 2 and
// position 1 gives the code of A. An empty text accepts only position 0, which gives 0.
bool characterCode(FunctionCall& f) {
    StrView s;
    int p;
    if (!f.has(2) || !f.text(1, &s) || !f.whole(0, &p)) return false;
    if (p < 0 || p > s.len) return f.fail(cp866("Указанная позиция вне пpеделов стpоки"));
    return f.result(2, p == 0 ? s.len : s.at(p));
}

bool copyPart(FunctionCall& f) {
    StrView s;
    int p, n;
    if (!f.has(3) || !f.text(2, &s) || !f.whole(1, &p) || !f.whole(0, &n)) return false;
    // No range is checked here; a start or count outside the text is left to copySub.
    return f.resultText(3, copySub(s, p, n));
}

bool position(FunctionCall& f) {
    StrView a, b;
    if (!f.has(2) || !f.text(1, &a) || !f.text(0, &b)) return false;
    return f.result(2, pos(a, b));
}

bool length(FunctionCall& f) {
    StrView s;
    if (!f.has(1) || !f.text(0, &s)) return false;
    return f.result(1, s.len);
}

// A number is not an error here, it gives an empty text. That is why the value is looked at with
// isText first and its text is then taken from formTexts.
bool strip(FunctionCall& f) {
    if (!f.has(1)) return false;
    if (!f.at(0).isText()) return f.resultText(1, StrView());
    return f.resultText(1, trimBlanks(formTexts.view(f.at(0).text)));
}

bool typeOf(FunctionCall& f) {
    if (!f.has(1)) return false;
    return f.result(1, f.at(0).isText() ? 1 : 0);
}

// WN x, word: the amount in words, capitalised, with the word written directly after it.
bool inWords(FunctionCall& f) {
    double x;
    if (!f.has(2) || !f.number(1, &x)) return false;
    // The word is read the way an account code is, into at most ten characters. Whether such an
    // account exists does not matter, so the record found is dropped.
    ShortString<10> word;
    const Account* ignored;
    if (!accountCode(f, 0, &word, &ignored)) return false;
    Str out = amountWords(x, true);
    out.append(word);
    return f.resultText(2, out);
}

// One body serves both directions; the flag is fixed at registration, where fnWin takes true and
// fnDos false.
template <bool toWindows>
bool recode(FunctionCall& f) {
    StrView s;
    if (!f.has(1) || !f.text(0, &s)) return false;
    return f.resultText(1, toWindows ? toWindowsText(s) : toDosText(s));
}

// Uses up one argument of either kind without reading it and answers with an empty text.
bool blankOfOne(FunctionCall& f) {
    return f.has(1) && f.resultText(1, StrView());
}

bool determinantOf(FunctionCall& f) {
    StrView name;
    double n;
    if (!f.has(2) || !f.text(1, &name) || !f.number(0, &n)) return false;
    // Arrays have one-character names, so an empty or longer name ends in the same failure as an
    // unknown array.
    FormArray* a = name.len == 1 ? formArrayNamed(name.at(1)) : nullptr;
    if (a == nullptr) return f.fail(compilerFaultText);
    const DeterminantValue d = determinant(*a, n);
    if (d.fault != RunFault::none) return f.fail(runFaultText(d.fault));
    // A determinant that comes out as a text is answered with the literal word "string", not with
    // that text.
    return d.isText ? f.resultText(2, StrView::of("string")) : f.result(2, d.number);
}

// --- Dates ------------------------------------------------------------------------------------

// DA and DW: none (a pushed 0) or d, m, y (a pushed 3).
template <bool weekday>
bool dayNumberFunction(FunctionCall& f) {
    double count;
    if (!f.has(1) || !f.number(0, &count)) return false;
    // The count on top is itself a stack value, so three date parts make 4 and none makes 1. Any
    // positive count is taken as three parts, and has then confirms that they are there.
    const int argc = count > 0 ? 4 : 1;
    if (!f.has(argc)) return false;
    // These variables supply the date when no parts were passed; otherwise all three are
    // overwritten below. The range checks apply to passed parts only.
    int d = variableWhole(f, 'D', 'C'), m = variableWhole(f, 'M', 'C'), y = variableWhole(f, 'Y', 'C');
    if (argc == 4) {
        if (!f.whole(3, &d) || !f.whole(2, &m) || !f.whole(1, &y)) return false;
        if (y < 1900)
            return f.fail(weekday ? cp866("Функция DW пpименима, начиная с 1900 г.")
                                  : cp866("Функция DA пpименима, начиная с 1900 г."));
        if (m < 1 || m > 12) return f.fail(monthRangeText);
        if (d < 1 || d > 31) return f.fail(cp866(" Число месяца вне диапазона 1..31"));
    }
    const int n = dayNumber(d, m, y);
    return f.result(argc, weekday ? weekdayOf(n) : n);
}

// Packs the date into one number, with year and month before the point and the day after it: 15
// March 2024 becomes 2024 * 100 + 3 + 0.15 = 202403.15.
bool antiDa(FunctionCall& f) {
    int n;
    if (!f.has(1) || !f.whole(0, &n)) return false;
    if (n < -36000 || n > 36000) return f.fail(cp866(" Номеp дня выходит за гpаницы -36000..36000"));
    const DayDate date = dateOfDayNumber(n);
    return f.result(1, date.year * 100.0 + date.month + date.day / 100.0);
}

// The genitive is needed because the day stands before the month in dateText. The order is January
// to December, indexed by month - 1.
constexpr Cp866Text<12> genitiveMonths[12] = {
    cp866("янваpя"), cp866("февpаля"), cp866("маpта"),    cp866("апpеля"),  cp866("мая"),    cp866("июня"),
    cp866("июля"),   cp866("августа"), cp866("сентябpя"), cp866("октябpя"), cp866("ноябpя"), cp866("декабpя")};

// Only the day and the month are arguments; the year is the working year of the period. Day 5 and
// month 3 in working year 2024 give "5 маpта 2024 г.". The month check must come before the table
// lookup, while the day is only rounded.
bool dateText(FunctionCall& f) {
    double d;
    int m;
    if (!f.has(2) || !f.number(1, &d) || !f.whole(0, &m)) return false;
    if (m > 12) return f.fail(cp866(" Номеp месяца больше 12"));
    if (m < 1) return f.fail(cp866(" Номеp месяца меньше 1"));
    Str out = intToText(roundHalfAway(d), 0);
    out.push(' ');
    out.append(genitiveMonths[m - 1]);
    out.push(' ');
    out.append(intToText(period.workingYear, 0));
    out.append(cp866(" г."));
    return f.resultText(2, out);
}

// --- Extra parameters -------------------------------------------------------------------------

constexpr auto setInFormText = cp866(" Функции SET и PLUS пpименимы в отчетных фоpмах только в сочетании со счетом %");
constexpr auto setInRulesText = cp866(" Функции SET и PLUS в файлах-коэффицентах не должны сочетаться со счетом %");

// The key of (acct, name) at depths for the account and the name; "%" needs no record.
bool extraKeyOf(FunctionCall& f, int accountDepth, int nameDepth, Str* key, bool* temporary) {
    // The depths are parameters because GET has a varying number of arguments: SET finds the
    // account at 2 and the name at 1, GET with four arguments at 3 and 2. The key is written only
    // once the account and the name have both been accepted.
    ShortString<10> code;
    const Account* a;
    if (!accountCode(f, accountDepth, &code, &a)) return false;
    *temporary = equals(code, temporaryAccount);
    if (!*temporary && a == nullptr) return f.fail3(cp866(" Счет "), code, cp866(" отсутствует"));
    StrView name;
    if (!f.text(nameDepth, &name)) return false;
    *key = extraKey(name, code);
    return true;
}

// SET and PLUS: acct, name, value.
template <bool add>
bool storeExtra(FunctionCall& f) {
    if (!f.has(3)) return false;
    Str key;
    bool temporary;
    if (!extraKeyOf(f, 2, 1, &key, &temporary)) return false;
    const bool coefficient = coefficientRun();
    // The two kinds of run accept opposite accounts: a form may store only under the temporary
    // account, a coefficient run only under a real one.
    if (!coefficient && !temporary) return f.fail(setInFormText);
    if (coefficient && temporary) return f.fail(setInRulesText);
    // When only evaluating, all the checks above still apply and the answer is still 0, but
    // nothing is stored.
    if (!operationContext.evaluateOnly) {
        const StackValue& v = f.at(0);
        const StrView text = v.isText() ? formTexts.view(v.text) : StrView();
        // Only values stored by a coefficient run carry a date; those of the temporary account get
        // month 0 and day 0.
        const int month = coefficient ? variableWhole(f, 'M', 'C') : 0;
        const int day = coefficient ? variableWhole(f, 'D', 'C') : 0;
        if (add) {
            // Adding can be refused, and the refusal fails the call; setting has no such outcome.
            if (!plusExtra(key, text, v.number, month, day)) return f.fail(plusMixText);
        } else {
            setExtra(key, text, v.number, month, day);
        }
    }
    return f.result(3, 0);
}

// GET: acct, name [, m [, d]].
bool getExtraFunction(FunctionCall& f) {
    // The 1 stands for the account, and the trailing values are the name and the optional month
    // and day, which makes 2 to 4 arguments. The account is therefore at depth argc - 1 and the
    // name at argc - 2 in each form.
    const int argc = 1 + trailingValues(f, 3);
    if (argc < 2 || !f.has(argc)) return f.fail(compilerFaultText);
    Str key;
    bool temporary;
    if (!extraKeyOf(f, argc - 1, argc - 2, &key, &temporary)) return false;
    // The date is settled in layers: the end of the period, then the run's variables in a
    // coefficient run, then whatever the call passes explicitly.
    int month = period.periodEndMonth, day = period.periodEndDay;
    if (coefficientRun()) {
        month = variableWhole(f, 'M', 'C');
        day = variableWhole(f, 'D', 'C');
    }
    if (argc >= 3) {
        const int mDepth = argc - 3;
        // Texts are caught before whole reads them, so that the message names GET.
        if (f.at(mDepth).isText() || (argc == 4 && f.at(0).isText()))
            return f.fail(cp866(" Непpавильные паpаметpы функции GET"));
        if (!f.whole(mDepth, &month)) return false;
        // A month without a day reaches to its end; 31 serves for months of any length.
        day = 31;
        if (argc == 4 && !f.whole(0, &day)) return false;
    }
    const ExtraValue v = getExtra(key, month, day);
    return v.isText() ? f.resultText(argc, v.text) : f.result(argc, v.number);
}

// --- Facts ------------------------------------------------------------------------------------

template <int which>
bool factState(FunctionCall& f) {
    // The template index chooses the value and must agree with the registrations in
    // addValueFunctions: 0 to 2 describe the search, 3 to 5 the date of the current fact.
    const FactDate date = currentFactDate();
    double x = 0;
    switch (which) {
        case 0: x = facts.success ? 1 : 0; break;
        case 1: x = double(selectedCount()); break;
        case 2: x = double(facts.found); break;
        case 3: x = date.year; break;
        case 4: x = date.month; break;
        default: x = date.day; break;
    }
    return f.result(0, x);
}

bool factFieldFunction(FunctionCall& f) {
    int k;
    if (!f.has(1) || !f.whole(0, &k)) return false;
    const FactValue v = factField(k);
    return v.isText() ? f.resultText(1, v.text) : f.result(1, v.number);
}

// --- Named values -----------------------------------------------------------------------------

bool setNamed(FunctionCall& f) {
    StrView name;
    if (!f.has(2) || !f.text(1, &name)) return false;
    const StackValue& v = f.at(0);
    // The file is ensured before the value is set, so this line has to stay ahead of
    // setNamedValue.
    ensureNamedValueFile();
    // The number slot also tells the kind: a text is stored with stringMarker there, a number with
    // an empty text. getNamed relies on this to choose its answer.
    setNamedValue(name, v.isText() ? formTexts.view(v.text) : StrView(), v.isText() ? stringMarker : v.number);
    return f.result(2, 0);
}

bool getNamed(FunctionCall& f) {
    StrView name;
    if (!f.has(1) || !f.text(0, &name)) return false;
    const NamedValue v = getNamedValue(name);
    return isStringMarker(v.number) ? f.resultText(1, v.text) : f.result(1, v.number);
}

}  // namespace

// Ties each opcode to its handler. Plain functions of one number share numeric, which checks and
// reads the argument for them; a function that can refuse a value or handles texts needs a handler
// of its own.
void addValueFunctions(FunctionTable& t) {
    t.add(fnCE, numeric<cents>);
    t.add(fnRO, numeric<rounded>);
    t.add(fnTR, numeric<truncated>);
    t.add(fnAbs, numeric<absolute>);
    t.add(fnFsin, numeric<sine>);
    t.add(fnFcos, numeric<cosine>);
    t.add(fnArctan, numeric<arctangent>);
    t.add(fnRad, numeric<radians>);
    t.add(fnDgr, numeric<degrees>);
    t.add(fnSqrt, squareRoot);
    t.add(fnIntsn, intText);
    t.add(fnInternal, internalName);
    t.add(fnSN, numberText);
    t.add(fnVL, value);
    t.add(fnCH, character);
    t.add(fnHC, characterCode);
    t.add(fnCP, copyPart);
    t.add(fnPS, position);
    t.add(fnLength, length);
    t.add(fnStrip, strip);
    t.add(fnType, typeOf);
    t.add(fnWN, inWords);
    t.add(fnWin, recode<true>);
    t.add(fnDos, recode<false>);
    t.add(fnCT, blankOfOne);
    t.add(fnDet, determinantOf);
    t.add(fnDA, dayNumberFunction<false>);
    t.add(fnDW, dayNumberFunction<true>);
    t.add(fnAntiDa, antiDa);
    t.add(fnDT, dateText);
    t.add(fnSet, storeExtra<false>);
    t.add(fnPlus, storeExtra<true>);
    t.add(fnGet, getExtraFunction);
    t.add(fnSuccess, factState<0>);
    t.add(fnSelected, factState<1>);
    t.add(fnFound, factState<2>);
    t.add(fnFactY, factState<3>);
    t.add(fnFactM, factState<4>);
    t.add(fnFactD, factState<5>);
    t.add(fnFactF, factFieldFunction);
    t.add(fnSed, setNamed);
    t.add(fnGed, getNamed);
}

}  // namespace kvl

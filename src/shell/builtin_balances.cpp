// Balances, turnovers and cross turnovers of accounts for month ranges and the period, with the
// month bounds and the refusals of the future in coefficient runs.
#include "balance/balance_reads.h"
#include "forms/opcodes.h"
#include "session/period.h"
#include "shell/builtin_call.h"

namespace kvl {

namespace {

constexpr auto futureBalanceText = cp866(" вызов типа [BA a, будущее]");
constexpr auto futureEndText = cp866(" вызов типа [ЕА а, будущее]");
constexpr auto futureTurnoverEndText = cp866(" вызов типа [OK a, ..., будущее]");
constexpr auto futureTurnoverStartText = cp866(" вызов типа [OK a, будущее, ...]");
constexpr auto futureCrossEndText = cp866(" вызов типа [OP a, ..., будущее]");
constexpr auto futureCrossStartText = cp866(" вызов типа [OP a, будущее, ...]");

// A month argument within low..the period's last month.
bool monthArgument(FunctionCall& f, int depth, int low, int* m) {
    if (!f.whole(depth, m)) return false;
    if (*m < low) return f.fail(monthBelowZeroText);
    if (*m > period.periodEndMonth) return f.fail(monthAbovePeriodText);
    return true;
}

enum class Side { credit, debit, both };

double balanceOf(const Account& a, Side side, int month, bool correction) {
    switch (side) {
        case Side::credit: return creditBalanceAt(a, month, correction);
        case Side::debit: return debitBalanceAt(a, month, correction);
        case Side::both: break;
    }
    return balanceAt(a, month, correction);
}

double turnoverOf(const Account& a, Side side, int first, int last, bool correction) {
    return side == Side::credit ? creditTurnover(a, first, last, correction)
                                : debitTurnover(a, first, last, correction);
}

// EK, ED, EA: acct [, m], at the end of month m (default E).
template <Side side>
bool endBalance(FunctionCall& f) {
    int argc;
    ShortString<10> code;
    const Account* a;
    if (!leadingAccount(f, 1, &argc, &code, &a)) return false;
    const bool withMonth = argc == 2;
    int m = defaultEndMonth(f);
    if (withMonth) {
        if (!monthArgument(f, 0, 0, &m)) return false;
        if (coefficientRun() && m >= defaultEndMonth(f)) return f.fail(futureEndText);
    }
    return f.result(argc, balanceOf(*a, side, m, false));
}

// BK, BD, BA: acct [, m], at the start of month m, or of the period's first day.
template <Side side>
bool startBalance(FunctionCall& f) {
    int argc;
    ShortString<10> code;
    const Account* a;
    if (!leadingAccount(f, 1, &argc, &code, &a)) return false;
    const bool withMonth = argc == 2;
    int before = period.periodStartMonth - 1;
    if (withMonth) {
        int m;
        if (!monthArgument(f, 0, 1, &m)) return false;
        before = m - 1;
    }
    if (coefficientRun() && before >= defaultEndMonth(f)) return f.fail(futureBalanceText);
    return f.result(argc, balanceOf(*a, side, before, !withMonth));
}

// The month range of OK, OD and OP: the two arguments at depths 1 and 0, or the period's first
// day to the end of E. Refuses the future in coefficient runs.
bool turnoverMonths(FunctionCall& f, bool withMonths, StrView futureEnd, StrView futureStart, int* first,
                    int* last) {
    const int e = defaultEndMonth(f);
    *first = period.periodStartMonth;
    *last = e;
    if (withMonths) {
        if (!monthArgument(f, 1, 1, first) || !monthArgument(f, 0, 1, last)) return false;
        if (coefficientRun() && *last >= e) return f.fail(futureEnd);
    }
    if (coefficientRun() && *first > e) return f.fail(futureStart);
    return true;
}

// OK, OD: acct [, m1, m2].
template <Side side>
bool turnover(FunctionCall& f) {
    int argc;
    ShortString<10> code;
    const Account* a;
    if (!leadingAccount(f, 2, &argc, &code, &a)) return false;
    const bool withMonths = argc == 3;
    int first, last;
    if (!turnoverMonths(f, withMonths, futureTurnoverEndText, futureTurnoverStartText, &first, &last))
        return false;
    return f.result(argc, turnoverOf(*a, side, first, last, true));
}

// AK, AD: months 1..E; MK, MD: month E.
template <Side side, bool wholeYear>
bool turnoverToEnd(FunctionCall& f) {
    if (!f.has(1)) return false;
    ShortString<10> code;
    const Account* a;
    if (!existingAccount(f, 0, &code, &a)) return false;
    const int e = defaultEndMonth(f);
    return f.result(1, turnoverOf(*a, side, wholeYear ? 1 : e, e, false));
}

// The two accounts of a cross turnover at depths d1 (debit) and d2 (credit).
bool crossPair(FunctionCall& f, int debitDepth, int creditDepth, ShortString<10>* debit, ShortString<10>* credit) {
    const Account* a;
    const Account* b;
    return existingAccount(f, debitDepth, debit, &a) && existingAccount(f, creditDepth, credit, &b);
}

// OP: acct1, acct2 [, m1, m2].
bool crossTurnoverFunction(FunctionCall& f) {
    const int argc = 2 + trailingValues(f, 2);
    const bool withMonths = argc == 4;
    if (!f.has(argc)) return false;
    ShortString<10> debit, credit;
    if (!crossPair(f, argc - 1, argc - 2, &debit, &credit)) return false;
    int first, last;
    if (!turnoverMonths(f, withMonths, futureCrossEndText, futureCrossStartText, &first, &last)) return false;
    return f.result(argc, crossTurnover(debit, credit, first, last, true));
}

// MP: month E; AP: months 1..E.
template <bool wholeYear>
bool crossToEnd(FunctionCall& f) {
    if (!f.has(2)) return false;
    ShortString<10> debit, credit;
    if (!crossPair(f, 1, 0, &debit, &credit)) return false;
    const int e = defaultEndMonth(f);
    return f.result(2, crossTurnover(debit, credit, wholeYear ? 1 : e, e, false));
}

}  // namespace

void addBalanceFunctions(FunctionTable& t) {
    t.add(fnEK, endBalance<Side::credit>);
    t.add(fnED, endBalance<Side::debit>);
    t.add(fnEA, endBalance<Side::both>);
    t.add(fnBK, startBalance<Side::credit>);
    t.add(fnBD, startBalance<Side::debit>);
    t.add(fnBA, startBalance<Side::both>);
    t.add(fnOK, turnover<Side::credit>);
    t.add(fnOD, turnover<Side::debit>);
    t.add(fnOP, crossTurnoverFunction);
    t.add(fnMP, crossToEnd<false>);
    t.add(fnAP, crossToEnd<true>);
    t.add(fnAK, turnoverToEnd<Side::credit, true>);
    t.add(fnAD, turnoverToEnd<Side::debit, true>);
    t.add(fnMK, turnoverToEnd<Side::credit, false>);
    t.add(fnMD, turnoverToEnd<Side::debit, false>);
}

}  // namespace kvl

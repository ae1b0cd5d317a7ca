// Account attributes, subaccounts and subaccount parameters.
#include "accounts/chart.h"
#include "balance/balance_reads.h"
#include "forms/opcodes.h"
#include "session/period.h"
#include "shell/builtin_call.h"

namespace kvl {

namespace {

constexpr auto notForSubaccountsText = cp866(" Функции AA и AS пpименимы к счетам, а не субсчетам");
constexpr auto parameterRangeText = cp866(" Номеp паpаметpа вне диапазона 1..10");
constexpr auto onlySubaccountsText = cp866(" Функции BP и EP пpиложимы только к субсчетам");
// This text and the next are given only while coefficientRun() holds.
constexpr auto futureStartParameterText = cp866(" вызов типа [BP a, ..., будущее]");
constexpr auto futureEndParameterText = cp866(" вызов типа [EP a, ..., будущее]");

// Counts by walking the children on each call; an account without any gives 0.
int subaccountCount(const Account& a) {
    int n = 0;
    for (const Account* child : childrenOf(a)) {
        (void)child;
        ++n;
    }
    return n;
}

// Picks at compile time which text accountName returns, so the four functions share one argument
// check and one account lookup.
enum class Name { both, code, name, parent };

template <Name which>
bool accountName(FunctionCall& f) {
    if (!f.has(1)) return false;
    ShortString<10> code;
    const Account* a;
    // An unknown code must end the call here, because the account is dereferenced below without a
    // null check.
    if (!existingAccount(f, 0, &code, &a)) return false;
    Str out;
    switch (which) {
        case Name::both:
            out = a->designation;
            out.push(' ');
            out.append(displayName(*a));
            break;
        case Name::code: out = a->designation; break;
        case Name::name: out = displayName(*a); break;
        // An account without a parent gives an empty text, not an error.
        case Name::parent:
            if (a->parent != nullptr) out = a->parent->designation;
            break;
    }
    return f.resultText(1, out);
}

// AA: the type; AS: the number of subaccounts. Accounts only.
template <bool count>
bool accountKindOrCount(FunctionCall& f) {
    if (!f.has(1)) return false;
    ShortString<10> code;
    const Account* a;
    if (!existingAccount(f, 0, &code, &a)) return false;
    // Stands before the split so that both functions refuse a subaccount with the same text.
    if (isSubaccount(*a)) return f.fail(notForSubaccountsText);
    if (count) return f.result(1, subaccountCount(*a));
    // Active gives 1, active-passive 0 and passive -1; any other type letter gives 2.
    const double type = a->typeLetter == typeActive ? 1 : a->typeLetter == typeActivePassive ? 0
                        : a->typeLetter == typePassive                                      ? -1
                                                                                            : 2;
    return f.result(1, type);
}

// Uses accountCode, not existingAccount, because an unknown code is a valid answer here: it leaves
// the pointer null and the result is 0.
bool accountExists(FunctionCall& f) {
    if (!f.has(1)) return false;
    ShortString<10> code;
    const Account* a;
    if (!accountCode(f, 0, &code, &a)) return false;
    return f.result(1, a != nullptr ? 1 : 0);
}

// SA: acct, n: the code of the n-th subaccount.
bool nthSubaccount(FunctionCall& f) {
    if (!f.has(2)) return false;
    int n;
    if (!f.whole(0, &n)) return false;
    // Without this check a zero or negative n would match no child and end in the "no such number"
    // message instead.
    if (n < 1) return f.fail(cp866("Номеp субсчета меньше 1"));
    ShortString<10> code;
    const Account* a;
    // Depth counts back from the last argument: n is at 0, the account before it at 1.
    if (!accountCode(f, 1, &code, &a)) return false;
    if (a == nullptr) return f.fail2(cp866(" Нет счета "), code);
    if (!hasChildren(*a)) return f.fail3(cp866(" Счет "), code, cp866(" не имеет субсчетов"));
    int i = 0;
    // The count is raised before it is compared, so the first child is number 1; when n exceeds
    // the number of children the loop runs out and the call fails below.
    for (const Account* child : childrenOf(*a))
        if (++i == n) return f.resultText(2, child->designation);
    return f.fail(cp866(" Нет субсчета с таким номеpом"));
}

// The optional k (default 1) at depth, checked against 1..9.
bool parameterNumber(FunctionCall& f, bool given, int depth, int* k) {
    *k = 1;
    // When k is not given, depth is not read, so a caller may pass a meaningless one.
    if (given && !f.whole(depth, k)) return false;
    return (*k >= 1 && *k <= parameterSlotCount) || f.fail(parameterRangeText);
}

// NP: acct [, k]: the parameter's name, an account's own for a subaccount.
bool parameterName(FunctionCall& f) {
    int argc;
    ShortString<10> code;
    const Account* a;
    if (!leadingAccount(f, 1, &argc, &code, &a)) return false;
    int k;
    if (!parameterNumber(f, argc == 2, 0, &k)) return false;
    // Parameter names are kept on the parent account, so a subaccount has to look there; k was
    // checked above, which keeps k - 1 a valid index.
    const Account* owner = isSubaccount(*a) ? a->parent : a;
    return f.resultText(argc, owner->parameters[k - 1].parameterName);
}

// BP (atStart) and EP: sub [, k [, m]].
template <bool atStart>
bool parameter(FunctionCall& f) {
    int argc;
    ShortString<10> code;
    const Account* a;
    if (!leadingAccount(f, 2, &argc, &code, &a)) return false;
    int k;
    // With three arguments k is at depth 1 and the month at 0; with two, k is at depth 0. With
    // one, the depth is -1 but stays unused.
    if (!parameterNumber(f, argc >= 2, argc - 2, &k)) return false;
    // Only a subaccount that has no children of its own passes.
    if (hasChildren(*a) || !isSubaccount(*a)) return f.fail(onlySubaccountsText);
    const bool withMonth = argc == 3;
    const int e = defaultEndMonth(f);
    int m = atStart ? period.periodStartMonth : e;
    if (withMonth) {
        if (!f.whole(0, &m)) return false;
        // EP accepts month 0, the state before January; BP starts at 1 because it reads the month
        // before, so BP for month 1 and EP for month 0 read the same month.
        if (m < (atStart ? 1 : 0)) return f.fail(monthBelowZeroText);
        if (m > period.periodEndMonth) return f.fail(monthAbovePeriodText);
    }
    if (atStart) {
        if (coefficientRun() && m - 1 > e) return f.fail(futureStartParameterText);
        // A start value is the value at the end of the previous month: month 4 reads month 3. The
        // last argument is true only when the month was left out and the period's start is meant.
        return f.result(argc, parameterValue(*a, m - 1, k, !withMonth));
    }
    // Only a month given by the caller is refused: with e = 5, an explicit 5 fails and 4 passes,
    // while leaving the month out still reads month 5.
    if (coefficientRun() && withMonth && m >= e) return f.fail(futureEndParameterText);
    return f.result(argc, parameterValue(*a, m, k, false));
}

}  // namespace

// The functions above are local to this unit, so forms reach them only through the table entries
// made here; paired opcodes share one template and differ in its argument.
void addAccountFunctions(FunctionTable& t) {
    t.add(fnNA, accountName<Name::both>);
    t.add(fnN1, accountName<Name::code>);
    t.add(fnN2, accountName<Name::name>);
    t.add(fnPA, accountName<Name::parent>);
    t.add(fnAA, accountKindOrCount<false>);
    t.add(fnAS, accountKindOrCount<true>);
    t.add(fnEX, accountExists);
    t.add(fnSA, nthSubaccount);
    t.add(fnNP, parameterName);
    t.add(fnBP, parameter<true>);
    t.add(fnEP, parameter<false>);
}

}  // namespace kvl

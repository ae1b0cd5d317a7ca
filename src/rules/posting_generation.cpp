// Generating the postings of an operation.
#include "rules/posting_generation.h"

#include <chrono>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "accounts/chart.h"
#include "forms/form_error.h"
#include "forms/interpreter.h"
#include "forms/operation_context.h"
#include "forms/statement_hooks.h"
#include "forms/text_store.h"
#include "forms/variables.h"
#include "rules/branch_kinds.h"
#include "rules/compiled_posting.h"
#include "rules/rules_compiler.h"
#include "rules/rules_state.h"
#include "runtime/number_text.h"
#include "session/options.h"
#include "session/run_error.h"

namespace kvl {

GenerationState generation;
GenerationHooks generationHooks;

// The processor's time-stamp counter where there is one, as cheap as a clock gets.
uint64_t profileClock() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

namespace {

// The generation in progress, for the postings coefficient files make.
const GenerationMode* activeMode = nullptr;
Operation* activeOperation = nullptr;

bool failWith(StrView text, Str* error) {
    *error = text;
    return false;
}

bool roundsToOne(double x) {
    return roundHalfAway(x) == 1;
}

RunOptions coefficientRun() {
    RunOptions o;
    o.mode = RunMode::coefficient;
    o.role = VariableRole::rules;
    o.keepVariables = true;
    o.keepArrays = true;
    return o;
}

// Runs the posting's program with the operation's amount as "$": an expression's value, or a
// coefficient file's "$" at its end. False with *error the run error.
bool runPostingProgram(const CompiledPosting& c, const Operation& op, double* value, Str* error) {
    assignVariable(formVariables.dollarVariable, op.amount, emptyText);
    generation.argument = c.argumentWord;
    generation.formName = c.formName;
    // The built-in functions read "$D", "$K" and "$P" of the posting from the operation context.
    operationContext.debit = generation.debit;
    operationContext.credit = generation.credit;
    operationContext.word = generation.argument;
    const RunResult r = runProgram(*c.postingProgram, coefficientRun());
    if (!r.ok) return failWith(formError.errorText, error);
    *value = c.coefficientFile != nullptr ? formVariables.dollarVariable.value : r.number;
    return true;
}

bool appendPosting(const Posting& p, Str* error) {
    if (int(generation.postings.size()) >= maxPostings)
        return failWith(textTooManyPostingsOfOperation, error);
    generation.postings.push_back(p);
    return true;
}

bool applyPosting(const AppliedPosting& a, const GenerationMode& mode, Str* error) {
    if (!mode.apply || !mode.evaluate || mode.sink == nullptr) return true;
    if (mode.sink->apply(a)) return true;
    return failWith(runError.runErrorText, error);
}

bool substitute(ShortString<10>& word, bool debit, Operation& op, const GenerationMode& mode, Str* error);

// A posting of a coefficient file (code 40) for the operation being generated: its codes take
// the same substitutions as a posting line's.
bool coefficientFilePosting(StrView debit, StrView credit, double amount, Str* error) {
    if (activeMode == nullptr || activeOperation == nullptr) return true;
    Posting p;
    p.debit = debit;
    p.credit = credit;
    p.amount = amount;
    p.text = generation.formName;
    const int slot = parameterSlotOf(p.credit);
    if (findAccount(p.debit) == nullptr && !substitute(p.debit, true, *activeOperation, *activeMode, error))
        return false;
    if (slot == 0 && findAccount(p.credit) == nullptr &&
        !substitute(p.credit, false, *activeOperation, *activeMode, error))
        return false;
    error->setLength(0);
    if (!appendPosting(p, error)) return false;
    AppliedPosting a;
    a.debit = p.debit;
    a.credit = p.credit;
    a.amount = amount;
    a.parameterSlot = slot;
    a.month = activeMode->month;
    a.operation = generation.operation;
    a.operationNumber = activeMode->operationNumber;
    return applyPosting(a, *activeMode, error);
}

// Coefficient files post through the generation while it runs; the hook is put back after.
class FilePostings {
  public:
    FilePostings(const GenerationMode& mode, Operation& op)
        : saved_(statementHooks.posting), savedMode_(activeMode), savedOperation_(activeOperation) {
        statementHooks.posting = coefficientFilePosting;
        activeMode = &mode;
        activeOperation = &op;
    }
    ~FilePostings() {
        statementHooks.posting = saved_;
        activeMode = savedMode_;
        activeOperation = savedOperation_;
    }
    FilePostings(const FilePostings&) = delete;
    FilePostings& operator=(const FilePostings&) = delete;

  private:
    decltype(StatementHooks::posting) saved_;
    const GenerationMode* savedMode_;
    Operation* savedOperation_;
};

// --- The walk ------------------------------------------------------------------------------

// The answer of a question element goes into its variable: the text, and the number it reads as
// (the undefined value for a string answer or a text that is no number).
void storeAnswer(const RuleNode& question, const QuestionName& q, const PathElement& e) {
    const uint32_t slot = variableSlot(q.letter, q.second);
    if (slot >= variableSlotCount) return;
    const ShortString<questionAnswerLength> answer = questionAnswer(e);
    double number = stringMarker;
    if (!question.stringAnswer) {
        const Str trimmed = trimBlanks(answer);
        const RealParse r = textToReal(trimmed);
        if (trimmed.len > 0 && r.error == 0) number = r.value;
    }
    assignVariable(formVariables.rulesVariables.slots[slot], number, formTexts.make(answer));
}

// --- Substitutions -------------------------------------------------------------------------

enum class Substitution { done, soft, hard };  // soft: an error only when evaluating

// "#": the current subaccount of the cycle.
Substitution cycleWord(ShortString<10>& word, Str* error) {
    if (word.length() > 1) return failWith(textHashTail, error), Substitution::soft;
    if (generation.cycleSubaccount != nullptr) word = generation.cycleSubaccount->designation;
    return Substitution::done;
}

// "*" and a variable name: the variable's text as a designation.
Substitution variableWord(ShortString<10>& word, Str* error) {
    auto latin = [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const int n = word.length() - 1;
    const uint8_t c1 = word.at(2), c2 = word.at(3);
    const StrView text = n == 0                                              ? textStarEmpty
                         : !latin(c1)                                        ? textStarLatin
                         : n >= 2 && !latin(c2) && !(c2 >= '0' && c2 <= '9') ? textStarSecond
                         : n > 2                                             ? textStarLong
                                                                             : StrView();
    if (text.len > 0) return failWith(text, error), Substitution::soft;
    const uint32_t slot = variableSlot(c1, n == 2 ? c2 : '?');
    const StrView value = formTexts.view(formVariables.rulesVariables.slots[slot].text);
    ShortString<10> designation;
    for (int i = 0; i < value.len && designation.length() < 10; ++i)
        if (value.data[i] != ' ') designation.push(value.data[i]);
    word = designation;
    return Substitution::done;
}

void rememberChoice(StrView account, StrView subaccount) {
    if (generation.choiceCount >= choicePairs) return;
    SubaccountChoice& c = generation.choices[generation.choiceCount++];
    c.account = account;
    c.subaccount = subaccount;
}

// A record by designation: from the build's copy of the chart's index when the lookups have one
// (another thread's), else from the chart.
Account* findRecord(const GenerationLookups& lookups, StrView designation) {
    return lookups.chartRecords != nullptr ? lookups.chartRecords->find(designation) : findAccount(designation);
}

// The account of an "@" code, which must have subaccounts: null with *error the message.
Account* checkedChoiceAccount(const GenerationLookups& lookups, StrView code, bool debit, Str* error) {
    Account* a = findRecord(lookups, code);
    if (a == nullptr || !isAccount(*a)) {
        *error = (debit ? StrView(cp866(" @-обpащение к несуществующему дебетуемому счету "))
                        : StrView(cp866(" @-обpащение к несуществующему кpедитуемому счету "))) +
                 code;
        return nullptr;
    }
    if (!hasChildren(*a)) {
        *error = (debit ? StrView(cp866(" @-обpащение к дебетуемому счету "))
                        : StrView(cp866(" @-обpащение к кpедитуемому счету "))) +
                 code + cp866(" без субсчетов");
        return nullptr;
    }
    return a;
}

}  // namespace

bool elementKey(const PathElement& e, DesignationKey* key) {
    static_assert(sizeof e.chars >= 17);
    uint64_t w[2];
    std::memcpy(w, e.chars + 1, sizeof w);
    int length = 16;
    for (int i = 0; i < 2 && length == 16; ++i) {
        const uint64_t t = w[i] ^ 0x2020202020202020ull;  // a blank becomes a zero byte
        const uint64_t zero = (t - 0x0101010101010101ull) & ~t & 0x8080808080808080ull;
        if (zero != 0) length = i * 8 + (__builtin_ctzll(zero) >> 3);
    }
    if (length > e.length() - 1) length = e.length() - 1;
    if (length > 15) return false;
    // The length byte, then the characters, zero padded.
    uint64_t low = uint64_t(length) | (w[0] << 8);
    uint64_t high = (w[0] >> 56) | (w[1] << 8);
    const int kept = length + 1;  // bytes
    if (kept < 8) {
        low &= (uint64_t(1) << (8 * kept)) - 1;
        high = 0;
    } else if (kept == 8) {
        high = 0;
    } else if (kept < 16) {
        high &= (uint64_t(1) << (8 * (kept - 8))) - 1;
    }
    key->low = low;
    key->high = high;
    return true;
}

namespace {

// The record a subaccount element names, looked up once a build for each designation.
Account* elementRecord(GenerationLookups& lookups, const PathElement& e) {
    DesignationKey key;
    const bool keyed = lookups.live && elementKey(e, &key);
    if (keyed && lookups.chartRecords != nullptr) return lookups.chartRecords->byKey.find(key);
    if (keyed)
        if (Account* hit = lookups.records.find(key)) return hit;
    const int n = e.length();
    int end = 1;
    while (end < n && e.chars[end] != ' ')
        ++end;
    Account* found = findRecord(lookups, StrView(e.chars + 1, end - 1));
    if (found != nullptr && keyed) lookups.records.insert(key, found);
    return found;
}

// The record a choice element names for account a: a subaccount of it (any record with free
// access); null when the element names none.
Account* choiceRecord(GenerationLookups& lookups, const PathElement& e, const Account* a) {
    Account* found = e.length() > 0 && e.at(1) == 0 ? elementRecord(lookups, e) : nullptr;
    return found != nullptr && (options.freeAccess || found->parent == a) ? found : nullptr;
}

// "@" and an account code: the subaccount chosen for it in this pass, else the one the element
// at the cursor holds (asked for during entry).
Substitution choiceWord(ShortString<10>& word, bool debit, Operation& op, Str* error) {
    const StrView code = word.length() > 1 ? StrView(word.chars + 1, word.length() - 1) : StrView();
    GenerationLookups& lookups = generation.lookups;
    DesignationKey codeKey;
    const bool codeKeyed = lookups.live && designationKey(code, &codeKey);
    Account* a = codeKeyed ? lookups.choiceAccounts.find(codeKey) : nullptr;
    if (a == nullptr) {
        a = checkedChoiceAccount(lookups, code, debit, error);
        if (a == nullptr) return Substitution::hard;
        if (codeKeyed) lookups.choiceAccounts.insert(codeKey, a);
    }
    const StrView chosen = chosenSubaccount(code);
    if (chosen.len > 0) {
        word = chosen;
        return Substitution::done;
    }
    if (generation.elementCursor >= pathLength)
        return failWith(textTooManyElements, error), Substitution::hard;
    PathElement& e = op.path[generation.elementCursor];
    const Account* sub = nullptr;
    if (generation.chooseRow > 0 && generationHooks.chooseSubaccount != nullptr) {
        Account* current =
            elementKind(e) == ElementKind::subaccount ? findAccount(subaccountDesignation(e)) : nullptr;
        if (current != nullptr && current->parent != a) current = nullptr;
        Account* picked =
            generationHooks.chooseSubaccount(*a, generation.chooseRow, generation.chooseColumn, current);
        if (picked == nullptr) return failWith(StrView(), error), Substitution::hard;
        Str element;
        element.push(0);
        element.append(picked->designation);
        element.push(' ');
        element.append(picked->name);
        e = copySub(element, 1, 25);
        generation.chooseColumn += e.length();
        sub = picked;
    } else {
        sub = choiceRecord(lookups, e, a);
        if (sub == nullptr) return failWith(textBadChoice, error), Substitution::hard;
    }
    ++generation.elementCursor;
    rememberChoice(code, sub->designation);
    word = sub->designation;
    return Substitution::done;
}

// Replaces a designation the compiler could not resolve. False when the generation stops.
bool substitute(ShortString<10>& word, bool debit, Operation& op, const GenerationMode& mode, Str* error) {
    Substitution s = Substitution::done;
    switch (word.at(1)) {
        case '#':
            s = cycleWord(word, error);
            break;
        case '*':
            s = variableWord(word, error);
            break;
        case '@':
            s = choiceWord(word, debit, op, error);
            break;
        default:
            break;
    }
    return s == Substitution::done || (s == Substitution::soft && !mode.evaluate);
}

// --- Passes --------------------------------------------------------------------------------

enum class PassEnd { next, stop, fail };

PassEnd runPass(RuleNode& group, Operation& op, const GenerationMode& mode, int* processed, Str* error) {
    generation.choiceCount = 0;
    for (int s = 1; s <= ruleSlots; ++s) {
        RuleNode* n = group.child(s);
        if (n == nullptr || !n->isPosting() || !n->compiled) continue;
        const CompiledPosting& c = *n->compiled;
        ++*processed;
        if ((c.isBreakIf || c.isContinueIf) && c.postingProgram != nullptr) {
            double x = 0;
            if (!runPostingProgram(c, op, &x, error)) {
                if (mode.evaluate) {
                    rules.currentNode = n;
                    return PassEnd::fail;
                }
                error->setLength(0);  // without evaluate the condition's error is ignored: not met
                x = 0;
            }
            if (roundsToOne(x)) return c.isBreakIf ? PassEnd::stop : PassEnd::next;
        }
        Posting p;
        if (!evaluatePosting(*n, op, mode, &p, error) || !appendPosting(p, error)) {
            rules.currentNode = n;
            return PassEnd::fail;
        }
    }
    return PassEnd::next;
}

// Which words the path errors of the cycle are given in.
enum class Voice { rules, balance };

bool checkCycle(const Account** account, Voice voice, Str* error) {
    const StrView d = generation.cycleAccount;
    const bool b = voice == Voice::balance;
    const Account* a = findAccount(d);
    if (a == nullptr)
        return failWith(b ? cp866("Ошибка: отсутствует упомянутый в ветви-цикле счет ") + d
                          : cp866(" Упомянутый в ветви-цикле счет ") + d + cp866(" отсутствует"),
                        error);
    if (!isAccount(*a))
        return failWith(b ? cp866("Ошибка: в ветви-цикле упомянут не счет, а субсчет ") + d
                          : cp866(" В ветви-цикле упомянут не счет, а субсчет ") + d,
                        error);
    if (!hasChildren(*a))
        return failWith(b ? cp866("Ошибка: упомянутый в ветви-цикле счет ") + d + cp866(" не имеет субсчетов")
                          : cp866(" Упомянутый в ветви-цикле счет ") + d + cp866(" не имеет субсчетов"),
                        error);
    *account = a;
    return true;
}

// The walk goes on below branch n: it has a branch child.
bool walksOn(GenerationLookups& lookups, const RuleNode& n) {
    static const RuleNode groupMark;
    if (!lookups.live) return n.hasBranchChild();
    if (const RuleNode* known = lookups.walks.find(&n)) return known == &n;
    const bool on = n.hasBranchChild();
    lookups.walks.insert(&n, on ? &n : &groupMark);
    return on;
}

// --- The short route of the balance -------------------------------------------------------
//
// Most operations reach a group whose postings take fixed records or "@" choices and amounts
// without a program. The balance replays those without the general machinery: the choices are
// resolved first, and only when every one of them and the rest of the path are as the general
// route needs them are the postings applied; otherwise nothing has been done and the general
// route runs, with its messages.

// The side of a posting on the short route: a fixed record, or the slot of its "@" code. False
// when the side needs the general route.
bool leanSide(const GenerationLookups& lookups, Account* fixed, const ShortString<10>& token, bool debit,
              LeanGroup& g, StrView* codes, Account** record, int8_t* slot) {
    if (fixed != nullptr) {
        *record = fixed;
        return true;
    }
    if (token.length() < 2 || token.at(1) != '@') return false;
    const StrView code(token.chars + 1, token.length() - 1);
    for (int i = 0; i < g.choiceCount; ++i)
        if (equals(codes[i], code)) {
            *slot = int8_t(i);
            return true;
        }
    // Only so many choices are remembered in a pass; beyond them the general route's order holds.
    if (g.choiceCount >= choicePairs) return false;
    Str ignored;
    Account* account = checkedChoiceAccount(lookups, code, debit, &ignored);
    if (account == nullptr) return false;
    codes[g.choiceCount] = code;
    g.choiceAccounts[g.choiceCount] = account;
    *slot = int8_t(g.choiceCount++);
    return true;
}

bool planLeanGroup(const GenerationLookups& lookups, const RuleNode& group, LeanGroup& g) {
    StrView codes[ruleSlots * 2];
    bool anyPosting = false;
    for (int s = 1; s <= ruleSlots; ++s) {
        RuleNode* n = group.child(s);
        if (n == nullptr || !n->isPosting() || !n->compiled) continue;
        anyPosting = true;
        CompiledPosting& c = *n->compiled;
        if (c.isBreakIf || c.isContinueIf) {
            if (c.postingProgram != nullptr) return false;
            continue;  // without a condition the line is never met
        }
        if (c.isHotKey || c.isCreateDocument) continue;  // never applied by a build
        if (c.parameterSlot != 0) return false;
        if (c.postingProgram != nullptr && !c.isConstantCoefficient) return false;
        LeanPosting& p = g.postings[g.postingCount];
        p.node = n;
        p.compiled = &c;
        if (!leanSide(lookups, c.debitAccount, c.debitToken, true, g, codes, &p.debit, &p.debitChoice))
            return false;
        if (!leanSide(lookups, c.creditAccount, c.creditToken, false, g, codes, &p.credit, &p.creditChoice))
            return false;
        ++g.postingCount;
    }
    return anyPosting;
}

// The plan of the group for the short route (made on first use), or null when its operations
// take the general one.
const LeanGroup* leanPlan(GenerationLookups& lookups, const RuleNode& group) {
    LeanGroup* g = lookups.leanGroups.find(&group);
    if (g == nullptr) {
        lookups.leanStore.push_back(std::make_unique<LeanGroup>());
        g = lookups.leanStore.back().get();
        g->eligible = planLeanGroup(lookups, group, *g);
        lookups.leanGroups.insert(&group, g);
    }
    return g->eligible ? g : nullptr;
}

const LeanGroup* leanGroupFor(const GenerationMode& mode, const RuleNode& group) {
    GenerationLookups& lookups = generation.lookups;
    if (!lookups.live || !mode.apply || !mode.evaluate || mode.sink == nullptr || mode.documents ||
        mode.chooseRow > 0)
        return nullptr;
    return leanPlan(lookups, group);
}

// The records of every posting of the plan for an operation whose path elements from *cursor on
// hold its choices: false when a choice is missing or wrong, or a tail is left (the general
// route has the message). *cursor moves past the elements taken.
bool leanRecords(GenerationLookups& lookups, const LeanGroup& g, const Operation& op, int* cursor,
                 Account** debits, Account** credits) {
    Account* chosen[ruleSlots * 2];
    for (int i = 0; i < g.choiceCount; ++i)
        chosen[i] = nullptr;
    int at = *cursor;
    // The subaccount of slot k: chosen earlier in the pass, else the one the next element names,
    // which must be a leaf under the code's account (any record with free access).
    auto choose = [&](int k) -> Account* {
        if (chosen[k] != nullptr) return chosen[k];
        if (at >= pathLength) return nullptr;
        Account* found = choiceRecord(lookups, op.path[at], g.choiceAccounts[k]);
        if (found == nullptr || hasChildren(*found)) return nullptr;
        ++at;
        return chosen[k] = found;
    };
    for (int k = 0; k < g.postingCount; ++k) {
        const LeanPosting& p = g.postings[k];
        debits[k] = p.debitChoice < 0 ? p.debit : choose(p.debitChoice);
        if (debits[k] == nullptr) return false;
        credits[k] = p.creditChoice < 0 ? p.credit : choose(p.creditChoice);
        if (credits[k] == nullptr) return false;
    }
    uint8_t tail = 0;
    for (int i = at; i < pathLength; ++i)
        tail |= op.path[i].len;
    if (tail != 0) return false;  // the tail's message
    *cursor = at;
    return true;
}

enum class LeanEnd { applied, failed, general };

LeanEnd leanReplay(const LeanGroup& g, Operation& op, const GenerationMode& mode, Str* error) {
    const uint64_t started = profileClock();
    Account* debits[ruleSlots];
    Account* credits[ruleSlots];
    int cursor = generation.elementCursor;
    if (!leanRecords(generation.lookups, g, op, &cursor, debits, credits)) return LeanEnd::general;
    generation.elementCursor = cursor;
    if (!mode.sink->beforePass(op, mode.operationNumber)) return failWith(runError.runErrorText, error), LeanEnd::failed;
    int applied = 0;
    bool ok = true;
    AppliedPosting a;  // filled anew for each posting; made once
    a.month = mode.month;
    a.operation = &op;
    a.operationNumber = mode.operationNumber;
    while (ok && applied < g.postingCount) {
        const LeanPosting& p = g.postings[applied];
        const CompiledPosting& c = *p.compiled;
        a.debit = p.debitChoice < 0 ? StrView(c.debitToken) : StrView(debits[applied]->designation);
        a.credit = p.creditChoice < 0 ? StrView(c.creditToken) : StrView(credits[applied]->designation);
        a.debitRecord = debits[applied];
        a.creditRecord = credits[applied];
        a.pair = c.correspondence;
        a.amount = leanAmount(c, op);
        ok = mode.sink->apply(a);
        ++applied;
    }
    // The time of the operation, shared among the postings it applied.
    const uint64_t spent = profileClock() - started;
    generation.profileTotal += spent;
    const uint64_t share = applied <= 1 ? spent : spent / uint64_t(applied);
    for (int k = 0; k < applied; ++k) {
        const LeanPosting& p = g.postings[k];
        p.compiled->usageClock += k == 0 ? spent - share * uint64_t(applied - 1) : share;
        const uint64_t ticks = p.compiled->usageClock / profileTickSize;
        p.node->usageTicks = ticks > UINT32_MAX ? UINT32_MAX : uint32_t(ticks);
    }
    if (ok) return LeanEnd::applied;
    rules.currentNode = g.postings[applied - 1].node;
    return failWith(runError.runErrorText, error), LeanEnd::failed;
}

bool generate(Operation& op, const GenerationMode& mode, Voice voice, Str* error) {
    error->setLength(0);
    generation.postings.clear();
    if (!compileRules()) return failWith(rulesCompile.compileError, error);
    generation.cycleAccount = StrView();
    generation.cycleSubaccount = nullptr;
    generation.choiceCount = 0;
    generation.chooseRow = mode.chooseRow;
    generation.chooseColumn = mode.chooseColumn;
    generation.operation = &op;
    // The operation is the caller's: nothing keeps pointing at it once the generation is over.
    struct Over {
        ~Over() { generation.operation = nullptr; }
    } const over;
    generation.month = mode.month;
    generation.day = op.day;
    rules.currentNode = rules.rulesRoot.get();
    int element = 0;
    while (walksOn(generation.lookups, *rules.currentNode)) {
        static const PathElement none;
        if (!descendByElement(element < pathLength ? op.path[element] : none, error)) return false;
        ++element;
    }
    generation.elementCursor = element;
    const Account* cycle = nullptr;
    if (generation.cycleAccount.length() > 0 && !checkCycle(&cycle, voice, error)) return false;
    RuleNode& group = *rules.currentNode;
    if (cycle == nullptr)
        if (const LeanGroup* lean = leanGroupFor(mode, group)) {
            const LeanEnd end = leanReplay(*lean, op, mode, error);
            if (end != LeanEnd::general) return end == LeanEnd::applied;
        }

    // The built-in functions see the operation, its "@" choices and whether SET and PLUS may
    // store, for as long as the generation runs.
    const OperationScope scope(op, !mode.apply, [](StrView account) -> const Account* {
        const StrView code = chosenSubaccount(account);
        return code.len > 0 ? chart.index.find(code) : nullptr;
    });
    const FilePostings filePostings(mode, op);
    int processed = 0;
    bool stopped = false;
    ChildLink* link = cycle != nullptr ? cycle->children : nullptr;
    do {
        generation.cycleSubaccount = link != nullptr ? link->record : nullptr;
        if (mode.apply && mode.evaluate && mode.sink != nullptr &&
            !mode.sink->beforePass(op, mode.operationNumber))
            return failWith(runError.runErrorText, error);
        const PassEnd end = runPass(group, op, mode, &processed, error);
        if (end == PassEnd::fail) return false;
        stopped = end == PassEnd::stop;
        if (link != nullptr) link = link->next;
    } while (!stopped && link != nullptr);
    generation.cycleSubaccount = nullptr;
    if (processed == 0)
        return failWith(voice == Voice::balance ? cp866("Ошибка: Нет описаний пpоводок для этой опеpации")
                                                : StrView(textNoPostings),
                        error);
    if (mode.evaluate && !stopped)
        for (int i = generation.elementCursor; i < pathLength; ++i)
            if (op.path[i].length() > 0) return failWith(textTail, error);
    return true;
}

}  // namespace

StrView chosenSubaccount(StrView account) {
    for (int i = 0; i < generation.choiceCount; ++i)
        if (equals(generation.choices[i].account, account)) return generation.choices[i].subaccount;
    return StrView();
}

void resetGeneration() {
    generation = GenerationState();
    generationHooks = GenerationHooks();
    activeMode = nullptr;
    activeOperation = nullptr;
}

namespace {

// The child of n that the element names, found once a build for each branch and element: the
// key holds the bytes the choice depends on (a question's key and variable, any other element's
// text).
RuleNode* cachedChild(GenerationLookups& lookups, const RuleNode& n, const PathElement& e) {
    if (!lookups.live) return childByElement(n, e);
    DescentKey key;
    key.node = &n;
    const uint8_t* bytes = elementBytes(e);
    const std::size_t significant = e.at(1) == '?' ? questionLetterAt + 2 : std::size_t(1 + e.length());
    std::memcpy(key.words, bytes, significant);
    if (RuleNode* hit = lookups.descents.find(key)) return hit;
    RuleNode* next = childByElement(n, e);
    if (next != nullptr) lookups.descents.insert(key, next);
    return next;
}

}  // namespace

bool descendByElement(const PathElement& e, Str* error) {
    const StrView element = e;
    RuleNode* next = cachedChild(generation.lookups, *rules.currentNode, e);
    if (next == nullptr) return failWith(textWrongKind, error);
    if (element.at(1) == '#') {
        if (generation.cycleAccount.length() > 0) return failWith(textCycleTwice, error);
        generation.cycleAccount = cycleDesignation(element);
        if (generation.cycleAccount.length() == 0) return failWith(textCycleNoAccount, error);
    }
    if (element.at(1) == '?') {
        QuestionName q;
        Str ignored;
        if (parseQuestionName(next->name, &q, &ignored)) storeAnswer(*next, q, e);
    }
    rules.currentNode = next;
    return true;
}

bool evaluatePosting(RuleNode& node, Operation& op, const GenerationMode& mode, Posting* out, Str* error) {
    const uint64_t started = mode.sink != nullptr ? profileClock() : 0;
    CompiledPosting& c = *node.compiled;
    Posting& p = *out;
    p = Posting();
    p.debit = c.debitToken;
    p.credit = c.creditToken;
    if (c.isHotKey || c.isBreakIf || c.isContinueIf) return true;
    if (c.isCreateDocument) {
        p.text = c.formName;
        if (mode.documents && generationHooks.createDocument != nullptr)
            return generationHooks.createDocument(node, op, error);
        return true;
    }
    p.amount = op.amount;
    if (c.debitAccount == nullptr && !substitute(p.debit, true, op, mode, error)) return false;
    if (c.creditAccount == nullptr && c.parameterSlot == 0 && !substitute(p.credit, false, op, mode, error))
        return false;
    error->setLength(0);  // a substitution's error that did not stop the generation
    if (c.postingProgram != nullptr) {
        if (c.isConstantCoefficient) {
            p.amount = double(c.constantFactor) * op.amount;
        } else if (mode.evaluate) {
            generation.debit = p.debit;
            generation.credit = p.credit;
            double amount = 0;  // the record is packed: no pointer into it
            if (!runPostingProgram(c, op, &amount, error)) return false;
            p.amount = amount;
            p.text = c.coefficientFile != nullptr ? StrView(c.formName)
                                                  : StrView(copySub(node.text, c.amountStart, 25));
        }
    }
    AppliedPosting a;
    a.debit = p.debit;
    a.credit = p.credit;
    a.debitRecord = c.debitAccount;
    a.creditRecord = c.creditAccount;
    a.pair = c.correspondence;
    a.amount = p.amount;
    a.parameterSlot = c.parameterSlot;
    a.month = mode.month;
    a.operation = &op;
    a.operationNumber = mode.operationNumber;
    const bool ok = applyPosting(a, mode, error);
    if (mode.sink != nullptr) {
        const uint64_t spent = profileClock() - started;
        c.usageClock += spent;
        generation.profileTotal += spent;
        const uint64_t ticks = c.usageClock / profileTickSize;
        node.usageTicks = ticks > UINT32_MAX ? UINT32_MAX : uint32_t(ticks);
    }
    return ok;
}

void ChartRecords::make() {
    byKey.clear();
    usable = true;
    forEachRecord([this](Account& r) {
        const StrView d = r.designation;
        DesignationKey key;
        if (d.len <= 0 || hasBlank(d) || isReservedDesignation(d) || !designationKey(d, &key)) return;
        if (byKey.find(key) != nullptr)
            usable = false;
        else
            byKey.insert(key, &r);
    });
}

Account* ChartRecords::find(StrView designation) const {
    DesignationKey key;
    return designationKey(designation, &key) ? byKey.find(key) : nullptr;
}

double leanAmount(const CompiledPosting& c, const Operation& op) {
    return c.postingProgram != nullptr ? double(c.constantFactor) * op.amount : op.amount;
}

bool resolveLeanOperation(GenerationLookups& lookups, const Operation& op, LeanOperation* out) {
    static const PathElement none;
    const RuleNode* node = rules.rulesRoot.get();
    if (node == nullptr) return false;
    int element = 0;
    while (walksOn(lookups, *node)) {
        const PathElement& e = element < pathLength ? op.path[element] : none;
        const uint8_t first = e.at(1);
        if (first == '#' || first == '?') return false;
        node = cachedChild(lookups, *node, e);
        if (node == nullptr) return false;
        ++element;
    }
    const LeanGroup* plan = leanPlan(lookups, *node);
    if (plan == nullptr || !leanRecords(lookups, *plan, op, &element, out->debits, out->credits)) return false;
    out->group = node;
    out->plan = plan;
    return true;
}

bool generatePostings(Operation& op, const GenerationMode& mode, Str* error) {
    return generate(op, mode, Voice::rules, error);
}

bool generateForBalance(Operation& op, int month, int operationNumber, PostingSink& sink, Str* error) {
    GenerationMode mode;
    mode.apply = true;
    mode.evaluate = true;
    mode.sink = &sink;
    mode.month = month;
    mode.operationNumber = operationNumber;
    return generate(op, mode, Voice::balance, error);
}

}  // namespace kvl

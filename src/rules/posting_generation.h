// Generating the postings of one operation: the walk of its kind path through the compiled tree,
// the passes over the posting group (one, or one per subaccount of a cycle branch), the "#", "*"
// and "@" substitutions, the amounts, and the apply step through the balance's sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "accounts/account_record.h"
#include "journal/operation.h"
#include "rules/posting_sink.h"
#include "rules/rule_node.h"
#include "runtime/flat_table.h"
#include "runtime/short_string.h"

namespace kvl {

#pragma pack(push, 1)
// One generated posting.
struct Posting {
    ShortString<10> debit;   // after every substitution; a special line's first word
    ShortString<10> credit;  // a special line's second word
    double amount = 0;
    ShortString<25> text;  // shown for the amount when postings are listed with formulas
};
#pragma pack(pop)
static_assert(sizeof(Posting) == 56);
static_assert(offsetof(Posting, credit) == 11);
static_assert(offsetof(Posting, amount) == 22);
static_assert(offsetof(Posting, text) == 30);

inline constexpr int maxPostings = 10000;  // of one operation
inline constexpr int choicePairs = 12;     // one per path element

struct GenerationMode {
    bool apply = false;      // send the postings to the sink
    bool documents = false;  // run create-document lines
    bool evaluate = false;   // run the posting programs and stop at errors
    // Choose: where subaccount lists may be opened during entry; 0, 0 when no choice is asked.
    int chooseRow = 0, chooseColumn = 0;
    PostingSink* sink = nullptr;  // with apply: receives each pass and each posting
    int month = 0;                // 1..12: the operation's month, for the sink and the forms
    int operationNumber = 0;      // 1-based, file order
};

// A designation of up to 15 characters as a key: the length byte and the characters, zero
// padded.
struct DesignationKey {
    uint64_t low = 0, high = 0;
    bool operator==(const DesignationKey&) const = default;
};
struct DesignationKeyHash {
    std::size_t operator()(const DesignationKey& k) const { return std::size_t(mixBits(k.low, k.high)); }
};
// False (and no key) for a designation too long to be keyed.
inline bool designationKey(StrView designation, DesignationKey* key) {
    if (designation.len < 0 || designation.len >= 16) return false;
    uint8_t bytes[16] = {uint8_t(designation.len)};
    if (designation.len > 0) std::memcpy(bytes + 1, designation.data, std::size_t(designation.len));
    std::memcpy(&key->low, bytes, 8);
    std::memcpy(&key->high, bytes + 8, 8);
    return true;
}

// The key of the designation a subaccount element names (the text after its 0 up to the first
// blank), as designationKey makes it, read a word at a time; false when it has more than 15
// characters.
bool elementKey(const PathElement& element, DesignationKey* key);

// A step of the walk down the rules: the branch and the bytes of the path element that choose
// its child.
struct DescentKey {
    const RuleNode* node = nullptr;
    uint64_t words[4] = {};
    bool operator==(const DescentKey&) const = default;
};
struct DescentKeyHash {
    std::size_t operator()(const DescentKey& k) const {
        return std::size_t(mixBits(mixBits(reinterpret_cast<uintptr_t>(k.node), k.words[0]),
                                   mixBits(k.words[1], k.words[2] ^ (k.words[3] << 1))));
    }
};

struct NodeHash {
    std::size_t operator()(const RuleNode* n) const { return std::size_t(mixBits(reinterpret_cast<uintptr_t>(n), 0)); }
};

// A posting group the balance replays on the short route: every posting it applies has fixed
// records or "@" choices and an amount without a program (none, or a constant factor), and no
// line of it runs a program. Made once a build for each group an operation reaches.
struct LeanPosting {
    RuleNode* node = nullptr;
    CompiledPosting* compiled = nullptr;
    Account* debit = nullptr;  // the fixed records; null where an "@" choice gives it
    Account* credit = nullptr;
    int8_t debitChoice = -1, creditChoice = -1;  // the choice slot of an "@" code, else -1
};
struct LeanGroup {
    bool eligible = false;
    int postingCount = 0;  // the applied postings, in slot order
    LeanPosting postings[ruleSlots];
    // The distinct "@" codes in their first order of use, with their accounts.
    int choiceCount = 0;
    Account* choiceAccounts[ruleSlots * 2] = {};
};

// The records of the chart by designation, found as findAccount finds them, copied once for a
// build so that other threads can look them up while the chart stays as it is. Unusable when two
// records share a designation (which of them findAccount gives is up to the chart's index).
struct ChartRecords {
    FlatTable<DesignationKey, Account, DesignationKeyHash> byKey;
    bool usable = false;

    void make();  // from the chart
    Account* find(StrView designation) const;
};

// What the generation looks up again and again while a balance build runs: the chart and the
// rules stay as they are then. Only found results are kept; the engine makes the tables live for
// the length of a build and empties them around it.
struct GenerationLookups {
    bool live = false;
    // Records come from here instead of the chart when set (the tables of another thread).
    const ChartRecords* chartRecords = nullptr;
    FlatTable<DesignationKey, Account, DesignationKeyHash> choiceAccounts;  // "@" codes that passed
    FlatTable<DesignationKey, Account, DesignationKeyHash> records;         // designations found
    FlatTable<DescentKey, RuleNode, DescentKeyHash> descents;               // children by element
    // Branches by where the walk goes: the branch itself when it goes on below it (it has a
    // branch child), the group mark when it ends there.
    FlatTable<const RuleNode*, const RuleNode, NodeHash> walks;
    FlatTable<const RuleNode*, LeanGroup, NodeHash> leanGroups;  // by group node
    std::vector<std::unique_ptr<LeanGroup>> leanStore;           // owns them

    // The plans point at compiled postings: a compilation forgets them.
    void forgetCompiled() {
        leanGroups.clear();
        leanStore.clear();
    }
    void clear() {
        forgetCompiled();
        choiceAccounts.clear();
        records.clear();
        descents.clear();
        walks.clear();
    }
};

struct SubaccountChoice {
    ShortString<10> account;
    ShortString<10> subaccount;
};

// The state of the operation being generated. The built-in functions read the posting being
// evaluated from here: "$D", "$K", "$P", the operation's day and month, and the subaccount
// chosen for an "@" code.
struct GenerationState {
    ShortString<10> cycleAccount;              // empty: no cycle branch on the path
    const Account* cycleSubaccount = nullptr;  // the current pass's
    SubaccountChoice choices[choicePairs];
    int choiceCount = 0;
    int elementCursor = 0;  // 0-based: the next path element that holds a subaccount choice
    int chooseRow = 0, chooseColumn = 0;

    const Operation* operation = nullptr;  // while a generation runs, else null
    int month = 0, day = 0;
    ShortString<10> debit, credit;  // "$D" and "$K" of the posting being evaluated
    ShortString<10> argument;       // "$P"
    ShortString<15> formName;       // the coefficient file running, for the postings it makes

    std::vector<Posting> postings;  // the table of the last generation
    GenerationLookups lookups;
    // The profile's clock counts (the processor's time stamps) spent in postings evaluated for
    // the balance; each posting's share is its usageTicks * profileTickSize of this.
    uint64_t profileTotal = 0;
};

extern GenerationState generation;

// The profile's clock, read twice for each posting (or operation) the balance replays.
uint64_t profileClock();

// The subaccount chosen in this pass for an "@" code; empty when none.
StrView chosenSubaccount(StrView account);

// Calls out of the generation into the screens; each is installed by its owner and skipped
// while null.
struct GenerationHooks {
    // Entry's choice of a subaccount of account: the list opened at row, column with its cursor
    // on current (null: the first). Null when the user gave up: the generation then ends with an
    // empty error text, which callers take for a cancelled entry.
    Account* (*chooseSubaccount)(Account& account, int row, int column, Account* current) = nullptr;
    // Makes the primary document of a create-document line; false with *error the message.
    bool (*createDocument)(const RuleNode& posting, const Operation& op, Str* error) = nullptr;
};

extern GenerationHooks generationHooks;

void resetGeneration();

// Moves rules.currentNode one level down by the element; false with *error the message.
bool descendByElement(const PathElement& element, Str* error);

// Walks the operation's path and processes the postings reached (compiling the tree first when
// it is not compiled). The table generation.postings holds them. False with *error the message;
// rules.currentNode is then where it failed. A subaccount chosen in entry is written into op.
bool generatePostings(Operation& op, const GenerationMode& mode, Str* error);

// The per-posting step: *out holds the posting evaluated; false with *error the message.
bool evaluatePosting(RuleNode& node, Operation& op, const GenerationMode& mode, Posting* out, Str* error);

// The postings of an operation on the balance's short route, resolved without applying
// anything: its group, the group's plan and the records of each posting the plan applies.
struct LeanOperation {
    const RuleNode* group = nullptr;
    const LeanGroup* plan = nullptr;
    Account* debits[ruleSlots];
    Account* credits[ruleSlots];
};

// The short route of the balance for an operation, with no effect but on the lookups (which must
// be live and may belong to another thread, with their own chart records): false when the
// operation takes the general route. So do a walk through a question or a cycle element (they
// store an answer or start passes), a group the short route cannot replay, and any choice or
// tail the general route would give a message for. The rules must be compiled.
bool resolveLeanOperation(GenerationLookups& lookups, const Operation& op, LeanOperation* out);

// The amount of a posting of a short-route plan for the operation.
double leanAmount(const CompiledPosting& posting, const Operation& op);

// The balance's call for one operation: apply and evaluate on, the postings to sink, the time of
// each posting into its profile; the path errors in the balance's words.
bool generateForBalance(Operation& op, int month, int operationNumber, PostingSink& sink, Str* error);

inline constexpr auto textWrongKind = cp866(" Непpавильно указан вид опеpации");
inline constexpr auto textCycleTwice =
    cp866("Ошибка: ветвь-цикл встpечается в этом виде опеpации более одного pаза");
inline constexpr auto textCycleNoAccount =
    cp866("Ошибка: в описании ветви-цикла после знака # нет имени счета");
inline constexpr auto textNoPostings = cp866(" Ошибка: Нет описаний пpоводок для этого вида опеpации");
inline constexpr auto textTail = cp866("Ошибка: Непpавильно указан вид опеpации (остался \"хвост\")");
inline constexpr auto textHashTail = cp866("Ошибка: после знака # может идти только пpобел или конец стpоки");
inline constexpr auto textStarEmpty = cp866(" Пустое *-обpащение: пpопущено имя пеpеменной");
inline constexpr auto textStarLatin = cp866(" Имя пеpеменной должно начинаться с латинской буквы");
inline constexpr auto textStarSecond =
    cp866(" +Втоpой символ пеpеменной должен быть латинской буквой или цифpой");
inline constexpr auto textStarLong =
    cp866(" Непpавильное *-обpащение: более двух символов в имени пеpеменной");
inline constexpr auto textTooManyElements = cp866(" Свыше 12-ти элементов в виде опеpации");
inline constexpr auto textBadChoice = cp866(" Ошибка: непpавильно указан вид опеpации");
inline constexpr auto textTooManyPostingsOfOperation = cp866(" Свыше 10000 пpоводок в одной опеpации");

}  // namespace kvl

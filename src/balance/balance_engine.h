// The balance engine: replays the months of the working year through the compiled rules into the
// turnover caches of every record and correspondence entry, month by month, and only the months
// whose operations, rules or chart changed since they were last built (or that were built to
// another limit). It takes the period-start snapshot, runs the history sections of a form as it
// goes, checks signs when asked, and records "ta" facts for the months that want them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "accounts/account_record.h"
#include "accounts/correspondence.h"
#include "journal/operation.h"
#include "rules/posting_generation.h"
#include "rules/posting_sink.h"
#include "runtime/short_string.h"

namespace kvl {

inline constexpr auto buildStoppedText = cp866(" Постpоение баланса остановлено");
inline constexpr auto historyErrorText = cp866(" Была найдена ошибка в файле ");
inline constexpr auto snapshotAccountsText = cp866(" Запоминание обоpотов и паpаметpов счетов на начало пеpиода...");
inline constexpr auto snapshotPairsText = cp866(" Запоминание коppеспонденций на начало пеpиода...");

// How far a month was replayed.
struct MonthBuild {
    bool built = false;
    // The limit the build was asked for: operations 1..operationLimit (0: none) and days
    // 1..dayLimit.
    int operationLimit = 0;
    int dayLimit = 31;
    bool cut = false;  // the limit left operations out
    // Of a month replayed without a cut: its operation count and last day, so that a later
    // build with a limit it would not have cut takes the month as it stands.
    int operationCount = 0;
    int lastDay = 0;
    // The last month of a build, replayed whole: the records still hold its running state, so
    // operations added behind the ones replayed (the fingerprint tells them apart) are replayed
    // alone.
    bool resumable = false;
    uint64_t fingerprint = 0;  // of operations 1..operationCount as replayed
    bool factsOn = false, checksOn = false;  // the month's "ta" facts and the sign checks then
};

// What a history section is given for an operation (EVERYOPERATION) or a posting (EVERYDEBET).
struct HistoryOperation {
    int day = 0, month = 0, operationNumber = 0;
    double amount = 0;
    StrView kindText;  // each non-empty path element followed by a blank
    StrView comment;
};
struct HistoryPosting {
    int day = 0, month = 0, operationNumber = 0;
    double amount = 0;
    StrView debit, credit;
};

// The history sections of the form being run; the form run fills it for the length of its
// balance pass. A section that is null is absent. Each returns false after an error of the form
// (the engine then stops the build with historyErrorText and the file's name).
struct BalanceHistory {
    bool (*everyOperation)(const HistoryOperation&) = nullptr;
    bool (*everyDebit)(const HistoryPosting&) = nullptr;
    bool (*everyDay)(int day, int month) = nullptr;
    Str fileName;                                // the form's file, for the stop text
    void (*showForm)(StrView fileName) = nullptr;  // the form's text shown after an error
};

// A posting as the build applied it (the batch export of postings).
struct AppliedEntry {
    int month = 0, day = 0, operationNumber = 0;
    const Account* debit = nullptr;
    const Account* credit = nullptr;
    double amount = 0;
    const Operation* operation = nullptr;
};

// Entry points the layers above fill.
struct BalanceHooks {
    // Told of every turnover posting applied (parameter assignments are not); null: nobody.
    void (*posted)(const AppliedEntry&) = nullptr;
    // Walks an operation's kind path and generates its postings into the sink: false with the
    // error text.
    bool (*generate)(Operation& op, int month, int operationNumber, PostingSink& sink, Str* error) = nullptr;
    // Compiles the rules when they are outdated; false with the compiler's text in error.
    bool (*compileRules)(Str* error) = nullptr;
};

extern BalanceHooks balanceHooks;

// The entries of a build by the records of their pair. Each slot also holds what the build's
// short route has posted to the pair since the last flush: the entry and its ancestor pairs
// receive it only when flushPendingPairs runs (before any read of a correspondence and before a
// month is opened or the build ends), so a posting touches one slot instead of nine entries.
class PairSlots {
  public:
    struct Slot {
        const Account* debit = nullptr;
        const Account* credit = nullptr;
        CorrespondenceEntry* entry = nullptr;  // null: a free slot
        double pending = 0;
        bool queued = false;  // in the list of slots to flush
        bool linked = false;  // the entry's ancestor links are made
    };
    Slot* find(const Account* debit, const Account* credit);
    // Room for n pairs without growing.
    void reserve(std::size_t n);
    // A new slot for a pair that has none; pending amounts are flushed first when the table grows.
    Slot& insert(const Account* debit, const Account* credit, CorrespondenceEntry* entry);
    // Adds to the slot's pending amount for month `month`.
    void post(Slot& slot, int month, double amount);
    // Every pending amount into its entry and the entry's ancestors.
    void flush();
    bool anyPending() const { return !queued_.empty(); }  // possibly for entries since let go
    void clear();

  private:
    static std::size_t hashOf(const Account* debit, const Account* credit) {
        return std::size_t(mixBits(reinterpret_cast<uintptr_t>(debit), reinterpret_cast<uintptr_t>(credit)));
    }
    void place(const Slot& slot);
    void dropIfStale();
    uint64_t clearings_ = 0;  // of the correspondence list when the slots were made
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::vector<uint32_t> queued_;  // indices of the slots with pending amounts
    int pendingMonth_ = 0;
};

// Lookups the postings of one build repeat, kept for the length of the build (the chart and the
// correspondence list do not change while it runs): records by designation, entries by pair.
struct BuildLookups {
    FlatTable<DesignationKey, Account, DesignationKeyHash> debitRecords, creditRecords;
    PairSlots pairs;
    bool live = false;  // a build is running: outside one the tables may name what is gone

    void clear() {
        debitRecords.clear();
        creditRecords.clear();
        pairs.clear();
    }
};

struct BalanceState {
    BuildLookups lookups;
    MonthBuild months[13];    // 1..12
    int historyDay = 1;       // the next day EVERYDAY has to run for
    // The month opened last (the running month of every record) and the chart it was built on.
    int liveMonth = 0;
    uint64_t liveGeneration = 0;
    // The chart the months were built on: a chart read again (or changed behind the marks) has
    // caches of its own, so every month is built again.
    uint64_t builtGeneration = 0;
    BalanceHistory* history = nullptr;
    // Where the last build stopped (the operations screen goes there); 0 when it did not.
    int stopMonth = 0, stopOperation = 0;
    // The months replayed by the last build (bit m), and those of them added in from digests
    // made on other threads, for the tests and the benchmark.
    uint16_t replayedMonths = 0;
    uint16_t digestedMonths = 0;
    ShortString<30> periodStartText, periodEndText;
    // Time spent in the posting steps, in units of 16 processor counts.
    uint64_t profileTotal = 0;
};

extern BalanceState balance;

// Forgets every month built; the caches stay as they are.
void resetBalance();

// The build (a first month, b last month, c operation limit, d up to the current operation).
// True when it ran to its end; false after a stop, with runError set.
bool buildBalance(int firstMonth, int lastMonth, int operationLimit, bool upToCurrent);

// The build the screens and the forms ask for: the period, up to the journal's current operation
// when "Баланс до текущей" is on and a month is loaded.
bool buildBalanceForPeriod();

// Months m..12 must be built again.
void invalidateFrom(int month);
// Everything: every month and the compiled rules.
void invalidateAll();
// The compiled rules are outdated (the balance with them).
void invalidateRules();

// Every record (children first) and correspondence entry opens month m for accumulation,
// committing the running month; the extra parameters drop their values of the month.
void openMonth(int month);

// An amount on the debit (credit) side of a record and of each of its ancestors, with the sign
// checks and the "ta" facts. False after a stop.
bool applyDebit(Account& record, double amount, int month, int day, StrView otherDesignation, int operationNumber,
                StrView operationText);
bool applyCredit(Account& record, double amount, int month, int day, StrView otherDesignation,
                 int operationNumber, StrView operationText);

// The cross turnover of a pair and of its ancestor pairs: null when a designation does not
// resolve. addToEntry for an entry already found (the compile-time one).
CorrespondenceEntry* addCorrespondence(StrView debit, StrView credit, int month, double amount);
void addToEntry(CorrespondenceEntry& entry, int month, double amount);

// The amounts a build has posted to pairs but not yet to their entries go there now; every read
// of a correspondence's running amount comes after it.
void flushPendingPairs();

// The running turnovers (and parameters) of every record and correspondence as they stand now
// become the period-start values.
void takeStartSnapshot();

// The text of an operation's kind path: each non-empty element and a blank; a question as its
// text without "?", a blank and the answer.
Str kindPathText(const Operation& op);

}  // namespace kvl

// Months of a plain build digested on threads of their own. When no history section, sign check,
// fact or listener wants the postings one by one, a month's turnovers depend on its own
// operations alone: its file is read and its operations taken through the short route of the
// rules into the sums the month adds to each record and to each pair, while the engine builds the
// months before it. The engine then takes the digests in month order and adds them in: the
// records' sums itself, and for the pairs it finds (or makes, in the replay's order) each pair's
// entry and hands the month back to the threads, which sum the amounts into the month's column
// of every entry reached while the engine goes on with the next month. The entries of the first
// month's pairs are made while that month is still being digested.
//
// A digest touches nothing outside itself: the rules are walked with lookups of its own, records
// are found in a copy of the chart's index made when the digests start, and the file is read
// with a stream of its own. A month with any operation the short route cannot take (or a file
// that cannot be read) is left to the engine, which then replays it and every later month
// itself, after stopping the digests: the general route may run programs, which must not meet
// the threads.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "accounts/account_record.h"
#include "accounts/correspondence.h"
#include "rules/compiled_posting.h"
#include "rules/rule_node.h"

namespace kvl {

// What a month adds to a record (and each record to itself: its ancestors have their own sums).
struct RecordSums {
    Account* record = nullptr;
    double debit = 0, credit = 0;
};
// What a month adds to the pair of two records; known: the entry the rules compiler made for the
// posting, when it did; entry: the pair's entry, found by the engine for sumIntoColumn.
struct PairSum {
    Account* debit = nullptr;
    Account* credit = nullptr;
    CorrespondenceEntry* known = nullptr;
    double amount = 0;
    CorrespondenceEntry* entry = nullptr;
};
// The profile's clock counts of a compiled posting in the month.
struct PostingClock {
    CompiledPosting* posting = nullptr;
    RuleNode* node = nullptr;
    uint64_t clock = 0;
};

struct MonthDigest {
    // Asked: the month; the operations after operationLimit (-1: none) and those of a day after
    // cutAfterDay are left out; the first operation must fall on snapshotDay or later (0: any),
    // the period-start snapshot being taken before it; the fingerprint is wanted.
    int month = 0;
    int operationLimit = -1;
    int cutAfterDay = INT_MAX;
    int snapshotDay = 0;
    bool fingerprinted = false;

    enum class Outcome : uint8_t {
        none,     // not made (yet)
        missing,  // the month has no file: an empty month
        whole,    // every operation taken
        general,  // the engine must replay the month itself
    };
    Outcome outcome = Outcome::none;
    int count = 0;         // operations taken
    int firstDay = 0;      // of the first operation taken
    int lastDay = 0;       // of the last one
    int highestDay = 0;    // of all of them
    bool cut = false;      // operations were left out by a limit
    uint64_t fingerprint = 0;
    std::vector<RecordSums> records;  // every record touched, in no particular order
    std::vector<PairSum> pairs;       // in the order of their first posting
    std::vector<PostingClock> clocks;
    uint64_t clockTotal = 0;     // the profile's counts of the month
    uint64_t profileUnits = 0;   // the same in units of 16, rounded down per operation
    const RuleNode* lastGroup = nullptr;  // where the walk of the last operation ended
};

// How the engine digests months; the tests set it.
struct MonthDigestOptions {
    bool on = true;
    int threads = -1;  // besides the engine's own; -1: one fewer than the processors (at most 11)
};
extern MonthDigestOptions monthDigestOptions;

// The digests of one build.
class MonthDigests {
  public:
    MonthDigests();
    ~MonthDigests();
    MonthDigests(const MonthDigests&) = delete;
    MonthDigests& operator=(const MonthDigests&) = delete;

    // Starts on the requests (in ascending months) with the threads of monthDigestOptions. False
    // (and nothing started) when the chart cannot be copied for the threads (two records share a
    // designation) or the rules are not compiled.
    bool start(std::vector<MonthDigest> requests);
    // The digest of the month, when it was asked for: waited for, or made here when no thread
    // has taken it yet. Null for a month not asked for. While the engine waits for the first
    // month asked, meanwhile is given its pairs (debit, credit, known) in order as they are
    // first met, as many as are published.
    using PairsMet = std::function<void(Account&, Account&, CorrespondenceEntry*)>;
    MonthDigest* take(int month, const PairsMet& meanwhile = nullptr);
    // Hands a digest taken, the entry of each of its pairs found, to a free thread, which sets
    // the month's column (monthAmount) of every entry its pairs reach, theirs and their
    // ancestors', to the sum they add to it. Until finishSums the engine changes neither that
    // column nor those entries' ancestor links, and frees no entry.
    void sumIntoColumn(MonthDigest& d);
    // Waits for the sums handed, making here those no thread has taken.
    void finishSums();
    // Cancels the threads and waits for those that may still work on the engine's data; idle
    // ones are left to end on their own (joinStopped). The digests not taken and the sums not
    // finished are lost.
    void stop();
    // Waits for the threads of stopped digests that are still ending.
    static void joinStopped();
    bool running() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;  // and each of its threads
};

}  // namespace kvl

// Months digested on threads of their own.
#include "balance/month_digest.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "accounts/chart.h"
#include "balance/month_fingerprint.h"
#include "journal/month_stream.h"
#include "rules/posting_generation.h"
#include "rules/rules_state.h"

namespace kvl {

MonthDigestOptions monthDigestOptions;

namespace {

// The threads of digests stopped when idle: they end on their own, freeing what they hold beside
// the engine's next work, and are joined when digests start again and when the program ends.
struct Retired {
    std::mutex mutex;
    std::vector<std::thread> threads;

    void join() {
        std::vector<std::thread> ending;
        {
            std::lock_guard lock(mutex);
            ending.swap(threads);
        }
        for (std::thread& t : ending)
            t.join();
    }
    ~Retired() { join(); }
};
Retired retired;

struct PointerHash {
    std::size_t operator()(const void* p) const { return std::size_t(mixBits(reinterpret_cast<uintptr_t>(p), 0)); }
};

// A record's place in the sums, with the places of the records a posting to it also reaches:
// itself, its account, the plan root.
struct RecordLinks {
    uint32_t chain[3] = {};
    int length = 0;
};

// The records of the chart numbered for the sums.
struct RecordIndex {
    FlatTable<const Account*, RecordLinks, PointerHash> links;
    std::vector<RecordLinks> store;
    std::vector<Account*> records;  // by number

    // False when some record's line of ancestors is not as the engine's is (longer than three
    // or outside the chart).
    bool make() {
        links.clear();
        store.clear();
        records.clear();
        forEachRecord([this](Account& r) { records.push_back(&r); });
        store.resize(records.size());
        FlatTable<const Account*, uint32_t, PointerHash> numbers;
        std::vector<uint32_t> number(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            number[i] = uint32_t(i);
            numbers.insert(records[i], &number[i]);
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            RecordLinks& l = store[i];
            for (const Account* r = records[i]; r != nullptr; r = r->parent) {
                const uint32_t* n = numbers.find(r);
                if (n == nullptr || l.length == 3) return false;
                l.chain[l.length++] = *n;
                if (isPlanRoot(*r)) break;
            }
            links.insert(records[i], &l);
        }
        return true;
    }
};

// A small open-addressed table from a key to a place in a vector of the month.
template <typename Key, typename KeyHash>
class PlaceTable {
  public:
    // The place of the key, or the next free place (added) with *added set.
    uint32_t placeOf(const Key& key, uint32_t next, bool* added) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = KeyHash{}(key) & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.place == 0) {
                s = Slot{key, next + 1};
                ++used_;
                *added = true;
                return next;
            }
            if (s.key == key) {
                *added = false;
                return s.place - 1;
            }
        }
    }
    void clear() {
        for (Slot& s : slots_)
            s.place = 0;
        used_ = 0;
    }

  private:
    struct Slot {
        Key key{};
        uint32_t place = 0;  // 0: free, else the place + 1
    };
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old)
            if (s.place != 0) {
                std::size_t i = KeyHash{}(s.key) & mask;
                while (slots_[i].place != 0)
                    i = (i + 1) & mask;
                slots_[i] = s;
            }
    }
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

struct PairKey {
    const Account* debit = nullptr;
    const Account* credit = nullptr;
    const CorrespondenceEntry* known = nullptr;
    bool operator==(const PairKey&) const = default;
};
struct PairKeyHash {
    std::size_t operator()(const PairKey& k) const {
        return std::size_t(mixBits(mixBits(reinterpret_cast<uintptr_t>(k.debit), reinterpret_cast<uintptr_t>(k.credit)),
                                   reinterpret_cast<uintptr_t>(k.known)));
    }
};

// What one thread keeps from month to month: its lookups of the rules, its sums.
struct Worker {
    GenerationLookups lookups;
    std::vector<double> debit, credit;
    std::vector<uint32_t> touched;
    std::vector<uint8_t> seen;
    PlaceTable<PairKey, PairKeyHash> pairs;
    PlaceTable<const CompiledPosting*, PointerHash> clocks;
    MonthStream stream;  // its blocks serve every month the thread digests
    // The entries a month's pairs reach, for sumIntoColumn.
    PlaceTable<const CorrespondenceEntry*, PointerHash> entries;
    std::vector<CorrespondenceEntry*> reached;
    std::vector<double> sums;
};

// Each pair's amount into its entry and the entries of its ancestor pairs, in the order of the
// pairs (as the engine adds them one by one), then each sum into the month's column.
void sumColumn(Worker& w, const MonthDigest& d) {
    w.entries.clear();
    w.reached.clear();
    w.sums.clear();
    auto add = [&w](CorrespondenceEntry* e, double amount) {
        bool added = false;
        const uint32_t place = w.entries.placeOf(e, uint32_t(w.reached.size()), &added);
        if (added) {
            w.reached.push_back(e);
            w.sums.push_back(0);
        }
        w.sums[place] += amount;
    };
    for (const PairSum& s : d.pairs) {
        add(s.entry, s.amount);
        for (CorrespondenceEntry* a : s.entry->ancestors)
            if (a != nullptr) add(a, s.amount);
    }
    for (std::size_t i = 0; i < w.reached.size(); ++i)
        w.reached[i]->monthAmount[d.month - 1] = w.sums[i];
}

// One leg of a posting up its record's line: false when the record is not in the chart.
bool addUp(Worker& w, const RecordIndex& index, const Account* record, double amount, bool debitSide) {
    const RecordLinks* l = index.links.find(record);
    if (l == nullptr) return false;
    std::vector<double>& sums = debitSide ? w.debit : w.credit;
    for (int i = 0; i < l->length; ++i) {
        const uint32_t n = l->chain[i];
        sums[n] += amount;
        if (!w.seen[n]) {
            w.seen[n] = 1;
            w.touched.push_back(n);
        }
    }
    return true;
}

}  // namespace

struct MonthDigests::Shared {
    enum : uint8_t { pending, running, done };

    ChartRecords chartRecords;
    RecordIndex index;
    std::vector<MonthDigest> digests;
    std::unique_ptr<std::atomic<uint8_t>[]> states;
    std::atomic<std::size_t> nextJob{0};
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::thread> threads;
    Worker own;  // the engine's thread's
    // Under the mutex: the digests handed for their columns, how many of them were taken, how
    // many are being summed.
    std::vector<MonthDigest*> columns;
    std::size_t columnsTaken = 0;
    int summing = 0;
    std::condition_variable handed;
    // The pairs of the first digest, published as they are first met (up to previewCapacity),
    // for the engine to make their entries while it waits for that month.
    struct Preview {  // left unset until published: only the pages written are ever touched
        Account* debit;
        Account* credit;
        CorrespondenceEntry* known;
    };
    static constexpr std::size_t previewCapacity = 16384;
    std::unique_ptr<Preview[]> preview{new Preview[previewCapacity]};
    std::atomic<std::size_t> previewed{0};

    void prepare(Worker& w) {
        w.lookups.live = true;
        w.lookups.chartRecords = &chartRecords;
        w.debit.assign(index.records.size(), 0);
        w.credit.assign(index.records.size(), 0);
        w.seen.assign(index.records.size(), 0);
    }

    void digest(Worker& w, MonthDigest& d);

    // A pair of the first digest, for the engine waiting for it; woken every 256 pairs.
    void publish(const PairSum& pair) {
        const std::size_t n = previewed.load(std::memory_order_relaxed);
        if (n == previewCapacity) return;
        preview[n] = Preview{pair.debit, pair.credit, pair.known};
        previewed.store(n + 1, std::memory_order_release);
        if ((n + 1) % 256 == 0) {
            { std::lock_guard lock(mutex); }
            finished.notify_all();
        }
    }

    void run() {
        Worker w;
        prepare(w);
        for (;;) {
            const std::size_t j = nextJob.fetch_add(1);
            if (cancel.load(std::memory_order_relaxed)) return;
            if (j >= digests.size()) break;
            uint8_t expected = pending;
            if (!states[j].compare_exchange_strong(expected, running)) continue;  // the engine took it
            digest(w, digests[j]);
            {
                std::lock_guard lock(mutex);
                states[j].store(done);
            }
            finished.notify_all();
        }
        // Then the columns handed, until the digests stop.
        std::unique_lock lock(mutex);
        for (;;) {
            handed.wait(lock, [this] { return cancel.load() || columnsTaken < columns.size(); });
            if (cancel.load()) return;
            sumTaken(w, lock);
        }
    }
    // Sums the next column handed, with the mutex held before and after.
    void sumTaken(Worker& w, std::unique_lock<std::mutex>& lock) {
        MonthDigest* d = columns[columnsTaken++];
        ++summing;
        lock.unlock();
        sumColumn(w, *d);
        lock.lock();
        --summing;
        finished.notify_all();
    }
};

void MonthDigests::Shared::digest(Worker& w, MonthDigest& d) {
    using Outcome = MonthDigest::Outcome;
    MonthStream& stream = w.stream;
    if (!stream.start(monthBit(d.month))) {
        d.outcome = Outcome::general;
        return;
    }
    if (!stream.open(d.month)) {
        d.outcome = stream.status == MonthReadState::Status::missing ? Outcome::missing : Outcome::general;
        return;
    }
    w.touched.clear();
    w.pairs.clear();
    w.clocks.clear();
    d.records.clear();
    d.pairs.clear();
    d.clocks.clear();
    // Whatever stops the digest halfway leaves the sums to be emptied.
    auto giveUp = [&](Outcome outcome) {
        for (uint32_t n : w.touched) {
            w.debit[n] = w.credit[n] = 0;
            w.seen[n] = 0;
        }
        w.touched.clear();
        d.pairs.clear();
        d.clocks.clear();
        d.outcome = outcome;
    };
    uint64_t fingerprint = fingerprintSeed;
    const int count = int(stream.recordCount);
    LeanOperation lean;
    for (int n = 1; n <= count; ++n) {
        if (d.operationLimit >= 0 && n > d.operationLimit) {
            d.cut = true;
            break;
        }
        if ((n & 511) == 0 && cancel.load(std::memory_order_relaxed)) return giveUp(Outcome::general);
        const Operation* op = stream.next();
        if (op == nullptr) break;
        const int day = op->day;
        if (n == 1 && day < d.snapshotDay) return giveUp(Outcome::general);  // the snapshot falls inside
        if (day > d.cutAfterDay) {
            d.cut = true;
            break;
        }
        if (d.fingerprinted) fingerprint = withOperation(fingerprint, *op);
        const uint64_t started = profileClock();
        if (!resolveLeanOperation(w.lookups, *op, &lean)) return giveUp(Outcome::general);
        const LeanGroup& g = *lean.plan;
        for (int k = 0; k < g.postingCount; ++k) {
            const CompiledPosting& c = *g.postings[k].compiled;
            const double amount = leanAmount(c, *op);
            if (!addUp(w, index, lean.debits[k], amount, true) || !addUp(w, index, lean.credits[k], amount, false))
                return giveUp(Outcome::general);
            bool added = false;
            const PairKey key{lean.debits[k], lean.credits[k], c.correspondence};
            const uint32_t place = w.pairs.placeOf(key, uint32_t(d.pairs.size()), &added);
            if (added) {
                d.pairs.push_back(PairSum{lean.debits[k], lean.credits[k], c.correspondence, 0});
                if (&d == &digests[0]) publish(d.pairs.back());
            }
            d.pairs[place].amount += amount;
        }
        // The time of the operation, shared among its postings as the engine's short route does.
        const uint64_t spent = profileClock() - started;
        d.clockTotal += spent;
        d.profileUnits += spent / 16;
        const int applied = g.postingCount;
        const uint64_t share = applied <= 1 ? spent : spent / uint64_t(applied);
        for (int k = 0; k < applied; ++k) {
            const LeanPosting& p = g.postings[k];
            bool added = false;
            const uint32_t place = w.clocks.placeOf(p.compiled, uint32_t(d.clocks.size()), &added);
            if (added) d.clocks.push_back(PostingClock{p.compiled, p.node, 0});
            d.clocks[place].clock += k == 0 ? spent - share * uint64_t(applied - 1) : share;
        }
        if (++d.count == 1) d.firstDay = day;
        d.lastDay = day;
        if (day > d.highestDay) d.highestDay = day;
        d.lastGroup = lean.group;
    }
    if (stream.status == MonthReadState::Status::readError) return giveUp(Outcome::general);
    stream.close();
    d.records.reserve(w.touched.size());
    for (uint32_t n : w.touched) {
        d.records.push_back(RecordSums{index.records[n], w.debit[n], w.credit[n]});
        w.debit[n] = w.credit[n] = 0;
        w.seen[n] = 0;
    }
    w.touched.clear();
    d.fingerprint = fingerprint;
    d.outcome = Outcome::whole;
}

MonthDigests::MonthDigests() = default;

MonthDigests::~MonthDigests() {
    stop();
}

void MonthDigests::joinStopped() {
    retired.join();
}

bool MonthDigests::start(std::vector<MonthDigest> requests) {
    stop();
    shared_.reset();
    retired.join();
    if (requests.empty() || !rules.rulesCompiled || rules.rulesRoot == nullptr) return false;
    auto s = std::make_shared<Shared>();
    s->chartRecords.make();
    if (!s->chartRecords.usable || !s->index.make()) return false;
    s->digests = std::move(requests);
    s->states = std::make_unique<std::atomic<uint8_t>[]>(s->digests.size());
    for (std::size_t j = 0; j < s->digests.size(); ++j)
        s->states[j].store(Shared::pending);
    s->prepare(s->own);
    int threads = monthDigestOptions.threads;
    if (threads < 0) {
        const int processors = int(std::thread::hardware_concurrency());
        threads = processors > 1 ? processors - 1 : 0;
        if (threads > 11) threads = 11;
    }
    if (threads > int(s->digests.size())) threads = int(s->digests.size());
    for (int t = 0; t < threads; ++t) {
        try {
            s->threads.emplace_back([s] { s->run(); });
        } catch (const std::system_error&) {
            break;  // the engine's thread makes what the others do not
        }
    }
    shared_ = std::move(s);
    return true;
}

MonthDigest* MonthDigests::take(int month, const PairsMet& meanwhile) {
    if (!shared_) return nullptr;
    Shared& s = *shared_;
    std::size_t j = 0;
    while (j < s.digests.size() && s.digests[j].month != month)
        ++j;
    if (j == s.digests.size()) return nullptr;
    uint8_t expected = Shared::pending;
    if (s.states[j].compare_exchange_strong(expected, Shared::running)) {
        s.digest(s.own, s.digests[j]);
        s.states[j].store(Shared::done);
        return &s.digests[j];
    }
    std::unique_lock lock(s.mutex);
    std::size_t given = 0;
    for (;;) {
        const bool done = s.states[j].load() == Shared::done;
        if (j == 0 && meanwhile) {
            const std::size_t published = s.previewed.load(std::memory_order_acquire);
            if (given < published) {
                lock.unlock();
                for (; given < published; ++given) {
                    const Shared::Preview& p = s.preview[given];
                    meanwhile(*p.debit, *p.credit, p.known);
                }
                lock.lock();
                continue;
            }
        }
        if (done) break;
        s.finished.wait(lock);
    }
    return &s.digests[j];
}

void MonthDigests::sumIntoColumn(MonthDigest& d) {
    if (!shared_) return;
    Shared& s = *shared_;
    {
        std::lock_guard lock(s.mutex);
        s.columns.push_back(&d);
    }
    s.handed.notify_one();
}

void MonthDigests::finishSums() {
    if (!shared_) return;
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    for (;;) {
        if (s.columnsTaken < s.columns.size()) {
            s.sumTaken(s.own, lock);
        } else if (s.summing == 0) {
            return;
        } else {
            s.finished.wait(lock);
        }
    }
}

void MonthDigests::stop() {
    if (!shared_) return;
    Shared& s = *shared_;
    bool idle = true;  // every digest made and every sum in: the threads touch nothing but their own
    {
        std::lock_guard lock(s.mutex);
        s.cancel.store(true);
        for (std::size_t j = 0; j < s.digests.size(); ++j)
            if (s.states[j].load() != Shared::done) idle = false;
        if (s.columnsTaken < s.columns.size() || s.summing > 0) idle = false;
    }
    s.handed.notify_all();
    if (idle) {
        std::lock_guard lock(retired.mutex);
        for (std::thread& t : s.threads)
            retired.threads.push_back(std::move(t));
    } else {
        for (std::thread& t : s.threads)
            t.join();
    }
    s.threads.clear();
    shared_.reset();
}

bool MonthDigests::running() const {
    return shared_ != nullptr;
}

}  // namespace kvl

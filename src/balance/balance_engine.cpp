// The balance build: months replayed through the rules into the turnover caches.
#include "balance/balance_engine.h"

#include <cmath>
#include <cstring>

#include "accounts/balance_read.h"
#include "accounts/chart.h"
#include "accounts/posting_checks.h"
#include "balance/extra_parameters.h"
#include "balance/month_digest.h"
#include "balance/month_fingerprint.h"
#include "facts/fact_store.h"
#include "journal/loaded_month.h"
#include "journal/month_editing.h"
#include "journal/month_file.h"
#include "journal/month_stream.h"
#include "rules/rules_state.h"
#include "runtime/number_text.h"
#include "session/options.h"
#include "session/period.h"
#include "session/rebuild_marks.h"
#include "session/run_error.h"
#include "terminal/input.h"
#include "terminal/screen.h"
#include "terminal/terminal_driver.h"
#include "ui/messages.h"

namespace kvl {

BalanceHooks balanceHooks;
BalanceState balance;

void resetBalance() {
    BalanceHistory* const history = balance.history;  // the form run that installed it removes it
    balance = BalanceState();
    balance.history = history;
}

namespace {

constexpr auto buildingPrefix = cp866(" Постpоение баланса: ");
constexpr auto escHint = cp866("                               \\Е\\s\\с-остановить");
constexpr auto operationSuffix = cp866("-ю оп.");

// A key waiting that is Esc. The mailbox is read without the pause of keyPressed, which would
// cost the build 5 ms at every check; only a console served inline (the tests') needs it.
bool escWaiting() {
    if (!(input.mailbox.load(std::memory_order_acquire) & mailboxAvailable)) {
        if (!(screen.driver && screen.driver->inlineMode())) return false;
        if (!keyPressed()) return false;
    }
    return getKey() == keyEsc;
}

void setBit(uint16_t& set, int month) {
    set = uint16_t(set | (1u << month));
}
void clearBit(uint16_t& set, int month) {
    set = uint16_t(set & ~(1u << month));
}

// --- Marks ------------------------------------------------------------------------------------

// The marks others set (journal changes, the period keys, the chart and the rules) turned into
// the months' own flags.
void takeMarks() {
    for (int m = rebuildMarks.outdatedFromMonth; m <= 12; ++m)
        balance.months[m].built = false;
}

// The month menu shows from which month on the balance is out of date.
void publishMarks() {
    int first = 13;
    for (int m = 1; m <= 12; ++m)
        if (!balance.months[m].built) {
            first = m;
            break;
        }
    rebuildMarks.outdatedFromMonth = first;
}

// What a build asks of month m: all of it, or up to an operation or a day.
struct MonthRequest {
    int operationLimit = 0;  // 0: none
    int dayLimit = 31;
};

bool satisfies(const MonthBuild& b, const MonthRequest& r) {
    if (!b.built) return false;
    if (!b.cut)
        return (r.operationLimit == 0 || r.operationLimit >= b.operationCount) && b.lastDay <= r.dayLimit;
    return b.operationLimit == r.operationLimit && b.dayLimit == r.dayLimit;
}

// --- Sign checks and facts --------------------------------------------------------------------

bool signChecked(const Account& record, int month) {
    if (isPlanRoot(record) || record.parent == nullptr) return true;
    const bool sub = isSubaccount(record);
    const uint8_t letter = sub ? record.parent->typeLetter : record.typeLetter;
    if (letter != typeActive && letter != typePassive) return true;
    const double b = kvl::balanceAt(record, month);
    Str text;
    if (letter == typeActive && b < -0.01)
        text = sub ? StrView(cp866("Отpицательный остаток активного субсчета "))
                   : StrView(cp866("Отpицательный остаток активного счета "));
    else if (letter == typePassive && b > 0.01)
        text = sub ? StrView(cp866("Положительный остаток пассивного субсчета "))
                   : StrView(cp866("Положительный остаток пассивного счета "));
    else
        return true;
    raiseRunError(text + record.designation + cp866(" ") + displayName(record), keyAltF2);
    return false;
}

void recordFact(const Account& record, double debit, double credit, int month, int day, StrView other,
                int operationNumber, StrView operationText) {
    Str text(operationText);
    if (text.length() == 1) text.append(intToText(operationNumber, 0));
    recordPostingFact(FactDate{int16_t(period.workingYear), uint8_t(month), uint8_t(day)}, record.designation,
                      debit, credit, other, kvl::balanceAt(record, month), text);
}

template <bool debitSide>
bool applyUp(Account& record, double amount, int month, int day, StrView other, int operationNumber,
             StrView operationText) {
    const bool facts = month >= 1 && month <= 12 && options.monthFacts[month] && std::fabs(amount) > 0.001;
    for (Account* r = &record; r != nullptr; r = r->parent) {
        if constexpr (debitSide)
            r->runningDebit += amount;  // fields of a packed record: no reference to them
        else
            r->runningCredit += amount;
        if (options.checkEachPosting && !signChecked(*r, month)) return false;
        if (isPlanRoot(*r)) break;
        if (facts)
            recordFact(*r, debitSide ? amount : 0, debitSide ? 0 : amount, month, day, other, operationNumber,
                       operationText);
    }
    return true;
}

// --- Correspondences --------------------------------------------------------------------------

void addRunning(CorrespondenceEntry& e, int month, double amount) {
    e.runningMonth = int16_t(month);
    e.runningAmount += amount;
}

// A record with its ancestors: itself, its account when it is a subaccount, the plan root.
int lineage(const Account& record, const Account* out[3]) {
    int n = 0;
    for (const Account* r = &record; r != nullptr; r = r->parent) {
        out[n++] = r;
        if (isPlanRoot(*r) || n == 3) break;
    }
    return n;
}

// The entry of a pair: from the build's lookups, else by its key, else made.
CorrespondenceEntry& pairEntry(const Account& debit, const Account& credit, int month) {
    BuildLookups& lookups = balance.lookups;
    if (lookups.live)
        if (PairSlots::Slot* slot = lookups.pairs.find(&debit, &credit)) return *slot->entry;
    CorrespondenceEntry* e = findCorrespondence(debit.designation, credit.designation);
    if (e == nullptr) e = &newCorrespondence(debit.designation, credit.designation, month);
    if (lookups.live) lookups.pairs.insert(&debit, &credit, e);
    return *e;
}

// The links of an entry to the entries of its ancestor pairs, made when they are missing (the
// entries the rules compiler makes have none yet).
void linkAncestors(CorrespondenceEntry& e, const Account& debit, const Account& credit, int month) {
    if (e.ancestors[0] != nullptr) return;
    const Account* ds[3];
    const Account* cs[3];
    const int nd = lineage(debit, ds), nc = lineage(credit, cs);
    int links = 0;
    for (int i = 0; i < nd; ++i)
        for (int j = 0; j < nc; ++j) {
            if (i == 0 && j == 0) continue;
            CorrespondenceEntry* a = &pairEntry(*ds[i], *cs[j], month);
            if (a != &e && links < correspondenceLinkCount) e.ancestors[links++] = a;
        }
}

// The pair's entry (the rules compiler's own when known) with its ancestors linked.
CorrespondenceEntry& linkedEntry(const Account& debit, const Account& credit, CorrespondenceEntry* known, int month) {
    CorrespondenceEntry& e = known != nullptr ? *known : pairEntry(debit, credit, month);
    linkAncestors(e, debit, credit, month);
    return e;
}

// --- Building ---------------------------------------------------------------------------------

struct Build {
    int a = 1, b = 12, c = 0;
    bool d = false;
    bool firstReplay = true;
    int stopMonth = 0, stopOperation = 0;
    int lastProcessed = 0, lastProcessedDay = 0;
    int shownMonth = 0, shownPercent = -1;  // the progress on the status line
    // The months whose pairs the digests' threads sum into the entries' columns (bit m), from
    // the month the entries were opened for them all (0: none yet).
    int columnsFrom = 0;
    uint16_t columnMonths = 0;
    bool lastColumn = false;  // the last month was merged so
};

bool stopped() {
    return runError.abortRequested || !runError.runErrorText.empty();
}

// A history section failed: its form is shown, everything is built again, the build stops.
void historyStop() {
    BalanceHistory* h = balance.history;
    if (h->showForm) h->showForm(h->fileName);
    const Str file = h->fileName;
    invalidateAll();
    raiseRunError(historyErrorText + file, keyAltF2);
}

bool runDays(int month, int fromDay, int toDay) {
    BalanceHistory* h = balance.history;
    if (h == nullptr || h->everyDay == nullptr) return true;
    for (int day = fromDay; day <= toDay; ++day)
        if (!h->everyDay(day, month)) {
            historyStop();
            return false;
        }
    return true;
}

// The sink through which the rules hand the engine each pass and each posting of an operation.
class EngineSink final : public PostingSink {
  public:
    int month = 0;
    int day = 0;
    int operationNumber = 0;
    bool history = false;  // the history sections see this operation
    const Operation* operation = nullptr;
    // No history section, sign check, fact or listener wants the postings one by one: a posting
    // whose records are known takes the short route.
    bool plain = false;

    bool beforePass(const Operation& op, int n) override {
        BalanceHistory* h = balance.history;
        if (!history || h == nullptr || h->everyOperation == nullptr) return true;
        const Str kind = kindPathText(op);
        HistoryOperation o{day, month, n, op.amount, kind, op.comment};
        if (!h->everyOperation(o)) {
            historyStop();
            return false;
        }
        return true;
    }

    bool apply(const AppliedPosting& p) override {
        if (plain && p.parameterSlot == 0 && p.debitRecord != nullptr && p.creditRecord != nullptr) {
            applyPlain(*p.debitRecord, *p.creditRecord, p.pair, p.amount);
            return true;
        }
        if (!applyPosting(p)) return false;
        BalanceHistory* h = balance.history;
        if (!history || h == nullptr || h->everyDebit == nullptr) return true;
        HistoryPosting posted{day, month, operationNumber, p.amount, p.debit, p.credit};
        if (!h->everyDebit(posted)) {
            historyStop();
            return false;
        }
        return true;
    }

  private:
    // The record a posting names, checked once a build for each designation.
    static Account* record(StrView designation, Account* known, bool debitSide) {
        if (known != nullptr) return known;
        auto& seen = debitSide ? balance.lookups.debitRecords : balance.lookups.creditRecords;
        DesignationKey key;
        const bool keyed = balance.lookups.live && designationKey(designation, &key);
        if (keyed)
            if (Account* hit = seen.find(key)) return hit;
        Account* r = debitSide ? checkDebitAccount(designation) : checkCreditAccount(designation);
        if (r != nullptr && keyed) seen.insert(key, r);
        return r;
    }

    // The turnovers up both trees and the pair's amount, pending in its slot.
    void applyPlain(Account& debit, Account& credit, CorrespondenceEntry* known, double amount) {
        for (Account* r = &debit; r != nullptr; r = r->parent) {
            r->runningDebit += amount;
            if (isPlanRoot(*r)) break;
        }
        for (Account* r = &credit; r != nullptr; r = r->parent) {
            r->runningCredit += amount;
            if (isPlanRoot(*r)) break;
        }
        if (known != nullptr) {
            addToEntry(linkedEntry(debit, credit, known, month), month, amount);
            return;
        }
        PairSlots& pairs = balance.lookups.pairs;
        PairSlots::Slot* slot = pairs.find(&debit, &credit);
        if (slot == nullptr || !slot->linked) {
            linkedEntry(debit, credit, nullptr, month);  // made and linked; the table may have grown
            slot = pairs.find(&debit, &credit);
            slot->linked = true;
        }
        pairs.post(*slot, month, amount);
    }

    bool applyPosting(const AppliedPosting& p) {
        if (p.parameterSlot != 0) return setParameter(p.debit, month, p.parameterSlot, p.amount);
        Account* debit = record(p.debit, p.debitRecord, true);
        if (debit == nullptr) return false;
        Account* credit = record(p.credit, p.creditRecord, false);
        if (credit == nullptr) return false;
        const StrView text = operation ? StrView(operation->comment) : StrView();
        if (!applyDebit(*debit, p.amount, month, day, credit->designation, operationNumber, text)) return false;
        if (!applyCredit(*credit, p.amount, month, day, debit->designation, operationNumber, text)) return false;
        addToEntry(linkedEntry(*debit, *credit, p.pair, month), month, p.amount);
        if (balanceHooks.posted) balanceHooks.posted({month, day, operationNumber, debit, credit, p.amount, operation});
        return true;
    }
};

// The status line changes only with the percentage; it is drawn again only then.
void showProgress(Build& build, int month, int n, int count) {
    const int percent = count > 0 ? int(100 * int64_t(n) / count) : 100;
    if (month == build.shownMonth && percent == build.shownPercent) return;
    build.shownMonth = month;
    build.shownPercent = percent;
    Str text = buildingPrefix;
    Str name(monthNameCapital(month));
    while (name.length() < 9)
        name.push(' ');
    text.append(copySub(name, 1, 9));
    text.append(intToText(percent, 3));
    text.push('%');
    text.append(escHint);
    showStatus(text);
}

// The operations of a month: the loaded month from memory, any other from its file, through the
// build's read-ahead stream when it has one.
struct MonthSource {
    MonthStream* stream = nullptr;
    bool fromMemory = false;
    MonthFileReader reader;
    int count = 0;
    bool readError = false;
    Operation current;

    // False when the month has no file (an empty month).
    bool open(int month) {
        fromMemory = journal.loadedMonth == month;
        if (fromMemory) {
            count = operationCount();
            return true;
        }
        const bool opened = stream != nullptr ? stream->open(month) : reader.open(month);
        if (!opened) {
            readError = state().status == MonthReadState::Status::readError;
            return false;
        }
        count = int(state().recordCount);
        return true;
    }
    const MonthReadState& state() const {
        return stream != nullptr ? static_cast<const MonthReadState&>(*stream) : reader;
    }
    // Operation n (1-based, in order), one the generation may change (a copy of the loaded
    // month's, the reader's own record of a file's); null at the end.
    Operation* next(int n) {
        if (fromMemory) {
            current = operationAt(n);
            return &current;
        }
        Operation* op = stream != nullptr ? stream->next() : reader.next();  // its lengths come clamped
        if (op == nullptr) readError = state().status == MonthReadState::Status::readError;
        return op;
    }
    void close() {
        if (fromMemory) return;
        if (stream != nullptr)
            stream->close();
        else
            reader.close();
    }
};

// Month m may go on from its last replay: the records still hold its running state, nothing but
// operations behind those replayed can have changed, and the request keeps all of them.
bool mayResume(const Build& build, int m, const MonthRequest& request) {
    const MonthBuild& record = balance.months[m];
    const PeriodState& p = period;
    return record.resumable && balance.liveMonth == m && balance.liveGeneration == chart.generation &&
           balance.history == nullptr && !(m == p.periodStartMonth && p.periodStartDay != 1) &&
           m == build.b && (request.operationLimit == 0 || request.operationLimit >= record.operationCount) &&
           record.lastDay <= request.dayLimit && record.factsOn == options.monthFacts[m] &&
           record.checksOn == options.checkEachPosting;
}

// Reads operations 1..count of the source: true when they are those the fingerprint was made of.
bool samePrefix(MonthSource& source, const MonthBuild& record) {
    if (source.count < record.operationCount) return false;
    uint64_t h = fingerprintSeed;
    for (int n = 1; n <= record.operationCount; ++n) {
        const Operation* op = source.next(n);
        if (op == nullptr) return false;
        h = withOperation(h, *op);
    }
    return h == record.fingerprint;
}

MonthRequest requestOf(const Build& build, int m) {
    return {build.d && m == build.b ? build.c : 0, !build.d && m == build.b ? period.periodEndDay : 31};
}

// Every entry opened for month `month`; with columnsTo, the columns of the months from it to
// columnsTo are emptied too, for the digests to sum those months into.
void openEntries(int month, int columnsTo) {
    uint16_t columns = 0;
    for (int k = month; k <= columnsTo; ++k)
        columns = uint16_t(columns | (1u << k));
    for (CorrespondenceEntry* e = correspondences.head; e != nullptr; e = e->next) {
        const int c = e->runningMonth;
        if (c != month && c >= 1 && c <= 12 && e->runningAmount != 0) {
            e->monthAmount[c - 1] = e->runningAmount;
            clearBit(e->absentMonths, c);
        }
        setBit(e->absentMonths, month);
        e->runningAmount = 0;
        e->runningMonth = int16_t(month);
        if (columns != 0) {
            e->absentMonths = uint16_t(e->absentMonths | columns);
            for (int k = month; k <= columnsTo; ++k)
                e->monthAmount[k - 1] = 0;
        }
    }
}

// Opens month m: what each record (and, with entries, each correspondence entry) holds for the
// month before moves into that month's column, and the month starts from zero. A month summed
// into its column by the digests opens without its entries: they were opened for it at once.
void openMonthOf(int month, bool entries) {
    flushPendingPairs();
    forEachRecord([month](Account& r) {
        setBit(r.debitAbsentMonths, month);
        setBit(r.creditAbsentMonths, month);
        for (uint16_t& bits : r.parameterAbsentMonths)
            setBit(bits, month);
        const int c = r.runningMonth;
        if (c != month && c >= 1 && c <= 12) {
            if (r.runningDebit != 0) {
                r.monthDebit[c - 1] = r.runningDebit;
                clearBit(r.debitAbsentMonths, c);
            }
            if (r.runningCredit != 0) {
                r.monthCredit[c - 1] = r.runningCredit;
                clearBit(r.creditAbsentMonths, c);
            }
        }
        r.runningMonth = uint8_t(month);
        r.runningDebit = r.runningCredit = 0;
    });
    if (entries) openEntries(month, 0);
    dropMonth(month);
    if (month == period.periodStartMonth) forgetPeriodStartSnapshot();
    balance.liveMonth = month;
}

// Month m is replayed from its first operation: it is opened and its record starts anew.
void beginMonth(Build& build, int m, bool entries = true) {
    openMonthOf(m, entries);
    if (build.firstReplay) cutFrom(period.workingYear, m, 1);
    balance.months[m] = MonthBuild();
}

// The operations and limits of month m are set down: true after all of them were replayed.
void finishMonth(const Build& build, int m, uint64_t fingerprint, bool fromMemory) {
    MonthBuild& record = balance.months[m];
    record.built = true;
    if (record.cut) {
        record.operationCount = 0;  // counts only for a month replayed whole
    } else if (m == build.b) {
        record.resumable = true;
        record.fingerprint = fingerprint;
        if (fromMemory) journal.lowestChange = dirtyNone;  // every change replayed
        record.factsOn = options.monthFacts[m];
        record.checksOn = options.checkEachPosting;
        balance.liveGeneration = chart.generation;
    }
}

// Replays month m; false after a stop (the position is in build).
bool replayMonth(Build& build, int m, MonthStream* stream) {
    const PeriodState& p = period;
    MonthBuild& record = balance.months[m];
    const MonthRequest request = requestOf(build, m);
    balance.replayedMonths = uint16_t(balance.replayedMonths | (1u << m));
    MonthSource source;
    source.stream = stream;
    bool present = source.open(m);
    int first = 1;
    uint64_t fingerprint = fingerprintSeed;
    if (present && mayResume(build, m, request)) {
        // The loaded month knows what changed since it was replayed whole; a file is checked.
        if (source.fromMemory && journal.lowestChange > record.operationCount &&
            source.count >= record.operationCount) {
            first = record.operationCount + 1;
            fingerprint = record.fingerprint;
        } else if (samePrefix(source, record)) {
            first = record.operationCount + 1;
            fingerprint = record.fingerprint;
        } else {
            source.close();
            present = source.open(m);
        }
    }
    if (first == 1) beginMonth(build, m);
    build.firstReplay = false;
    record.resumable = false;
    record.built = false;
    record.operationLimit = request.operationLimit;
    record.dayLimit = request.dayLimit;
    if (!present) {
        if (source.readError) {
            raiseRunError(cp866(" Ошибка чтения файла ") + monthFileName(m), keyAltF2);
            build.stopMonth = m;
            return false;
        }
        record.built = true;
        return true;
    }
    EngineSink sink;
    sink.month = m;
    sink.plain = balance.history == nullptr && !options.checkEachPosting && !options.monthFacts[m] &&
                 balanceHooks.posted == nullptr;
    Str error;
    for (int n = first; n <= source.count; ++n) {
        if (build.d && m == build.b && n > build.c) {
            record.cut = true;
            break;
        }
        if (n % 10 == 0) {
            showProgress(build, m, n, source.count);
            if (escWaiting()) {
                raiseRunError(buildStoppedText, keyAltF2);
                build.stopMonth = m;
                build.stopOperation = n;
                source.close();
                return false;
            }
        }
        Operation* op = source.next(n);
        if (op == nullptr) break;
        const int day = op->day;
        if (!rebuildMarks.periodStartSnapshotValid && m == p.periodStartMonth && day >= p.periodStartDay)
            takeStartSnapshot();
        if (m == build.b && !build.d && day > p.periodEndDay) {
            record.cut = true;
            break;
        }
        if (m == build.b) fingerprint = withOperation(fingerprint, *op);
        sink.day = day;
        sink.operationNumber = n;
        sink.operation = op;
        sink.history = m >= build.a && day >= balance.historyDay;
        error.setLength(0);
        if (!balanceHooks.generate) {
            raiseRunError(cp866(" Пpоводки не могут быть сфоpмиpованы"), keyAltF6);
        } else {
            // The rules time each posting step; the profile total takes it in units of 16 counts.
            const uint64_t timedBefore = generation.profileTotal;
            if (!balanceHooks.generate(*op, m, n, sink, &error) && !stopped()) raiseRunError(error, keyAltF2);
            balance.profileTotal += (generation.profileTotal - timedBefore) / 16;
        }
        if (stopped()) {
            build.stopMonth = m;
            build.stopOperation = n;
            source.close();
            return false;
        }
        record.built = true;
        record.operationCount = n;
        if (day > record.lastDay) record.lastDay = day;
        build.lastProcessed = n;
        build.lastProcessedDay = day;
        if (m >= build.a && balance.history && balance.history->everyDay) {
            if (!runDays(m, balance.historyDay, day - 1)) {
                build.stopMonth = m;
                build.stopOperation = n;
                source.close();
                return false;
            }
            if (day > balance.historyDay) balance.historyDay = day;
        }
    }
    if (source.readError) {
        source.close();
        raiseRunError(cp866(" Ошибка чтения файла ") + monthFileName(m), keyAltF2);
        build.stopMonth = m;
        return false;
    }
    source.close();
    finishMonth(build, m, fingerprint, source.fromMemory);
    return true;
}

// --- Digested months --------------------------------------------------------------------------

// The months of the build that threads may digest: those replayed from their files through the
// rules' own generation, with nothing that wants the postings one by one.
std::vector<MonthDigest> digestRequests(const Build& build) {
    std::vector<MonthDigest> requests;
    const PeriodState& p = period;
    if (!monthDigestOptions.on || balance.history != nullptr || options.checkEachPosting ||
        balanceHooks.posted != nullptr || balanceHooks.generate != generateForBalance)
        return requests;
    for (int m = 1; m <= build.b; ++m) {
        const MonthBuild& record = balance.months[m];
        if (record.built || m == journal.loadedMonth || options.monthFacts[m]) continue;
        if (record.resumable && balance.liveMonth == m) continue;  // it may go on from where it stood
        MonthDigest d;
        d.month = m;
        d.operationLimit = build.d && m == build.b ? build.c : -1;
        d.cutAfterDay = !build.d && m == build.b ? p.periodEndDay : INT_MAX;
        d.snapshotDay = m == p.periodStartMonth ? p.periodStartDay : 0;
        d.fingerprinted = m == build.b;
        requests.push_back(std::move(d));
    }
    return requests;
}

// The sums handed to the digests' threads are in the months' columns: the months with an amount
// are marked present, and the last month's sums, once it was merged, become the running amounts
// it goes on from. Before any month is built otherwise, and at the end.
void closeColumns(Build& build, MonthDigests& digests) {
    if (build.columnsFrom == 0) return;
    digests.finishSums();
    const uint16_t months = build.columnMonths;
    const int b = build.b;
    const bool last = build.lastColumn, lastSummed = last && (months & (1u << b));
    for (CorrespondenceEntry* e = correspondences.head; e != nullptr; e = e->next) {
        for (int k = build.columnsFrom; k < b; ++k)
            if ((months & (1u << k)) && e->monthAmount[k - 1] != 0) clearBit(e->absentMonths, k);
        if (last) e->runningMonth = int16_t(b);
        if (lastSummed) {
            e->runningAmount = e->monthAmount[b - 1];
            e->monthAmount[b - 1] = 0;
        }
    }
    build.columnsFrom = 0;
    build.columnMonths = 0;
    build.lastColumn = false;
}

// Month m from its digest, as replayMonth would have built it, except that its pairs are summed
// into the month's column on the digests' threads (closeColumns completes them).
void mergeDigest(Build& build, int m, MonthDigest& d, MonthDigests& digests) {
    MonthBuild& record = balance.months[m];
    const MonthRequest request = requestOf(build, m);
    balance.replayedMonths = uint16_t(balance.replayedMonths | (1u << m));
    balance.digestedMonths = uint16_t(balance.digestedMonths | (1u << m));
    beginMonth(build, m, false);
    if (build.columnsFrom == 0) {
        // The entries are opened for all the months at once. A year meets a few times the pairs
        // of its first month: the tables of pairs are made that large at once, not grown by
        // halves as the months come.
        const std::size_t expected = correspondences.count + 4 * d.pairs.size();
        if (balance.lookups.live) balance.lookups.pairs.reserve(expected);
        chart.index.reservePairs(expected);
        openEntries(m, build.b);
        build.columnsFrom = m;
    }
    if (m == build.b) build.lastColumn = true;
    build.firstReplay = false;
    record.operationLimit = request.operationLimit;
    record.dayLimit = request.dayLimit;
    if (d.outcome == MonthDigest::Outcome::missing) {
        record.built = true;
        return;
    }
    showProgress(build, m, d.count, d.count);
    if (d.count > 0 && !rebuildMarks.periodStartSnapshotValid && m == period.periodStartMonth) takeStartSnapshot();
    for (const RecordSums& r : d.records) {
        r.record->runningDebit += r.debit;  // from the zero the month was opened with
        r.record->runningCredit += r.credit;
    }
    for (PairSum& s : d.pairs)
        s.entry = &linkedEntry(*s.debit, *s.credit, s.known, m);
    if (!d.pairs.empty()) {
        build.columnMonths = uint16_t(build.columnMonths | (1u << m));
        digests.sumIntoColumn(d);
    }
    for (const PostingClock& c : d.clocks) {
        c.posting->usageClock += c.clock;
        const uint64_t ticks = c.posting->usageClock / profileTickSize;
        c.node->usageTicks = ticks > UINT32_MAX ? UINT32_MAX : uint32_t(ticks);
    }
    generation.profileTotal += d.clockTotal;
    balance.profileTotal += d.profileUnits;
    generation.postings.clear();
    if (d.lastGroup != nullptr) rules.currentNode = const_cast<RuleNode*>(d.lastGroup);
    if (d.count > 0) {
        record.operationCount = d.count;
        record.lastDay = d.highestDay;
        build.lastProcessed = d.count;
        build.lastProcessedDay = d.lastDay;
    }
    record.cut = d.cut;
    finishMonth(build, m, d.fingerprint, false);
}

// The period of "Баланс до текущей": the end month becomes the journal month when that lies in
// or after the period's start, both months become it when it lies before.
void periodUpToMonth(int month) {
    PeriodState& p = period;
    const PeriodState before = p;
    if (month >= p.periodStartMonth) {
        p.periodEndMonth = month;
    } else {
        p.periodStartMonth = p.periodEndMonth = month;
    }
    const int last = daysInMonth(month, p.workingYear);
    if (p.periodStartDay > daysInMonth(p.periodStartMonth, p.workingYear))
        p.periodStartDay = daysInMonth(p.periodStartMonth, p.workingYear);
    if (p.periodEndDay > last) p.periodEndDay = last;
    if (p.periodStartMonth == p.periodEndMonth && p.periodEndDay < p.periodStartDay)
        p.periodEndDay = p.periodStartDay;
    if (p.periodStartMonth != before.periodStartMonth || p.periodStartDay != before.periodStartDay)
        forgetPeriodStartSnapshot();
}

void setPeriodTexts(const Build& build) {
    const PeriodState& p = period;
    balance.periodStartText = intToText(p.periodStartDay, 0) + cp866(" ") + monthNameGenitive(build.a);
    Str end;
    if (build.d) {
        end = intToText(build.lastProcessed, 0) + operationSuffix;
        end.push(' ');
        end.append(intToText(build.lastProcessed > 0 ? build.lastProcessedDay : p.periodEndDay, 0));
    } else {
        end = intToText(p.periodEndDay, 0);
    }
    balance.periodEndText = end + cp866(" ") + monthNameGenitive(build.b);
}

bool buildMonths(Build& build) {
    const PeriodState& p = period;
    // The month files to replay are digested on other threads, or read ahead while the months
    // before them are built.
    MonthMask files = 0;
    for (int m = 1; m <= build.b; ++m)
        if (!balance.months[m].built && m != journal.loadedMonth) files = MonthMask(files | monthBit(m));
    MonthDigests digests;
    MonthMask digested = 0;
    {
        std::vector<MonthDigest> requests = digestRequests(build);
        MonthMask asked = 0;
        for (const MonthDigest& d : requests)
            asked = MonthMask(asked | monthBit(d.month));
        if (digests.start(std::move(requests))) digested = asked;
    }
    MonthStream stream;
    MonthMask streamed = 0;
    auto readAhead = [&](MonthMask months) {
        streamed = months != 0 && stream.start(months) ? months : 0;
    };
    readAhead(MonthMask(files & ~digested));
    // Whichever way the months end, the sums handed to the threads are in before they stop.
    const bool built = [&] {
        for (int m = 1; m <= build.b; ++m) {
            balance.historyDay = m == build.a ? p.periodStartDay : 1;
            if (!balance.months[m].built) {
                bool merged = false;
                if (digested & monthBit(m)) {
                    // The first month's entries are made while it is digested.
                    MonthDigest* d = digests.take(m, [m](Account& debit, Account& credit, CorrespondenceEntry* known) {
                        linkedEntry(debit, credit, known, m);
                    });
                    // Esc is asked after as many operations as the replay would have asked it.
                    if (d->outcome != MonthDigest::Outcome::general && d->count >= 10 && escWaiting()) {
                        raiseRunError(buildStoppedText, keyAltF2);
                        build.stopMonth = m;
                        build.stopOperation = 1;
                        return false;
                    }
                    if (d->outcome != MonthDigest::Outcome::general) {
                        mergeDigest(build, m, *d, digests);
                        merged = true;
                    }
                }
                if (!merged && digested != 0) {
                    // The engine replays this month itself, and the general route may run programs:
                    // no digest runs beside it, and the months after it are read ahead again.
                    closeColumns(build, digests);
                    digests.stop();
                    digested = 0;
                    MonthMask rest = 0;
                    for (int k = m; k <= build.b; ++k)
                        rest = MonthMask(rest | (files & monthBit(k)));
                    readAhead(rest);
                }
                if (!merged && !replayMonth(build, m, (streamed & monthBit(m)) ? &stream : nullptr))
                    return false;
                if (!rebuildMarks.periodStartSnapshotValid && m == p.periodStartMonth) takeStartSnapshot();
            }
            if (m >= build.a) {
                const int last = m == build.b ? p.periodEndDay : daysInMonth(m, p.workingYear);
                if (!runDays(m, balance.historyDay, last)) {
                    build.stopMonth = m;
                    return false;
                }
            }
        }
        return true;
    }();
    closeColumns(build, digests);
    return built;
}

// The journal's month brought into the order of days, as the replay expects it. The operations
// before its lowest change were in order when it was last replayed whole.
void sortLoadedMonth() {
    const int count = operationCount();
    for (int i = journal.lowestChange > 2 ? journal.lowestChange : 2; i <= count; ++i) {
        const int d0 = operationDay(i - 1), d1 = operationDay(i);
        if (d1 < d0 || (d1 == d0 && operationPosition(i) < operationPosition(i - 1))) {
            sortMonth(false);
            return;
        }
    }
}

}  // namespace

// --- Pending pair amounts ---------------------------------------------------------------------

// A compilation emptied the correspondence list since the slots were made: their entries and
// what was pending for them are gone with it (the compilation marked every month anew).
void PairSlots::dropIfStale() {
    if (clearings_ == correspondences.clearings) return;
    clear();
    clearings_ = correspondences.clearings;
}

PairSlots::Slot* PairSlots::find(const Account* debit, const Account* credit) {
    dropIfStale();
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hashOf(debit, credit) & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.entry == nullptr) return nullptr;
        if (s.debit == debit && s.credit == credit) return &s;
    }
}

void PairSlots::place(const Slot& slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hashOf(slot.debit, slot.credit) & mask;
    while (slots_[i].entry != nullptr)
        i = (i + 1) & mask;
    slots_[i] = slot;
}

void PairSlots::reserve(std::size_t n) {
    dropIfStale();
    std::size_t size = slots_.empty() ? 1024 : slots_.size();
    while (size < 2 * n)
        size *= 2;
    if (size == slots_.size()) return;
    flush();  // the indices of the queued slots change
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot());
    for (const Slot& s : old)
        if (s.entry != nullptr) place(s);
}

PairSlots::Slot& PairSlots::insert(const Account* debit, const Account* credit, CorrespondenceEntry* entry) {
    dropIfStale();
    if ((used_ + 1) * 2 > slots_.size()) reserve(slots_.empty() ? 1 : slots_.size());
    Slot slot;
    slot.debit = debit;
    slot.credit = credit;
    slot.entry = entry;
    place(slot);
    ++used_;
    return *find(debit, credit);
}

void PairSlots::post(Slot& slot, int month, double amount) {
    if (month != pendingMonth_) flush();
    pendingMonth_ = month;
    if (!slot.queued) {
        slot.queued = true;
        queued_.push_back(uint32_t(&slot - slots_.data()));
    }
    slot.pending += amount;
}

void PairSlots::flush() {
    dropIfStale();
    const std::size_t n = queued_.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (k + 8 < n) __builtin_prefetch(slots_[queued_[k + 8]].entry);
        Slot& s = slots_[queued_[k]];
        addToEntry(*s.entry, pendingMonth_, s.pending);
        s.pending = 0;
        s.queued = false;
    }
    queued_.clear();
}

void PairSlots::clear() {
    slots_.clear();
    used_ = 0;
    queued_.clear();
}

void flushPendingPairs() {
    if (balance.lookups.pairs.anyPending()) balance.lookups.pairs.flush();
}

// --- Invalidation -----------------------------------------------------------------------------

void invalidateFrom(int month) {
    if (month < 1) month = 1;
    markBalanceFrom(month);
    for (int m = month; m <= 12; ++m)
        balance.months[m].built = false;
}

void invalidateAll() {
    invalidateFrom(1);
    rules.rulesCompiled = false;
}

void invalidateRules() {
    rules.rulesCompiled = false;
    markBalanceOutdated();
}

// --- Accumulation -----------------------------------------------------------------------------

void openMonth(int month) {
    openMonthOf(month, true);
}

bool applyDebit(Account& record, double amount, int month, int day, StrView otherDesignation, int operationNumber,
                StrView operationText) {
    return applyUp<true>(record, amount, month, day, otherDesignation, operationNumber, operationText);
}

bool applyCredit(Account& record, double amount, int month, int day, StrView otherDesignation,
                 int operationNumber, StrView operationText) {
    return applyUp<false>(record, amount, month, day, otherDesignation, operationNumber, operationText);
}

CorrespondenceEntry* addCorrespondence(StrView debit, StrView credit, int month, double amount) {
    const Account* d = findAccount(debit);
    const Account* c = findAccount(credit);
    if (d == nullptr || c == nullptr) return nullptr;
    CorrespondenceEntry* e = findCorrespondence(d->designation, c->designation);
    if (e == nullptr) e = &newCorrespondence(d->designation, c->designation, month);
    linkAncestors(*e, *d, *c, month);
    addToEntry(*e, month, amount);
    return e;
}

void addToEntry(CorrespondenceEntry& entry, int month, double amount) {
    addRunning(entry, month, amount);
    for (CorrespondenceEntry* a : entry.ancestors)
        if (a != nullptr) addRunning(*a, month, amount);
}

void takeStartSnapshot() {
    flushPendingPairs();
    const PeriodState& p = period;
    const bool firstDay = p.periodStartDay == 1;
    showStatus(snapshotAccountsText);
    forEachRecord([&](Account& r) {
        if (firstDay) {
            r.startDebit = r.startCredit = 0;
            return;
        }
        r.startDebit = r.runningDebit;
        r.startCredit = r.runningCredit;
        for (int k = 0; k < parameterSlotCount; ++k) {
            double sum = 0;
            for (int m = 1; m <= p.periodStartMonth && m <= 12; ++m)
                if ((r.parameterAbsentMonths[k] & (1u << m)) == 0) sum += r.parameters[k].monthChange[m - 1];
            r.parameters[k].startValue = sum;
        }
    });
    showStatus(snapshotPairsText);
    for (CorrespondenceEntry* e = correspondences.head; e != nullptr; e = e->next)
        e->startSnapshot = firstDay ? 0 : e->runningAmount;
    rebuildMarks.periodStartSnapshotValid = true;
}

Str kindPathText(const Operation& op) {
    Str text;
    for (const PathElement& e : op.path) {
        switch (elementKind(e)) {
            case ElementKind::empty:
                continue;
            case ElementKind::question: {
                const ShortString<questionKeyLength> key = questionKey(e);
                text.append(copySub(key, 2, key.length() - 1));
                text.push(' ');
                text.append(questionAnswer(e));
                break;
            }
            case ElementKind::subaccount:
                text.append(copySub(e, 2, e.length() - 1));
                break;
            case ElementKind::branch:
                text.append(e);
                break;
        }
        text.push(' ');
    }
    return text;
}

// --- The build --------------------------------------------------------------------------------

bool buildBalanceForPeriod() {
    const bool toCurrent = options.balanceToCurrent && journal.loadedMonth >= 1;
    return buildBalance(period.periodStartMonth, period.periodEndMonth, toCurrent ? journal.currentIndex : 0,
                        toCurrent);
}

bool buildBalance(int firstMonth, int lastMonth, int operationLimit, bool upToCurrent) {
    PeriodState& p = period;
    const PeriodState userPeriod = p;
    Build build;
    build.a = firstMonth < 1 ? 1 : firstMonth > 12 ? 12 : firstMonth;
    build.b = lastMonth < 1 ? 1 : lastMonth > 12 ? 12 : lastMonth;
    build.c = operationLimit < 0 ? 0 : operationLimit;
    build.d = upToCurrent;
    if (build.d) {
        build.b = journal.loadedMonth >= 1 ? journal.loadedMonth : p.currentMonth;
        if (build.b < 1 || build.b > 12) build.b = 1;
        periodUpToMonth(build.b);
    }
    if (journal.loadedMonth >= 1) sortLoadedMonth();
    resetRunError();
    balance.replayedMonths = balance.digestedMonths = 0;
    balance.stopMonth = balance.stopOperation = 0;
    takeMarks();

    // A compilation empties the correspondences and marks every month for rebuilding.
    bool ok = true;
    Str error;
    if (!rules.rulesCompiled) balance.liveMonth = 0;  // a compilation empties the correspondences
    if (balanceHooks.compileRules) {
        if (!balanceHooks.compileRules(&error)) {
            raiseRunError(error, keyAltF6);
            ok = false;
        }
    } else if (!rules.rulesCompiled) {
        rules.rulesCompiled = true;  // no compiler installed: nothing to compile
        invalidateFrom(1);
    }
    if (balance.builtGeneration != chart.generation) invalidateFrom(1);
    balance.builtGeneration = chart.generation;
    takeMarks();
    balance.lookups.clear();
    balance.lookups.live = true;
    generation.lookups.clear();
    generation.lookups.live = true;
    if (ok) {
        // The snapshot is taken while the start month is replayed; from the first day it is empty.
        if (!rebuildMarks.periodStartSnapshotValid && p.periodStartMonth <= build.b) {
            if (p.periodStartDay == 1)
                takeStartSnapshot();
            else
                invalidateFrom(p.periodStartMonth);
        }
        // A history pass sees every month of the period replayed.
        if (balance.history) invalidateFrom(build.a);
        int first = 13;
        for (int m = 1; m <= build.b && first == 13; ++m) {
            const MonthRequest r{build.d && m == build.b ? build.c : 0,
                                 !build.d && m == build.b ? p.periodEndDay : 31};
            if (!satisfies(balance.months[m], r)) first = m;
        }
        if (first <= 12) invalidateFrom(first);
        ok = buildMonths(build);
    }
    if (ok) {
        rebuildMarks.balanceOutdated = false;
    } else if (build.stopMonth >= 1) {
        balance.stopMonth = build.stopMonth;
        balance.stopOperation = build.stopOperation;
        if (journal.loadedMonth == build.stopMonth && build.stopOperation >= 1 &&
            build.stopOperation <= operationCount())
            journal.currentIndex = build.stopOperation;
        invalidateFrom(build.stopMonth);
    }
    flushPendingPairs();
    balance.lookups.live = false;
    balance.lookups.clear();
    generation.lookups.live = false;
    generation.lookups.clear();
    publishMarks();
    setPeriodTexts(build);
    if (build.d && !options.balanceToCurrent) {
        // A build for entry leaves the user's period as it was.
        if (p.periodStartMonth != userPeriod.periodStartMonth || p.periodStartDay != userPeriod.periodStartDay)
            forgetPeriodStartSnapshot();
        p.periodStartMonth = userPeriod.periodStartMonth;
        p.periodStartDay = userPeriod.periodStartDay;
        p.periodEndMonth = userPeriod.periodEndMonth;
        p.periodEndDay = userPeriod.periodEndDay;
    }
    return ok;
}

}  // namespace kvl

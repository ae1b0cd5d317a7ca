// Storing, querying, closing and cutting facts, with the fast index beside the list.
#include "facts/fact_store.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "runtime/number_text.h"

namespace kvl {

// Keeps facts as small records in a list, with their values packed one after another in a shared
// byte pool. The functions work on this one state. Storing fills the slots with addValue and packs
// them in storeFact; a query fills the same slots through beginQuery and setQuerySlot, so the two
// must not be interleaved. query compiles the slots into a Matcher, chooses the facts to visit
// from the buffer, the index or the range, and reports hits through onMatch. Index, list and pool
// have to change together, and the index reads its keys back from the other two.
FactState facts;

namespace {

// A value as the store holds it, without copying its text.
struct ValueRef {
    // Tells whether chars or number counts. chars is a view, good only as long as the FactValue or
    // the pool bytes it points into, so nothing may be appended to the pool while such a reference
    // is in use.
    bool text = false;
    double number = 0;
    StrView chars;
};

ValueRef refOf(const FactValue& v) {
    ValueRef r;
    r.text = v.isText();
    r.number = v.number;
    if (r.text) r.chars = v.text.view();
    return r;
}

FactValue valueOf(const ValueRef& r) {
    return r.text ? FactValue::ofText(r.chars) : FactValue::ofNumber(r.number);
}

// Numbers of facts compare in single precision.
float single(double x) {
    // NaN stays NaN and so equals nothing, itself included: a query for it finds no fact.
    if (std::isnan(x)) return NAN;
    // The range is tested first because converting a double beyond float's range is undefined.
    // 1e39 and 1e40 both become infinity and compare equal.
    if (x > FLT_MAX) return INFINITY;
    if (x < -FLT_MAX) return -INFINITY;
    return float(x);
}

// Calls fn(i, value) for values i = 0, 1, ... of fact f until fn returns false.
template <typename Fn>
void forEachValue(const Fact& f, Fn fn) {
    // A text takes a length byte and its characters, a number eight bytes, with textBits telling
    // them apart. The text AB followed by 5 takes 3 + 8 = 11 bytes. Value i is therefore found by
    // walking over those before it.
    const uint8_t* p = facts.values.data() + f.valuesAt;
    for (int i = 0; i < f.count; ++i) {
        ValueRef v;
        if (f.textBits & (1u << i)) {
            v.text = true;
            v.number = factTextMarker;
            v.chars = StrView(p + 1, p[0]);
            p += 1 + p[0];
        } else {
            // Copied bytewise because a number after a text can start at an unaligned address.
            std::memcpy(&v.number, p, sizeof v.number);
            p += sizeof v.number;
        }
        if (!fn(i, v)) return;
    }
}

// --- The fast index's keys ----------------------------------------------------------------------

struct KeyHash {
    uint64_t h = 0xcbf29ce484222325ULL;
    void byte(uint8_t b) {
        h ^= b;
        h *= 0x100000001b3ULL;
    }
    void value(const ValueRef& v) {
        // The type tag and the length keep values apart whose bytes would otherwise run together,
        // since the name is hashed straight after the value.
        if (v.text) {
            byte('S');
            byte(uint8_t(v.chars.len));
            for (int i = 0; i < v.chars.len; ++i)
                byte(v.chars.data[i]);
            return;
        }
        // Equal in single precision is equal here: -0 and 0 share a key.
        float f = single(v.number);
        if (f == 0) f = 0;
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        byte('N');
        for (int k = 0; k < 4; ++k)
            byte(uint8_t(bits >> (8 * k)));
    }
};

// The key of value i (1-based) of a fact named name.
uint64_t keyOf(int i, const ValueRef& v, const ValueRef& name) {
    // Position, value and name all enter the key, so a list holds facts of one name with one value
    // in one place, apart from hash collisions. Queries must build their keys with the same
    // 1-based position.
    KeyHash k;
    k.byte(uint8_t(i));
    k.value(v);
    k.value(name);
    return k.h;
}

// The keys of fact j, in the order they were entered.
template <typename Fn>
void forEachKey(uint32_t j, Fn fn) {
    const Fact& f = facts.list[j];
    ValueRef name;
    forEachValue(f, [&](int i, const ValueRef& v) {
        // The name is the first value, so it is known before the first key is made; that key
        // hashes it twice, once as value and once as name.
        if (i == 0) name = v;
        fn(keyOf(i + 1, v, name));
        return true;
    });
}

void indexFact(uint32_t j) {
    forEachKey(j, [j](uint64_t key) { facts.index.add(key, j); });
}

void unindexFact(uint32_t j) {
    // The keys are gathered first because removeLast works from the end of a list and the walk
    // runs forwards. The fact must still be in the list and the pool, and it must be the newest
    // one indexed.
    uint64_t keys[maxFactValues];
    int n = 0;
    forEachKey(j, [&](uint64_t key) { keys[n++] = key; });
    while (n > 0)
        facts.index.removeLast(keys[--n], j);
}

// --- Storing ------------------------------------------------------------------------------------

// Appends a fact of count values, value(k) giving value k = 0..count - 1.
template <typename Get>
void appendWith(FactDate date, int count, Get value) {
    // value(k) must not refer into the pool: the appends below can move it while the reference is
    // being read.
    FactState& s = facts;
    Fact f;
    f.valuesAt = s.values.size();
    f.date = date;
    f.count = uint8_t(count);
    for (int k = 0; k < count; ++k) {
        const ValueRef v = value(k);
        if (v.text) {
            f.textBits |= 1u << k;
            // Kept in the record so that a Matcher can reject most other names without unpacking
            // values. An empty text gives 0.
            if (k == 0) f.firstChar = v.chars.len > 0 ? v.chars.data[0] : 0;
            // The length is stored in one byte, so a text must not be longer than 255 characters.
            s.values.push_back(uint8_t(v.chars.len));
            s.values.insert(s.values.end(), v.chars.data, v.chars.data + v.chars.len);
        } else {
            uint8_t bytes[sizeof(double)];
            std::memcpy(bytes, &v.number, sizeof bytes);
            s.values.insert(s.values.end(), bytes, bytes + sizeof bytes);
        }
    }
    const auto j = uint32_t(s.list.size());
    // Remembers the first fact dated before its predecessor; rewindRange may search by halving
    // while there is none. Dates 5, 7, 6 set it to 2. The test comes before the push because
    // back() must still be the predecessor.
    if (s.firstDisorder < 0 && j > 0 && dateKey(date) < dateKey(s.list.back().date)) s.firstDisorder = j;
    s.list.push_back(f);
    s.writtenSinceCut = true;
    // Comes last, as indexing reads the fact back from the list and the pool.
    if (s.fastIndex) indexFact(j);
}

// --- Queries ------------------------------------------------------------------------------------

bool isMatchKind(SlotKind k) {
    return k == SlotKind::equal || k == SlotKind::equalMarked;
}

// The query description compiled for the scan: the values to compare, in value order.
class Matcher {
  public:
    Matcher() {
        const FactState& s = facts;
        for (int i = 0; i < s.slotCount; ++i) {
            const FactSlot& slot = s.slots[i];
            if (isMatchKind(slot.kind)) {
                // Slots are taken in order, so the checks have rising positions; matches relies on
                // that.
                Check& c = checks_[checkCount_++];
                c.at = i;
                c.value = refOf(slot.value);
                c.single = single(slot.value.number);
            } else if (slot.kind == SlotKind::output) {
                outputs_[outputCount_++] = i;
            }
        }
        if (s.slotCount > 0 && isMatchKind(s.slots[0].kind)) {
            checkFirst_ = true;
            const ValueRef name = refOf(s.slots[0].value);
            // A numeric or empty name gives 0, the same mark an empty text name gets when stored.
            first_ = name.text && name.chars.len > 0 ? name.chars.data[0] : 0;
        }
    }

    bool matches(const Fact& f) const {
        // A closed fact matches no query until cutFrom opens it again.
        if (f.open == 0) return false;
        if (checkFirst_ && f.firstChar != first_) return false;
        // With nothing to compare, an open fact matches whatever it holds.
        if (checkCount_ == 0) return true;
        // The last check has the highest position, so this one test turns away facts that are too
        // short.
        if (checks_[checkCount_ - 1].at >= f.count) return false;
        // Checks and values advance together in one walk. With checks at 0 and 2, value 0 is
        // compared, value 1 passed over, value 2 compared, and the walk ends there or at the first
        // mismatch.
        int next = 0;
        bool ok = true;
        forEachValue(f, [&](int i, const ValueRef& v) {
            const Check& c = checks_[next];
            if (c.at != i) return true;
            if (v.text != c.value.text) {
                ok = false;
            } else if (v.text) {
                ok = equals(v.chars, c.value.chars);
            } else {
                ok = single(v.number) == c.single;
            }
            return ok && ++next < checkCount_;
        });
        return ok;
    }

    // The output slots (0-based), for the copies of a match.
    const int* outputs() const { return outputs_; }
    int outputCount() const { return outputCount_; }

  private:
    struct Check {
        int at = 0;
        ValueRef value;
        float single = 0;
    };
    Check checks_[maxFactValues];
    int checkCount_ = 0;
    int outputs_[maxFactValues];
    int outputCount_ = 0;
    bool checkFirst_ = false;
    uint8_t first_ = 0;
};

// The facts a scan visits: positions lo..hi - 1, each the fact itself or an entry of a list (the
// selection buffer, or a list of the fast index).
struct Span {
    // Null means that positions are fact numbers themselves.
    const uint32_t* list = nullptr;
    uint32_t lo = 0, hi = 0;
    uint32_t factAt(uint32_t p) const { return list != nullptr ? list[p] : p; }
    // The first position whose fact is at or after fact j.
    uint32_t from(uint32_t j) const {
        if (list == nullptr) return std::max(j, lo);
        // Needs rising fact numbers, which index lists have. In the list 2, 5, 9 with lo = 0, fact
        // 4 gives position 1. The buffer may have been re-sorted, so query does not call this for
        // it.
        return uint32_t(std::lower_bound(list + lo, list + hi, j) - list);
    }
};

uint32_t rangeEndNow() {
    const auto size = uint32_t(facts.list.size());
    // With rangeToEnd, facts stored after the rewind are included as well; a fixed end is held
    // within the list.
    return facts.rangeToEnd ? size : std::min(facts.rangeEnd, size);
}

// The shortest list of the fast index that holds every fact the query can match; false when the
// index cannot narrow the scan (no name to look for).
bool indexedCandidates(const std::vector<uint32_t>** out) {
    const FactState& s = facts;
    // The name is part of the index's keys, so without a name to compare no key can be built.
    if (!s.fastIndex || s.slotCount == 0 || !isMatchKind(s.slots[0].kind)) return false;
    static const std::vector<uint32_t> none;
    const ValueRef name = refOf(s.slots[0].value);
    const std::vector<uint32_t>* best = nullptr;
    for (int i = 0; i < s.slotCount; ++i) {
        if (!isMatchKind(s.slots[i].kind)) continue;
        const std::vector<uint32_t>* list = s.index.find(keyOf(i + 1, refOf(s.slots[i].value), name));
        // A key never added means that no stored fact can match, so an empty list is the right
        // answer rather than a full scan.
        if (list == nullptr) list = &none;
        // A matching fact is in each of these lists, so the shortest will do: with 900 and 12
        // entries, 12 facts are tried. The Matcher still checks the rest of the query.
        if (best == nullptr || list->size() < best->size()) best = list;
    }
    *out = best;
    return true;
}

Span scanSpan() {
    const FactState& s = facts;
    Span span;
    // The buffer takes precedence, and the range is not applied to it.
    if (s.overBuffer) {
        span.list = s.selection.data();
        span.hi = uint32_t(s.selection.size());
        return span;
    }
    const uint32_t first = s.rangeFirst, end = rangeEndNow();
    if (first >= end) return span;
    const std::vector<uint32_t>* candidates = nullptr;
    if (!indexedCandidates(&candidates)) {
        span.lo = first;
        span.hi = end;
        return span;
    }
    const uint32_t* data = candidates->data();
    const std::size_t n = candidates->size();
    span.list = data;
    // Cuts the list to the range first..end - 1. For the list 3, 8, 15, 20 and the range 5..15,
    // end is 16, which gives lo = 1 and hi = 3.
    span.lo = uint32_t(std::lower_bound(data, data + n, first) - data);
    span.hi = uint32_t(std::lower_bound(data, data + n, end) - data);
    return span;
}

// TOTAL's sum into a variable: numbers add, texts join, a number meeting a text is an error text.
void addInto(FactValue& into, const FactValue& v) {
    if (!into.isText() && !v.isText()) {
        into.number += v.number;
    } else if (into.isText() && v.isText()) {
        into.text.append(v.text);
    } else {
        into = FactValue::ofText(totalMixText);
    }
}

void onMatch(uint32_t j, const Matcher& m, bool total, FactVariables& variables) {
    FactState& s = facts;
    s.success = true;
    ++s.found;
    // Must be set before the outputs are read, because factField looks at the current fact.
    s.current = j;
    for (int k = 0; k < m.outputCount(); ++k) {
        const FactSlot& slot = s.slots[m.outputs()[k]];
        // Outputs are 0-based and fields 1-based. A fact with too few values yields noElementText.
        const FactValue v = factField(m.outputs()[k] + 1);
        if (total) {
            // The sum starts from what the variable already holds; it is not zeroed here, so
            // repeated totals go on adding.
            FactValue sum = variables.get(slot.name);
            addInto(sum, v);
            variables.set(slot.name, sum);
        } else {
            variables.set(slot.name, v);
        }
    }
}

void closeFact(uint32_t j) {
    FactState& s = facts;
    // While recording is suspended the fact stays open, though the query still counts and reports
    // it.
    if (s.recordingSuspended > 0) return;
    s.list[j].open = 0;
    // The closing date lets cutFrom undo the closing when it cuts at or before that date.
    s.list[j].closed = s.formDate;
    s.writtenSinceCut = true;
}

void resetQueryState() {
    FactState& s = facts;
    s.selection.clear();
    s.selectionOverflow = false;
    s.overBuffer = false;
    s.rangeToEnd = true;
    s.rangeFirst = s.rangeEnd = 0;
    s.position = s.bufferPosition = 0;
    s.success = false;
    s.found = 0;
    // -1 means no current fact, for which factField and currentFactDate return their defaults.
    s.current = -1;
}

void truncateStore(uint32_t n) {
    FactState& s = facts;
    if (n >= s.list.size()) return;
    // Runs from the newest fact down and before anything is dropped: removeLast needs the fact at
    // the end of its lists, and the keys are made from its packed values.
    if (s.fastIndex)
        for (auto j = uint32_t(s.list.size()); j-- > n;)
            unindexFact(j);
    // The first dropped fact begins where the kept values end, so its offset is the new pool size.
    s.values.resize(std::size_t(s.list[n].valuesAt));
    s.list.resize(n);
    // The mark is the earliest break in date order, so if it was cut off, what remains is in
    // order.
    if (s.firstDisorder >= int64_t(n)) s.firstDisorder = -1;
}

}  // namespace

void resetFacts() {
    // Drops settings along with the facts and reloads the built-in prototypes, whereas
    // clearStoredFacts carries prototypes and settings over.
    facts = FactState();
    facts.prototypes = builtInPrototypes();
}

void clearStoredFacts() {
    FactState& s = facts;
    FactState fresh;
    fresh.prototypes = std::move(s.prototypes);
    // The flag is kept while the index starts empty, which agrees with the empty list.
    fresh.fastIndex = s.fastIndex;
    fresh.workingYear = s.workingYear;
    fresh.formDate = s.formDate;
    fresh.recordingSuspended = s.recordingSuspended;
    s = std::move(fresh);
}

void setFastIndex(bool on) {
    facts.fastIndex = on;
    // Cleared in both cases. When switching on, facts are entered again in rising order, as the
    // binary searches over the lists require.
    facts.index.clear();
    if (on)
        for (uint32_t j = 0; j < facts.list.size(); ++j)
            indexFact(j);
}

// --- Storing ------------------------------------------------------------------------------------

void beginFact() {
    facts.slotCount = 0;
}

bool addValue(const FactValue& value) {
    if (facts.slotCount >= maxFactValues) return false;
    FactSlot& slot = facts.slots[facts.slotCount++];
    slot.kind = SlotKind::equal;
    slot.value = value;
    return true;
}

bool storeFact(int year, int month, int day) {
    FactState& s = facts;
    const int count = s.slotCount;
    // Cleared before the other tests, so the gathered values are used up even when recording is
    // suspended. That case still returns true; false means there were no values.
    s.slotCount = 0;
    if (count == 0) return false;
    if (s.recordingSuspended > 0) return true;
    FactDate date = s.formDate;
    // A year of 0 stands for the form's date.
    if (year != 0) date = FactDate{int16_t(year), uint8_t(month), uint8_t(day)};
    // Values are stored in reverse of the order they were added: after a, b, c the fact reads c,
    // b, a, and c is its name.
    appendWith(date, count, [&](int k) { return refOf(s.slots[count - 1 - k].value); });
    return true;
}

void recordPostingFact(FactDate date, StrView designation, double debit, double credit,
                       StrView otherDesignation, double balance, StrView operationText) {
    if (facts.recordingSuspended > 0) return;
    const ValueRef values[] = {
        {true, factTextMarker, postingFactName},
        {true, factTextMarker, designation},
        {false, debit, {}},
        {false, credit, {}},
        {true, factTextMarker, otherDesignation},
        {false, balance, {}},
        {true, factTextMarker, operationText},
    };
    appendWith(date, 7, [&](int k) {
        ValueRef v = values[k];
        // Keeps the length within the one byte the pool has for it; a longer text loses its tail.
        v.chars.len = std::clamp(v.chars.len, 0, 255);
        return v;
    });
}

void appendFact(FactDate date, const FactValue* values, int count) {
    if (count <= 0) return;  // a fact has at least one value
    // Values go in as given, not reversed, and unlike storeFact this does not look at
    // recordingSuspended. Those beyond maxFactValues are dropped.
    appendWith(date, std::clamp(count, 0, maxFactValues), [&](int k) { return refOf(values[k]); });
}

FactValue factValue(uint32_t j, int k) {
    if (j >= facts.list.size()) return FactValue::ofText(noElementText);
    // Stays the answer when k is outside 1..count, as the walk then ends without a hit.
    FactValue out = FactValue::ofText(noElementText);
    forEachValue(facts.list[j], [&](int i, const ValueRef& v) {
        if (i + 1 != k) return true;
        out = valueOf(v);
        return false;
    });
    return out;
}

void suspendFactRecording() {
    // A counter rather than a flag, so suspensions nest: two of them need two resumes. Surplus
    // resumes are ignored.
    ++facts.recordingSuspended;
}

void resumeFactRecording() {
    if (facts.recordingSuspended > 0) --facts.recordingSuspended;
}

// --- Queries ------------------------------------------------------------------------------------

void beginQuery(bool braceForm) {
    FactState& s = facts;
    // The brace form has its full set of slots from the start; otherwise setQuerySlot raises the
    // count as slots are filled.
    s.slotCount = braceForm ? maxFactValues : 0;
    for (FactSlot& slot : s.slots)
        slot = FactSlot();
}

bool setQuerySlot(int i, SlotKind kind, const FactValue& value, const uint8_t name[2]) {
    FactState& s = facts;
    // Slots are numbered from 1. A number out of range changes nothing.
    if (i < 1 || i > maxFactValues) return false;
    FactSlot& slot = s.slots[i - 1];
    slot.kind = kind;
    slot.value = value;
    slot.name[0] = name[0];
    slot.name[1] = name[1];
    // Slots skipped on the way match anything.
    s.slotCount = std::max(s.slotCount, i);
    return true;
}

void query(QueryKind kind, FactVariables& variables) {
    FactState& s = facts;
    // Only the outcome is reset. The current fact stays as it was when nothing matches.
    s.success = false;
    s.found = 0;
    const Matcher m;
    // The span points into the buffer or an index list, so neither may change during the scan.
    // Closing a fact sets fields in its record and leaves both alone.
    const Span span = scanSpan();
    const bool total = kind == QueryKind::total;
    switch (kind) {
        case QueryKind::search: {
            // Over the buffer the search resumes at a buffer position, otherwise at a fact number,
            // which from() turns into a position in the list chosen for this query.
            uint32_t p = s.overBuffer ? std::max(s.bufferPosition, span.lo)
                                      : span.from(std::max(s.position, s.rangeFirst));
            for (; p < span.hi; ++p) {
                const uint32_t j = span.factAt(p);
                if (!m.matches(s.list[j])) continue;
                onMatch(j, m, false, variables);
                if (s.overBuffer) {
                    s.bufferPosition = p + 1;
                } else {
                    // A fact number stays valid when the next query uses another index list: after
                    // a hit on fact 41 the search goes on from 42.
                    s.position = j + 1;
                }
                break;
            }
            return;
        }
        case QueryKind::news:
        case QueryKind::nerase:
            // Goes backwards to find the latest match. The comparison comes before the decrement
            // takes effect, so an unsigned p ends correctly at lo = 0. The search position is left
            // alone.
            for (uint32_t p = span.hi; p-- > span.lo;) {
                const uint32_t j = span.factAt(p);
                if (!m.matches(s.list[j])) continue;
                onMatch(j, m, false, variables);
                // Closing follows the report, so the outputs are taken first.
                if (kind == QueryKind::nerase) closeFact(j);
                break;
            }
            return;
        case QueryKind::select: {
            // Over the buffer, SELECT narrows it: the matches are collected before it is replaced.
            std::vector<uint32_t> chosen;
            bool overflow = false;
            for (uint32_t p = span.lo; p < span.hi; ++p) {
                const uint32_t j = span.factAt(p);
                if (!m.matches(s.list[j])) continue;
                onMatch(j, m, false, variables);
                if (chosen.size() < std::size_t(maxSelection)) {
                    chosen.push_back(j);
                } else {
                    // Matches beyond maxSelection are still counted in found and reported; they
                    // are just not kept.
                    overflow = true;
                }
            }
            // Only now, since the span may have been reading the old buffer. Later queries use the
            // new one after rewindBuffer, or at once if they were already over the buffer.
            s.selection.swap(chosen);
            s.selectionOverflow = overflow;
            s.bufferPosition = 0;
            return;
        }
        case QueryKind::total:
        case QueryKind::erase:
            for (uint32_t p = span.lo; p < span.hi; ++p) {
                const uint32_t j = span.factAt(p);
                if (!m.matches(s.list[j])) continue;
                // A total adds each match into the outputs, while an erase overwrites them, so
                // they end with the last match's values.
                onMatch(j, m, total, variables);
                if (kind == QueryKind::erase) closeFact(j);
            }
            return;
    }
}

void rewindFacts() {
    FactState& s = facts;
    // Leaves the buffer's content and position, so rewindBuffer can return to the same selection.
    s.overBuffer = false;
    s.rangeToEnd = true;
    s.rangeFirst = s.rangeEnd = 0;
    s.position = 0;
}

namespace {

// M.DD or YYYYMM.DD as year * 10000 + month * 100 + day.
int64_t rangeKey(double date) {
    // Rounded because a date such as 3.15 is not exact in binary. With working year 1995, 3.15
    // becomes 315 and then 19950315, the same as 199503.15.
    int64_t v = roundHalfAway(date * 100);
    if (v < 10000) v += int64_t(facts.workingYear) * 10000;
    return v;
}

}  // namespace

void rewindRange(double firstDate, double lastDate) {
    FactState& s = facts;
    const int64_t a = rangeKey(firstDate), b = rangeKey(lastDate);
    const auto& list = s.list;
    const auto n = uint32_t(list.size());
    // These starting values mean nothing found, and the test after the searches turns them into an
    // empty range.
    uint32_t first = n, end = 0;
    if (s.firstDisorder < 0) {
        // In date order, as a build stores them: the range is found by halving.
        const auto at = [](const Fact& f, int64_t key) { return dateKey(f.date) < key; };
        // Both dates belong to the range: it starts at the first fact not before a and ends after
        // the last one not later than b.
        first = uint32_t(std::lower_bound(list.begin(), list.end(), a, at) - list.begin());
        const auto after = [](int64_t key, const Fact& f) { return key < dateKey(f.date); };
        end = uint32_t(std::upper_bound(list.begin(), list.end(), b, after) - list.begin());
    } else {
        // Without date order the range runs from the first fact on or after a to the last on or
        // before b, whatever lies between. Dates 3, 9, 4 with the range 3..4 give all three facts.
        for (uint32_t j = 0; j < n && first == n; ++j)
            if (dateKey(list[j].date) >= a) first = j;
        for (uint32_t j = n; j > 0 && end == 0; --j)
            if (dateKey(list[j - 1].date) <= b) end = j;
    }
    if (first >= end) first = end = 0;
    s.overBuffer = false;
    // Fixes the end, so facts stored later stay outside this range.
    s.rangeToEnd = false;
    s.rangeFirst = first;
    s.rangeEnd = end;
    s.position = first;
}

void rewindBuffer() {
    facts.overBuffer = true;
    facts.bufferPosition = 0;
}

void sortBuffer(int fieldNumber) {
    struct Key {
        ValueRef v;
        uint32_t fact;
    };
    std::vector<Key> keys;
    keys.reserve(facts.selection.size());
    for (uint32_t j : facts.selection) {
        // A fact without the field sorts as the text noElementText, hence after the numbers.
        Key key{{true, factTextMarker, noElementText}, j};
        forEachValue(facts.list[j], [&](int i, const ValueRef& v) {
            if (i + 1 != fieldNumber) return true;
            key.v = v;
            return false;
        });
        keys.push_back(key);
    }
    // Numbers in numeric order (NaN after them), then texts by their bytes.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
        const ValueRef &a = x.v, &b = y.v;
        if (a.text != b.text) return !a.text;
        if (a.text) return compareBytes(a.chars, b.chars) < 0;
        // Plain comparison with NaN is false both ways, which would break the consistent order the
        // sort requires. Here NaNs equal one another and follow other numbers.
        if (std::isnan(a.number) || std::isnan(b.number))
            return !std::isnan(a.number) && std::isnan(b.number);
        return a.number < b.number;
    });
    for (std::size_t i = 0; i < keys.size(); ++i)
        facts.selection[i] = keys[i].fact;
}

FactValue factField(int k) {
    const FactState& s = facts;
    if (s.current < 0 || s.current >= int64_t(s.list.size())) {
        return k == 0 ? FactValue::ofNumber(0) : FactValue::ofText(noElementText);
    }
    const Fact& f = s.list[std::size_t(s.current)];
    // Field 0 is the number of values, a number even when there is no current fact.
    if (k == 0) return FactValue::ofNumber(f.count);
    return factValue(uint32_t(s.current), k);
}

FactDate currentFactDate() {
    const FactState& s = facts;
    if (s.current < 0 || s.current >= int64_t(s.list.size())) return FactDate();
    return s.list[std::size_t(s.current)].date;
}

int64_t selectedCount() {
    return int64_t(facts.selection.size());
}

// --- Rebuilding, sizes --------------------------------------------------------------------------

void cutFrom(int year, int month, int day) {
    FactState& s = facts;
    const int64_t key = dateKey(FactDate{int16_t(year), uint8_t(month), uint8_t(day)});
    // A cut can be skipped when nothing was written since the last one and its date is later:
    // after a cut at 19950310, one at 19950320 would find nothing more. An equal or earlier date
    // runs again.
    const bool runs = !s.cutSinceStart || s.writtenSinceCut || key <= s.lastCutKey;
    // Done even when the cut is skipped, and before truncation, so no position or selection refers
    // to a removed fact.
    resetQueryState();
    if (!runs) return;
    s.cutSinceStart = true;
    s.writtenSinceCut = false;
    s.lastCutKey = key;
    auto cutAt = uint32_t(s.list.size());
    // Loaded facts, those below loadedCount, are not cut. From the first later fact dated on or
    // after the key the whole tail goes, including facts in it with earlier dates.
    for (uint32_t j = s.loadedCount; j < s.list.size(); ++j) {
        if (dateKey(s.list[j].date) >= key) {
            cutAt = j;
            break;
        }
    }
    truncateStore(cutAt);
    // Undoes closings dated on or after the cut, for the loaded facts too, so that re-running
    // those days meets the facts open again.
    for (Fact& f : s.list)
        if (f.open == 0 && dateKey(f.closed) >= key) f.open = 1;
}

int64_t factCount() {
    return int64_t(facts.list.size());
}

int64_t factMemoryBytes() {
    const FactState& s = facts;
    // Counts reserved capacity rather than what is in use, so the figure need not fall after a
    // cut.
    return int64_t(s.list.capacity() * sizeof(Fact) + s.values.capacity() +
                   s.selection.capacity() * sizeof(uint32_t)) +
           s.index.memoryBytes();
}

}  // namespace kvl

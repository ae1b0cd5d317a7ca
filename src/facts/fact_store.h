// The dated fact store: facts written while the balance is built (FACT statements of coefficient
// files, the "ta" facts about postings) and read from FACTS.B, queried by forms, closed by ERASE
// and NERASE, and cut back when months are rebuilt.
#pragma once

#include <cstdint>
#include <vector>

#include "facts/fact_index.h"
#include "facts/fact_value.h"
#include "facts/prototypes.h"
#include "runtime/short_string.h"

namespace kvl {

inline constexpr int maxFactValues = 32;
inline constexpr int maxSelection = 100000;

inline constexpr auto factTooLongText = cp866("Слишком длинный факт");
inline constexpr auto queryTooLongText = cp866("Слишком длинное описание искомого");
inline constexpr auto noElementText = cp866("NO ELEM");
inline constexpr auto totalMixText = cp866("ошибка total - число + стpока");
inline constexpr auto postingFactName = cp866("ta");

enum class QueryKind : uint8_t { search, news, select, total, erase, nerase };

// What a query slot asks of value i of a fact. A value written with a backquote is matched as
// any other value.
enum class SlotKind : uint8_t { output = 0, equal = 1, any = 2, equalMarked = 3 };

// One slot of the fact under construction or of the query description.
struct FactSlot {
    SlotKind kind = SlotKind::any;
    FactValue value;
    uint8_t name[2] = {'Z', 'Z'};  // the form variable an output slot fills
};

// A stored fact; its values are packed in FactState::values from valuesAt on: a text as its
// length byte and characters, a number as 8 bytes.
struct Fact {
    uint64_t valuesAt = 0;
    FactDate date;
    FactDate closed;        // set when the fact was closed
    uint32_t textBits = 0;  // bit i - 1 set when value i is a text
    uint8_t open = 1;
    uint8_t firstChar = 0;  // the first character of value 1 when it is a text, else 0
    uint8_t count = 0;      // 1..32 values
};

// The form variables a query writes: the interpreter's variables behind the two letters.
class FactVariables {
  public:
    virtual ~FactVariables() = default;
    virtual FactValue get(const uint8_t name[2]) = 0;
    virtual void set(const uint8_t name[2], const FactValue& value) = 0;
};

struct FactState {
    PrototypeTable prototypes;

    // Set by the caller: the option "Быстpые факты" as read at start-up (setFastIndex), the
    // working year (dates of ranges without a year), and the form language's current date (the
    // date of facts stored with year 0 and of closings).
    bool fastIndex = false;
    int workingYear = 0;
    FactDate formDate;

    // The store, in order of storage; fact j has the sequence number j + 1.
    std::vector<Fact> list;
    std::vector<uint8_t> values;
    uint32_t loadedCount = 0;    // the facts of FACTS.B, first in the list; cuts never remove them
    int64_t firstDisorder = -1;  // the first fact dated before the one in front of it, or -1
    FactIndex index;             // filled only with fastIndex

    // The fact under construction or the query description.
    FactSlot slots[maxFactValues];
    int slotCount = 0;

    // The selection buffer of SELECT.
    std::vector<uint32_t> selection;
    bool selectionOverflow = false;

    // Scan state: the range, the current position, store or buffer.
    bool overBuffer = false;
    bool rangeToEnd = true;  // the whole store, facts stored later included
    uint32_t rangeFirst = 0, rangeEnd = 0;
    uint32_t position = 0;        // the fact a SEARCH over the store starts from
    uint32_t bufferPosition = 0;  // the buffer entry a SEARCH over the buffer starts from

    // The results of the last query.
    bool success = false;
    int64_t found = 0;
    int64_t current = -1;  // the current fact (FACT_F and its date), -1 none

    // The skip rule of cuts.
    bool cutSinceStart = false;
    bool writtenSinceCut = false;
    int64_t lastCutKey = 0;

    // While positive, facts are neither stored nor closed; queries still run.
    int recordingSuspended = 0;
};

extern FactState facts;

// Everything back to the start: no facts, the built-in prototype with a reload pending, the
// fast index off.
void resetFacts();
// No facts and the query state reset; the prototypes and the caller's settings stay.
void clearStoredFacts();
// Switches the fast index, building it from the stored facts or dropping it.
void setFastIndex(bool on);

// --- Storing ----------------------------------------------------------------------------------

void beginFact();
// Values end up in the reverse of the order they were added, as the interpreter pops them.
// False, adding nothing, for a 33rd value (factTooLongText).
bool addValue(const FactValue& value);
// Stores the fact built and empties the builder; year 0 dates it with formDate. False when no
// value was added. While recording is suspended nothing is stored (true).
bool storeFact(int year, int month, int day);
// The fact about a posting: "ta", the record's designation, the debit and credit amounts, the
// other account's designation, the record's balance at the end of the month, the operation text.
void recordPostingFact(FactDate date, StrView designation, double debit, double credit,
                       StrView otherDesignation, double balance, StrView operationText);

void suspendFactRecording();
void resumeFactRecording();

// --- Queries ----------------------------------------------------------------------------------

// The brace form starts with all 32 slots matching anything; the item form with none.
void beginQuery(bool braceForm);
// Slot i (1..32); false for any other i (queryTooLongText).
bool setQuerySlot(int i, SlotKind kind, const FactValue& value, const uint8_t name[2]);
// Runs kind over the range or the selection buffer; output slots go to variables.
void query(QueryKind kind, FactVariables& variables);

void rewindFacts();
// Dates M.DD or YYYYMM.DD (without a year, the working year's).
void rewindRange(double firstDate, double lastDate);
void rewindBuffer();
void sortBuffer(int fieldNumber);

// Value k of the current fact; k = 0 gives the value count; outside 1..count "NO ELEM".
FactValue factField(int k);
// The date of the current fact (all zero without one).
FactDate currentFactDate();
int64_t selectedCount();

// --- Rebuilding, sizes ------------------------------------------------------------------------

// Before a month is rebuilt: facts stored since loading and dated on or after the date go, with
// every fact after them, and closings on or after it are undone. Skipped when nothing was
// stored or closed since the last cut and the date is after that cut's. Every call resets the
// query state: the buffer emptied, the whole store the range, no current fact.
void cutFrom(int year, int month, int day);

int64_t factCount();
// The fact records and the fast index, for the resources screen.
int64_t factMemoryBytes();

// --- Inside the facts -------------------------------------------------------------------------

// Appends a fact with these values in this order (the loader's way in); none for no values, at
// most 32 are taken.
void appendFact(FactDate date, const FactValue* values, int count);
// Value k (1..count) of fact j.
FactValue factValue(uint32_t j, int k);

}  // namespace kvl

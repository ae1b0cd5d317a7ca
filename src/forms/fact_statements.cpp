// FACT, the fact queries and the rewinds of the fact store, as the statements push them.
#include "facts/fact_store.h"
#include "forms/form_error.h"
#include "forms/interpreter_run.h"
#include "runtime/number_text.h"

namespace kvl {

namespace {

// Carries out the fact statements with operands the program left on the run's value stack.
// factStatement picks a handler by opcode; the handler pops its operands, last pushed first,
// checks them and calls the fact store. A fact is built by beginFact, addValue and storeFact, a
// query by beginQuery, setQuerySlot and query, so those calls must keep that order. A bad operand
// ends the statement through run.fail, and the false result travels back up.
constexpr auto factModeText = cp866(" Диpектива FACT пpименима только в файлах-коэффициентах");
constexpr auto eraseModeText = cp866(" Диpективы ERASE и NERASE пpименимы только в файлах-коэффициентах");
constexpr auto fieldNumberText =
    cp866(" пеpвое выpажение в скобках должно выдавать число (номеp поля факта)");
constexpr auto fieldRangeText = cp866(" номеp поля факта вне диапазона 1..32");
constexpr auto secondDateText = cp866("Непpавильная втоpая дата");
constexpr auto firstDateText = cp866("Непpавильная пеpвая дата");
constexpr auto datesOrderText = cp866("Пеpвая дата больше втоpой");
// Stands where the item count would be and selects the form made of field number and value pairs;
// the real pair count is then the next number on the stack.
constexpr double braceFormMark = 333;

// The query's output variables are the run's own.
class RunFactVariables : public FactVariables {
  public:
    explicit RunFactVariables(Run& run) : run_(run) {}
    FactValue get(const uint8_t name[2]) override {
        const VariableSlot& v = run_.c.variable(slotOf(name));
        FactValue r;
        r.number = v.value;
        r.text = formTexts.view(v.text);
        return r;
    }
    void set(const uint8_t name[2], const FactValue& value) override {
        // Storing a number also sets the variable's text to emptyText, so no text from an earlier
        // assignment stays beside it.
        assignVariable(run_.c.variable(slotOf(name)), value.number,
                       value.isText() ? formTexts.make(value.text) : emptyText);
    }

  private:
    // A name without a slot of its own falls back to the slot of ZZ, so get and set still have a
    // variable to work on.
    static uint32_t slotOf(const uint8_t name[2]) {
        const uint32_t slot = variableSlot(name[0], name[1]);
        return slot == noSlot ? variableSlot('Z', 'Z') : slot;
    }
    Run& run_;
};

bool popValue(Run& run, FactValue* value) {
    if (!run.c.values.has(1)) return run.fail(RunFault::valueStackUnderflow);
    const StackValue v = run.c.values.take();
    *value = v.isText() ? FactValue::ofText(formTexts.view(v.text)) : FactValue::ofNumber(v.number);
    // The handle is released only after the text was viewed through it; the other order would view
    // a handle already given back.
    formTexts.release(v.text);
    return true;
}

// A count the compiler pushed: 1..limit values follow it on the stack.
bool popCount(Run& run, int limit, StrView tooMany, int* n) {
    // The number is rounded half away from zero, so 2.5 counts as 3. It is compared with the limit
    // while still 64 bits wide, and a negative count becomes 0, which makes the caller's loop do
    // nothing.
    double x;
    if (!run.popNumber(&x)) return false;
    const int64_t k = roundHalfAway(x);
    if (k > limit) return run.fail(tooMany);
    *n = k < 0 ? 0 : int(k);
    return true;
}

bool factInstruction(Run& run) {
    if (!run.coefficientMode()) return run.fail(factModeText);
    int n;
    if (!popCount(run, maxFactValues, factTooLongText, &n)) return false;
    beginFact();
    for (int i = 0; i < n; ++i) {
        FactValue v;
        if (!popValue(run, &v)) return false;
        if (!addValue(v)) return run.fail(factTooLongText);
    }
    // Reached only when all n values were popped and accepted; an earlier return leaves the begun
    // fact unstored.
    storeFact(0, 0, 0);
    return true;
}

bool queryInstruction(Run& run, QueryKind kind) {
    // The mode is checked before anything is popped, and only for the two erasing kinds; the other
    // queries run in either mode.
    if ((kind == QueryKind::erase || kind == QueryKind::nerase) && !run.coefficientMode())
        return run.fail(eraseModeText);
    double count;
    if (!run.popNumber(&count)) return false;
    static constexpr uint8_t anyName[2] = {'Z', 'Z'};
    if (count == braceFormMark) {
        int pairs;
        if (!popCount(run, maxFactValues, queryTooLongText, &pairs)) return false;
        beginQuery(true);
        for (int i = 0; i < pairs; ++i) {
            FactValue v, k;
            // Each pair has its value on top and the field number below it, so the value comes off
            // first.
            if (!popValue(run, &v) || !popValue(run, &k)) return false;
            if (k.isText()) return run.fail(fieldNumberText);
            // A field number is rounded before the range check: 0.5 becomes field 1, while 0.4
            // becomes 0 and is refused.
            const int64_t field = roundHalfAway(k.number);
            if (field < 1 || field > maxFactValues) return run.fail(fieldRangeText);
            setQuerySlot(int(field), SlotKind::equal, v, anyName);
        }
    } else {
        const int64_t items = roundHalfAway(count);
        if (items > maxFactValues) return run.fail(queryTooLongText);
        beginQuery(false);
        // The last item is on top of the stack, so slots are filled downwards: three items go to
        // slots 3, 2 and 1. A count of zero sets no slot.
        for (int i = int(items); i >= 1; --i) {
            double k;
            FactValue v;
            if (!run.popNumber(&k) || !popValue(run, &v)) return false;
            const int64_t slotKind = roundHalfAway(k);
            if (slotKind == 0) {
                // Kind 0 carries a variable name instead of a value to compare; a one-letter name
                // is padded with a blank to two bytes.
                const uint8_t name[2] = {v.text.at(1), v.text.length() >= 2 ? v.text.at(2) : uint8_t(' ')};
                setQuerySlot(i, SlotKind::output, FactValue(), name);
            } else {
                // Any number other than 0, 2 and 3 selects a plain comparison for equality.
                const SlotKind sk = slotKind == 2   ? SlotKind::any
                                    : slotKind == 3 ? SlotKind::equalMarked
                                                    : SlotKind::equal;
                setQuerySlot(i, sk, v, anyName);
            }
        }
    }
    RunFactVariables variables(run);
    query(kind, variables);
    return true;
}

bool validDate(double d) {
    // Both comparisons are false for NaN, so it is rejected along with negative and too large
    // dates.
    return d >= 0 && d <= 2e9;
}

bool rewindRangeInstruction(Run& run) {
    double second, first;
    // The second date is on top. Both are popped before either is checked, and the second is
    // judged first, so its message wins when both are wrong. Equal dates are accepted.
    if (!run.popNumber(&second) || !run.popNumber(&first)) return false;
    if (!validDate(second)) return run.fail(secondDateText);
    if (!validDate(first)) return run.fail(firstDateText);
    if (first > second) return run.fail(datesOrderText);
    rewindRange(first, second);
    return true;
}

}  // namespace

bool factStatement(Run& run, uint8_t opcode) {
    switch (opcode) {
        case opFact:
            return factInstruction(run);
        case opSearch:
            return queryInstruction(run, QueryKind::search);
        case opSelect:
            return queryInstruction(run, QueryKind::select);
        case opTotal:
            return queryInstruction(run, QueryKind::total);
        case opNews:
            return queryInstruction(run, QueryKind::news);
        case opErase:
            return queryInstruction(run, QueryKind::erase);
        case opNerase:
            return queryInstruction(run, QueryKind::nerase);
        case opRewindFacts:
            rewindFacts();
            return true;
        case opRewindRange:
            return rewindRangeInstruction(run);
        case opRewindBuffer:
            rewindBuffer();
            return true;
        case opSortBuffer: {
            double key;
            if (!run.popNumber(&key)) return false;
            const int64_t k = roundHalfAway(key);
            // The key is clamped to 0..1000 before it is narrowed to int: -3 becomes 0 and 5000
            // becomes 1000.
            sortBuffer(int(k < 0 ? 0 : k > 1000 ? 1000 : k));
            return true;
        }
        default:
            // An opcode not listed here pops nothing and counts as success.
            return true;
    }
}

}  // namespace kvl

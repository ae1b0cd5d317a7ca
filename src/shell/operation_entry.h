// Entering an operation inside its line on the operations screen: stage 1 asks the day and the
// position within the day, stage 2 the kind level by level (question answers and subaccount
// choices included), the amount when the kind needs one, and the comment.
#pragma once

#include "journal/operation.h"
#include "rules/branch_kinds.h"
#include "runtime/short_string.h"
#include "terminal/key_codes.h"

namespace kvl {

struct RuleNode;

// Where the operation stands while it is entered; redraw draws it as it is now.
struct EntryLine {
    int row = 3;     // screen row of the operation's first line
    int lines = 4;   // rows the operation takes
    int number = 0;  // its index in the loaded month
    void (*redraw)(const Operation& op, const EntryLine& line) = nullptr;
};

enum class EntryExit {
    finished,   // every step taken
    escaped,    // Esc (or a menu key, see menuKeyPending) ended the stage
    toDay,      // Home: back to the day step
    toComment,  // End in a kind list: the comment step next
    cleared,    // Del in the filter's template
    error       // a message was shown; entry ends
};

struct EntryResult {
    EntryExit exit = EntryExit::finished;
    bool changed = false;  // the operation differs from what was stored
    bool moved = false;    // its day or position changed: the month must be sorted again
};

struct EntryState {
    int lastDay = 0;           // the last day entered since the start: new operations' default
    int levelChoice[13] = {};  // per level, the item last chosen in its list
    // F10 or a global hotkey ended a step as Esc does; uiInput keeps the key, and the screen
    // opens the menu once entry has unwound.
    bool menuKeyPending = false;
    bool rulesEditorPending = false;  // an error of the tree: the rules editor is next
};

extern EntryState entryState;

void resetEntry();

// Stage 1. The operation is changed in place; the caller stores it.
EntryResult enterDayAndPosition(Operation& op, int month, const EntryLine& line, bool isNew);

enum class EntryStart { kind, amount, comment };
// Stage 2 from start. The operation is changed in place and stored by the caller.
EntryResult enterKindAmountComment(Operation& op, int month, const EntryLine& line, EntryStart start);

// The line of the operation being entered drawn as op now stands; the choose pass of posting
// generation calls it after each subaccount choice. Nothing outside entry.
void redrawEntryLine(const Operation& op);

// The kind chosen level by level into op.path, as stage 2 does it (questions included). With
// forTemplate (the filter's template) there are no subaccount choices, Del clears the whole path,
// and End ends the walk; *group is the posting group reached, or null.
EntryExit chooseKind(Operation& op, const EntryLine& line, bool forTemplate, bool* changed,
                     const RuleNode** group);

// --- Pieces also used by the tests ------------------------------------------------------------

// A period branch's condition ("<MM.YY": before that month, ">MM.YY": from it, the year 1900 + YY)
// for month of year.
bool periodBranchHolds(StrView name, int year, int month);
bool isPeriodBranch(StrView name);

// Question names and answers are parsed by the rules (rules/branch_kinds.h).

// The checks of a number answer against the description's limits (widened by their magnitude
// times 1e-12). Empty when the value is taken; else the message, and *accept says whether the
// value is taken all the same (" Невеpоятное число").
struct NumberLimits {
    bool hasMin = false, hasMax = false;
    double min = -1.7e307, max = 1.7e307;
    Str minText, maxText;
};
NumberLimits numberLimits(StrView minText, StrView maxText);
Str checkNumber(double value, const NumberLimits& limits, bool* accept);

}  // namespace kvl

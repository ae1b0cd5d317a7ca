// The pieces of the operations screen that its files share: the list's geometry and positions,
// the drawing helpers, the checks before an action, and the filter, postings and printout.
// Only the screen's own files include this.
#pragma once

#include <vector>

#include "journal/operation.h"
#include "runtime/short_string.h"
#include "shell/operations_screen.h"

namespace kvl::opsScreen {

// --- The list (operations_screen.cpp) -------------------------------------------------------

int lines();     // rows per operation
int listRows();  // rows of the list
int listCount();
// The month's index of list position (1-based), 0 outside the list.
int indexAt(int position);
// The current list position follows journal.currentIndex, which the month's edits move.
void syncPosition();
void keepVisible();
int rowOf(int position);
void drawList();
void putText(int x, int y, StrView text, uint8_t attr, int lastColumn = 79);
void fillRow(int y, int first, int last, uint8_t attr);

// A key that addresses an operation in an empty list beeps: false.
bool addressable();
// The tree of kinds compiled; false after an error (the rules editor is next).
bool compiled();
// After every stored change: the balance is told, the month saved.
void changedAndSave();
void goToRulesEditor();

// --- The filter (operations_filter.cpp) --------------------------------------------------------

bool passes(const OperationFilter& f, const Operation& op);
void applyFilter();
void leaveFilter();
// The dialog; true when the filter is to be applied.
bool filterDialog();

// --- Postings and printing (operations_postings.cpp) -----------------------------------------

void postingsView();
void printList();

}  // namespace kvl::opsScreen

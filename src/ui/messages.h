// The status line with its highlight markup, the one-line message that waits for Esc, the
// yes/no question, and the beep.
#pragma once

#include <vector>

#include "runtime/short_string.h"
#include "terminal/screen.h"

namespace kvl {

// Row R from column 1: characters in the status colours, a character after a backslash in the
// hotkey colours, the rest of the row blank.
void showStatus(StrView text);

// The cells of row from column first to last, to be put back by restoreRow (the status line
// under a message or the calculator).
std::vector<ScreenCell> saveRow(int row, int first, int last);
void restoreRow(int row, int first, const std::vector<ScreenCell>& cells);
// A message above the status line until Esc or a click; an Alt key closes it and goes on to the
// caller.
void showMessage(StrView text);
void showMessageNumber(StrView text, long long n);
[[noreturn]] void showMessageThenStop(StrView text);
// The question box; Esc does not cancel. Questions are cut to 62 characters so the box fits.
bool askYesNo(StrView question);
// Silent: the tone calls do nothing, so it is a 350 ms pause.
void beep();

// Makes the message box the runtime's way of showing messages (checkIo and the like) and the
// fatal-stop screen its stop.
void installToolkitHooks();

}  // namespace kvl

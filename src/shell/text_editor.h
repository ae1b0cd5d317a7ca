// The full-screen text editor every text file of the books is seen and changed in: form files,
// coefficient files, documents; and the viewer of a report a form has written.
#pragma once

#include "runtime/short_string.h"
#include "shell/text_buffer.h"
#include "shell/text_view.h"

namespace kvl {

// Opens the editor box on the rectangle, loads the file, edits it until the user leaves and
// closes the box. A pending form error (formError) puts the caret on its line and column and is
// shown once. Returns savedWithChanges: a save wrote changes.
bool openEditor(StrView fileName, StrView title, int left, int top, int right, int bottom, bool formMode);

// The editor on the whole screen below the menu bar, (1, 2)-(80, R - 1).
bool editTextFile(StrView fileName, StrView title, bool formMode = false);
// The same box as a viewer: the text is read-only (every change beeps), it can be searched and
// printed, and a form error is not looked at.
void viewTextFile(StrView fileName, StrView title);

// The text to the shared print output, which is open; outside form mode a '~' with one or two
// digits becomes that many blanks.
void printText(bool formMode);
// The line as printText writes it.
Str expandPrintMarks(StrView line);

// The names under which the caret and the view of a file are remembered.
Str rememberedKey(StrView fileName, StrView what);

}  // namespace kvl

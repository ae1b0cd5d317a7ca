// The forms screen (Alt-F4): the forms list with its keys to run, edit, view the profile of,
// rename, create and delete forms and to mark them for the quick list; running a form into
// report.txt and showing it; and the quick list the desktop offers.
#pragma once

#include "runtime/short_string.h"

namespace kvl {

struct FormLineCheck;

struct FormsScreenState {
    int cursor = 0;  // index into formsList.entries
    int top = 0;     // the first entry shown
    ShortString<8> searchText;
    ShortString<25> runningForm;  // the form runForm runs (or ran last)
};

extern FormsScreenState formsScreenState;

void resetFormsScreen();

void formsScreen();

// Compiles and runs the form into report.txt and shows report.txt in the viewer; a compile or
// run error opens the failing file in the editor at the error instead. False when the caller
// should leave its screen: a run error text was set or the user stopped the run.
bool runForm(StrView name);

// The form's text in the viewer, as a run shows it when a history section of the form failed.
void showFormText(StrView fileName);

// The coefficient file a posting names, in the editor (the postings view and the rules editor):
// an empty name is refused with its message, a missing file is first created empty; a change
// marks the compiled rules out of date. False when nothing was opened.
bool editPostingFile(StrView name);

// The editor's line check through the statement compiler: the error's column, the end of the
// statements' scan, or the start of a print line's redirection.
void checkFormLineByCompiler(StrView line, FormLineCheck& result);

// The quick list on the desktop, one form a row from (3, 4); a click on a row runs its form.
void drawQuickForms();
// The quick form (1..12) shown at screen cell (x, y), or 0.
int quickFormAt(int x, int y);
void runQuickForm(int i);

// Puts the forms screen into the main loop and the compiler's line check into the editor.
void installFormsScreen();

}  // namespace kvl

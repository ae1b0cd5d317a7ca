// The profile of a form's last run: one total and one time per source line, the file the editor
// shows beside the lines (F5 on the forms screen).
#pragma once

#include "forms/form_files.h"
#include "runtime/short_string.h"

namespace kvl {

// The profile file of a source file: its name, trailing blanks dropped, with the last four
// characters replaced by ".PRF".
Str formProfileName(StrView sourceName);

// Writes the profile of the instructions of source in every list of form, in units of 16
// time-stamp counts: the first line the total, then for each run of consecutive instructions of
// one line "line time". A line whose instructions lie in two places gives two lines. The file is
// replaced whole or left as it was; false when the save failed.
bool writeFormProfile(const Form& form, StrView fileName, SourceKind source);

// Deletes the profile of a source file; a missing one is no error.
void removeFormProfile(StrView sourceName);

}  // namespace kvl

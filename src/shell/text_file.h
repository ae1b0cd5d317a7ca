// Reading a text file into the editor, with the profile of its last run beside it, and writing
// it back through the atomic replacement.
#pragma once

#include "runtime/short_string.h"

namespace kvl {

// Reads fileName into editorText: lines cut to 255 characters, trailing blanks dropped. A
// missing file is one empty line after the message "Не найден файл " with its name. A text
// whose second line begins with "EN.." is read-only; so is a text that could not be read whole
// (a read error, more than maxTextLines lines), after its message, so that a save cannot cut
// the file short. With editor.editorShowsProfile set, the profile is read as well.
void loadText(StrView fileName);

// The profile of fileName: its name with the last four characters replaced by ".PRF".
Str profileFileName(StrView fileName);
// Reads the profile into editorText.lineTimes; profileMode is set when it opened and its total
// is not 0. Line numbers outside the text's range and lines that do not read are skipped.
void loadProfile(StrView fileName);

// Writes lines 1 to the last line that is not blank, CR LF after each, through the atomic
// replacement. A failure is the message " Ошибка записи файла " with the name; the old file
// stays and the text stays marked modified. Returns true when the file was written.
bool saveText(StrView fileName);

}  // namespace kvl

// Operations on files by name: existence, deletion, renaming, folders, and the rename-to-backup
// step before a file is written anew. Existing names are found ignoring case.
#pragma once

#include "runtime/file_var.h"

namespace kvl {

// Deletes the file named in f. Status 0 or -1.
void eraseFile(FileVar& f);

// Renames the file named in f to newName, which f then carries. Status 0 or -1; it fails when a
// file of the new name exists (compared ignoring case), unless that is the file itself, so a
// change of case only is allowed.
void renameFile(FileVar& f, StrView newName);

// Creates a folder. Status 0 or the error number (EEXIST also for a name that exists under
// another case).
void makeDir(StrView name);

// True if the file can be opened for reading and update ("rb+"), so a read-only file counts as
// missing, and so does anything but a regular file. The status is left as it was: this is a question, not an I/O step.
bool fileExists(StrView name);

// When current exists: deletes backup if it exists, then renames current to backup. Failures
// show " Не могу удалить " + backup or " Не могу пеpеименовать " + current + " в " + backup and
// the step goes on; the status is 0 afterwards, the messages having reported them. New saves use
// commitReplacement (atomic_file.h), which keeps the old file until the new one is in place.
void replaceWithBackup(StrView current, StrView backup);

}  // namespace kvl

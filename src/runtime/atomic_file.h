// The one way a save replaces a file: write a temporary beside it, check every write and the
// close, flush it to disk, refresh the .BAK from the old file, then rename it into place.
//
// Usage, with the same record and text calls as any file variable:
//
//     FileVar f;
//     openReplacement(f, cp866("ACNT.KCH"), 1565, site);
//     if (ioResult() != 0) { ...message, keep the change unsaved...; return; }
//     for (...) writeRecord(f, &record);          // or blockWrite, writeText
//     if (!commitReplacement(f, cp866("ACNT.BAK"))) {
//         ...message with ioResult(), keep the change unsaved...
//     }
//
// Write errors are sticky: a commit after any failed write refuses. A failed commit, like
// abandonReplacement, removes the temporary and leaves the old file and the old .BAK exactly as they
// were. Either way commitReplacement closes f. Fault injection for tests is io.faults.
#pragma once

#include <string>

#include "runtime/file_var.h"

namespace kvl {

// Opens f on a new temporary file in the folder of name (an existing file of that name is found
// ignoring case and will be the one replaced, keeping its permissions). mode "wb+" for records
// or "w" for CR LF text. Opening an open f stops the program as openFile does. Status 0, or the
// error number; EACCES when the existing file is read-only, EISDIR or ENXIO when it is a folder
// or another kind that is not a regular file.
void openReplacement(FileVar& f, StrView name, int recordSize, int site, const char* mode = "wb+");

// Puts the written file in place. With a backupName, the old file (when there is one) becomes the
// backup first; without, no backup is kept. Returns true on success; otherwise false with the
// status set to the error number of the first failure.
bool commitReplacement(FileVar& f, StrView backupName = StrView());

// Gives the save up: closes f and removes the temporary. The status is not changed.
void abandonReplacement(FileVar& f);

// A new hidden name in folder for this process's temporaries, ".kvl<pid>-<serial>.tmp": the
// replacements, the backup's copies, and folders that are put in place whole.
std::string temporaryName(const std::string& folder);

// Removes the temporaries a killed save left in folder: entries named as temporaryName makes
// them whose process is gone. Files go; a folder goes only when it holds nothing but regular
// files. A live process's temporaries and every other entry stay. The opening of the books calls
// it; it reports nothing and returns the number of entries removed.
int removeStaleTemporaries(const std::string& folder = ".");

}  // namespace kvl

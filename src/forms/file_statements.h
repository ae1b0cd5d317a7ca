// The files a form may touch: names in the working folder only, the printer for PRN and LPTn,
// and the program's own files kept out of reach; the statements that write, rename, delete and
// load files.
#pragma once

#include "runtime/file_var.h"
#include "runtime/short_string.h"

namespace kvl {

enum class FormFileUse : uint8_t { read, write, change };  // change: rename or delete

enum class FormFileKind : uint8_t {
    file,     // a file of the working folder
    printer,  // PRN, LPT1..LPT9: the printer (writing only)
    refused,  // a path, a drive, "..", another device, or a file the form may not touch
};

// The name as the statements use it: blanks around it trimmed.
Str formFileName(StrView name);

// What a name given by a form stands for, for the use. Absolute and relative paths, drive
// letters and ".." are refused, as are device names other than the printer's (reading from the
// printer too); extrd.dat, and report.txt while it is the output, may be read but neither
// written, renamed nor deleted.
FormFileKind classifyFormFile(StrView name, FormFileUse use);

// Opens f on name for a form's writing: the printer, or the file in text mode ("w" replaces it,
// "a+" appends and never truncates). False, f closed, when refused or the open failed.
bool openFormOutputFile(FileVar& f, StrView name, bool append);

}  // namespace kvl

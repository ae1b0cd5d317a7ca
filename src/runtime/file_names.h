// File names between the program and the OS: CP866 names to OS paths, case-insensitive lookup of
// existing files in their folder, and the DOS-style "*" / "?" masks of directory searches.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/short_string.h"

namespace kvl {

// Case folding for file names: Latin and Cyrillic small letters (ё and the other pairs of
// 0xF0..0xF7 included) to their capitals. Unlike foldChar, look-alike Cyrillic letters stay
// Cyrillic: a Cyrillic С and a Latin C are different names on disk.
uint8_t foldNameChar(uint8_t ch);
bool sameNameNoCase(StrView a, StrView b);

// The OS path (UTF-8) of a CP866 name; a DOS backslash is a separator. False for a name the OS
// cannot take (empty, or holding a NUL byte).
bool osPathOf(StrView name, std::string* path);

// The CP866 name of a directory entry, or false when the OS name has characters code page 866
// cannot hold (the program could never name such a file).
bool cp866NameOf(const char* osName, Str* name);

// The OS path of an existing file whose name matches name ignoring case: the exact name when it
// exists, else the first match of a scan of its folder (the smallest name, so the choice is
// stable). Gives an errno-style status: 0, ENOENT or EINVAL.
int resolveExisting(StrView name, std::string* path);

// The path to write name under: the existing file matched ignoring case, or the name as given,
// so that ACNT.KCH and acnt.kch never both appear. EINVAL for a name the OS cannot take.
int resolveForWriting(StrView name, std::string* path);

// The folder part of a path ("." when none).
std::string folderOf(const std::string& path);

// A search mask without its folder prefix (".\", "./", any path): the program's searches are
// always over the working directory.
StrView maskWithoutFolder(StrView mask);

// DOS-style mask matching ignoring case: "*" any run (also empty), "?" exactly one character,
// everything else literal. A mask ending in ".*" also matches a name without a dot ("*.*" is
// every file).
bool maskMatches(StrView mask, StrView name);

}  // namespace kvl

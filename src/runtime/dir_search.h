// Directory searches with DOS-style masks over the working directory: the month, form and
// profile files are found through these.
#pragma once

#include <dirent.h>

#include <cstdint>

#include "runtime/short_string.h"

namespace kvl {

// Attribute bits of a found file (the low byte of the DOS attributes).
inline constexpr uint8_t attrReadOnly = 0x01;  // no write permission bit at all
inline constexpr uint8_t attrHidden = 0x02;    // a name starting with '.'
inline constexpr uint8_t attrArchive = 0x20;   // every found file

struct SearchRec {
    uint8_t attributes = 0;
    uint16_t time = 0;  // last write, hours * 2048 + minutes * 32 + seconds / 2
    uint16_t date = 0;  // (year - 1980) * 512 + month * 32 + day
    int32_t size = 0;   // the low 32 bits of the size in bytes
    // The found name cut to 15 characters, as the lists show it. A cut name names no file: open,
    // delete and rename through fullName, never through a name with nameCut set.
    ShortString<15> name;
    bool nameCut = false;
    Str fullName;
    DIR* handle = nullptr;  // the open search, null once done
    bool done = true;       // no (more) matches
    Str mask;               // without its folder prefix

    SearchRec() = default;
    SearchRec(const SearchRec&) = delete;
    SearchRec& operator=(const SearchRec&) = delete;
    ~SearchRec();
};

// Starts a search of the working directory: mask with "*" and "?", matched ignoring case; a folder
// prefix (".\", "./", the current directory's path) is dropped. Only regular files are found,
// and names starting with '.' only by a mask that starts with '.'. Matches come in directory
// order. attribute is ignored. The status changes only when the directory cannot be read.
void findFirst(StrView mask, int attribute, SearchRec& rec);
// The next match; when there is none, done is set and the search closed.
void findNext(SearchRec& rec);
// Ends a search early.
void closeSearch(SearchRec& rec);

}  // namespace kvl

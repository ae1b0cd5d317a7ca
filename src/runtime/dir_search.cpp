// findFirst / findNext over readdir, with the DOS packing of times, dates and attributes.
#include "runtime/dir_search.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "runtime/file_names.h"
#include "runtime/file_var.h"

namespace kvl {

namespace {

// Walks the working directory one entry at a time and describes each match in the caller's
// SearchRec. findFirst closes any earlier search, stores the mask and opens the directory; it and
// findNext then share advance, which reads on to the next entry that passes all filters and lets
// fill describe it. The open handle in the record is the search's whole position, so it must stay
// with that record until closeSearch. Running out of entries closes the search, and so does the
// record's destructor.
void packTime(time_t when, uint16_t* dosTime, uint16_t* dosDate) {
    tm t{};
    localtime_r(&when, &t);
    int year = t.tm_year + 1900, month = t.tm_mon + 1, day = t.tm_mday;
    int hour = t.tm_hour, minute = t.tm_min, second = t.tm_sec;
    // The packed form holds 1980..2107.
    if (year < 1980) {
        year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    } else if (year > 2107) {
        // The seconds stop at 58 because the packed form stores them halved, in steps of two.
        year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
    }
    *dosTime = uint16_t(hour * 2048 + minute * 32 + second / 2);
    *dosDate = uint16_t((year - 1980) * 512 + month * 32 + day);
}

void fill(SearchRec& rec, const Str& name, const struct stat& st) {
    rec.fullName = name;
    rec.name = name;
    // Measured on the full name, as rec.name has already been cut to its capacity.
    rec.nameCut = name.length() > rec.name.capacity;
    // Sizes from 2 GiB up to 4 GiB come out negative: 3221225472 bytes read as -1073741824.
    rec.size = int32_t(uint32_t(uint64_t(st.st_size)));
    packTime(st.st_mtime, &rec.time, &rec.date);
    rec.attributes = attrArchive;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) rec.attributes |= attrReadOnly;
    if (name.at(1) == '.') rec.attributes |= attrHidden;
}

void advance(SearchRec& rec) {
    while (rec.handle != nullptr) {
        const dirent* entry = ::readdir(rec.handle);
        // A read error ends the search just as the end of the directory does.
        if (entry == nullptr) break;
        Str name;
        if (!cp866NameOf(entry->d_name, &name)) continue;
        if (name.at(1) == '.' && rec.mask.at(1) != '.') continue;
        if (!maskMatches(rec.mask, name)) continue;
        struct stat st;
        // Without flags fstatat follows links, so a link to a regular file is found under the
        // link's name, while a dangling link fails and is skipped.
        if (::fstatat(::dirfd(rec.handle), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        fill(rec, name, st);
        rec.done = false;
        return;
    }
    closeSearch(rec);
}

}  // namespace

SearchRec::~SearchRec() {
    closeSearch(*this);
}

void findFirst(StrView mask, int /*attribute*/, SearchRec& rec) {
    closeSearch(rec);
    rec.mask = maskWithoutFolder(mask);
    // closeSearch has already set done, so an empty mask is a finished search with no error.
    if (rec.mask.empty()) return;
    // Cleared so that an older error cannot be reported as this one's.
    errno = 0;
    rec.handle = ::opendir(".");
    if (rec.handle == nullptr) {
        io.status = errno != 0 ? errno : EIO;
        return;
    }
    advance(rec);
}

void findNext(SearchRec& rec) {
    if (rec.handle == nullptr) {
        rec.done = true;
        return;
    }
    advance(rec);
}

// Can be called repeatedly: the handle is null after the first call, so the directory is closed
// once.
void closeSearch(SearchRec& rec) {
    if (rec.handle != nullptr) ::closedir(rec.handle);
    rec.handle = nullptr;
    rec.done = true;
}

}  // namespace kvl

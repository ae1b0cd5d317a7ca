// Month file names, the working year, and the block reader of month files.
#include "journal/month_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "runtime/date_time.h"
#include "runtime/dir_search.h"
#include "session/period.h"

namespace kvl {

namespace {

// Forms the names of month and document files, derives a working year from the names present, and
// reads a month's records through a block buffer. Counting and reading both take their name from
// monthFileName, so period.workingYear must be set before them. After open, next() refills the
// block whenever it is used up and hands out pointers into it, while seek and close empty it. A
// failed runtime call is noticed through ioResult, which is read right after the call.
constexpr int blockRecords = 256;
constexpr int siteReader = 8101;

// Format widths are only minimums: a month of 100 would print three digits and lengthen the name.
// Bounding keeps month names at 10 characters and document names at 11.
int bounded(int v, int low, int high) {
    return v < low ? low : v > high ? high : v;
}

}  // namespace

ShortString<10> monthFileName(int month) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d.KOM", bounded(period.workingYear, 0, 9999),
                  bounded(month, 0, 99));
    return ShortString<10>::fromBytes(buf);
}

ShortString<11> documentFileName(int month, int day, int number) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%03d.txa", bounded(month, 0, 99), bounded(day, 0, 99),
                  bounded(number, 0, 999));
    return ShortString<11>::fromBytes(buf);
}

int findWorkingYear() {
    int best = 0;
    SearchRec rec;
    for (findFirst(cp866("*.KOM"), 0, rec); !rec.done; findNext(rec)) {
        const StrView name = rec.fullName;
        if (name.len < 4) continue;
        int year = 0;
        bool digits = true;
        for (int i = 0; i < 4 && digits; ++i) {
            const uint8_t c = name.data[i];
            digits = c >= '0' && c <= '9';
            // The name 200603.KOM builds 2, 20, 200, 2006. A non-digit spoils the sum, but it also
            // clears digits, so the sum is dropped.
            year = year * 10 + (c - '0');
        }
        if (digits && year > best) best = year;
    }
    ioResult();  // an unreadable directory just finds nothing
    if (best > 0) return best;
    const int year = today().year;
    return year < 1993 ? 1993 : year;
}

int countOperations(int month) {
    FileVar f;
    assignFile(f, monthFileName(month));
    openFile(f, "rb", monthRecordSize, siteReader);
    // Any failed open counts as 0, not just a missing file.
    if (ioResult() != 0) return 0;
    const int64_t n = fileSize(f);
    ioResult();
    closeFile(f, siteReader);
    ioResult();
    return n > INT32_MAX ? INT32_MAX : int(n);
}

bool MonthFileReader::open(int month) {
    close();
    status = Status::ok;
    error = 0;
    recordCount = 0;
    partialTail = false;
    position = 0;
    assignFile(file, monthFileName(month));
    openFile(file, "rb", monthRecordSize, siteReader);
    const int opened = ioResult();
    if (opened != 0) {
        // Callers can thus tell a month that has no file from one that could not be opened.
        status = opened == ENOENT ? Status::missing : Status::readError;
        error = opened;
        return false;
    }
    recordCount = fileSize(file);
    if (ioResult() != 0) {
        closeFile(file, siteReader);
        ioResult();
        status = Status::readError;
        error = EIO;
        return false;
    }
    // fileSize rounds down; a torn last record shows as a remainder.
    struct stat st;
    if (::fstat(::fileno(file.stream), &st) == 0) partialTail = st.st_size % monthRecordSize != 0;
    if (block_.empty()) block_.resize(blockRecords);
    return true;
}

Operation* MonthFileReader::next() {
    if (!file.isOpen() || position >= recordCount) return nullptr;
    // Also true right after open, seek and close, which set both to 0. A month of 600 records is
    // read as 256, 256 and 88.
    if (inBlock_ == used_) {
        const int64_t left = recordCount - position;
        const int want = left < blockRecords ? int(left) : blockRecords;
        int got = 0;
        blockRead(file, block_.data(), want, &got);
        if (got < want) {
            status = Status::readError;
            error = std::ferror(file.stream) ? EIO : ENODATA;
            if (got <= 0) return nullptr;
            // The records that did arrive are still handed out, with the error already in status.
            // Getting 10 at position 256 lowers the count to 266, where the next calls end.
            recordCount = position + got;
        }
        inBlock_ = 0;
        used_ = got;
    }
    Operation& op = block_[std::size_t(inBlock_++)];
    clampLengths(op);
    ++position;
    return &op;
}

bool MonthFileReader::seek(int64_t n) {
    if (!file.isOpen() || n < 0 || n > recordCount) return false;
    seekRecord(file, n);
    if (ioResult() != 0) return false;
    position = n;
    // The buffered records belong to the old place; kept, they would be handed out as if they were
    // record n.
    inBlock_ = used_ = 0;
    return true;
}

// May be called with no file open, as open does first. The status and counts stay readable
// afterwards.
void MonthFileReader::close() {
    if (file.isOpen()) {
        closeFile(file, siteReader);
        ioResult();
    }
    inBlock_ = used_ = 0;
}

}  // namespace kvl

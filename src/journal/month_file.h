// Month files on disk: their names, the working year found from them, document file names, and
// the block reader every pass over a month file goes through.
#pragma once

#include <cstdint>
#include <vector>

#include "journal/operation.h"
#include "runtime/file_var.h"

namespace kvl {

inline constexpr int monthRecordSize = int(sizeof(Operation));
inline constexpr int operationLimit = 511999;  // the most operations a month holds

// "200603.KOM" for month 3 of the working year.
ShortString<10> monthFileName(int month);
// "0315002.txa": document 2 of March 15 (the name carries no year).
ShortString<11> documentFileName(int month, int day, int number);

// The largest year formed by four decimal digits at the start of a *.KOM name; without one,
// today's year, but not before 1993.
int findWorkingYear();

// The number of whole records in the month's file, 0 when there is none.
int countOperations(int month);

// What a pass over a month file knows of the month in hand.
struct MonthReadState {
    enum class Status { ok, missing, readError };

    Status status = Status::ok;
    int error = 0;             // the error number of a failed open or read
    int64_t recordCount = 0;   // whole records
    bool partialTail = false;  // the size is not a multiple of the record size
    int64_t position = 0;      // records handed out so far
};

// Reads a month file record by record from blocks of a fixed buffer; length bytes come clamped.
struct MonthFileReader : MonthReadState {
    FileVar file;

    // False when the file does not exist (status missing) or cannot be opened (readError).
    bool open(int month);
    // The next record, or null at the end or after a read error (status readError). It stays in
    // the reader's block until the next call; the caller may work on it in place.
    Operation* next();
    // Goes to record n (0-based, at most recordCount), so that next() reads it; false when the
    // seek fails.
    bool seek(int64_t n);
    void close();

  private:
    std::vector<Operation> block_;
    int inBlock_ = 0, used_ = 0;
};

}  // namespace kvl

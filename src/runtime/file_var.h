// The file layer's core: file variables over C buffered streams, record and block I/O, and the
// one I/O status every operation leaves for ioResult and checkIo.
#pragma once

// Text lines are in file_text.h, operations by name in file_ops.h, searches in dir_search.h,
// atomic saves in atomic_file.h.

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/short_string.h"

namespace kvl {

// Test shim: each counter n > 0 makes the nth such call from now fail once (writes with ENOSPC,
// the rest with EIO). Writes are writeRecord, blockWrite and writeText calls; closes are
// closeFile and the close of a replacement; syncs and renames are those of a replacement's
// commit (renames of renameFile too).
struct IoFaults {
    int failWrite = 0;
    int failClose = 0;
    int failSync = 0;
    int failRename = 0;
    int failLink = 0;  // a hard link of the backup refresh fails (EPERM), so it copies instead
};

struct IoState {
    // 0, the C library's error number of the failed call, 1 where the operation says so, or -1
    // for a failed delete or rename.
    int status = 0;
    IoFaults faults;
    int stdinCarry = -1;      // a byte readLine on standard input read ahead (-1: none)
    unsigned tempSerial = 0;  // makes temporary names unique within the process
    void reset() { *this = IoState(); }
};

extern IoState io;

// A file variable: a name, an open stream and a record size. It must be closed before it is
// opened again. Text modes ("r", "w", "a+") hold CR LF line ends on disk: every write there turns
// "\n" into CR LF and every read turns CR LF into "\n" (readLine drops the line end altogether).
// Positions and sizes count the bytes on disk.
struct FileVar {
    std::FILE* stream = nullptr;  // null while closed
    int recordSize = 1;
    Str name;  // as the program gave it (CP866)

    // The layer's own: the path actually opened (the resolved name, or a replacement's temporary).
    std::string osPath;
    bool textMode = false;
    enum class LastOp : uint8_t { none, read, write } lastOp = LastOp::none;
    int carry = -1;  // a CR read ahead that ungetc could not hold (text mode only)

    // Set while f writes a replacement (atomic_file.h).
    struct Replacement {
        bool active = false;
        bool failed = false;  // sticky: once a write failed, the commit refuses
        int error = 0;        // the first failure's error number
        std::string target;   // the file the temporary will replace
    } replacement;

    FileVar() = default;
    FileVar(const FileVar&) = delete;
    FileVar& operator=(const FileVar&) = delete;
    // A variable that goes away open is closed; a pending replacement is abandoned.
    ~FileVar();

    bool isOpen() const { return stream != nullptr; }
};

// Sets the name and marks f closed. It does not touch the disk, except that a stream still open
// is closed (no status) rather than leaked, and a pending replacement is abandoned.
void assignFile(FileVar& f, StrView name);

// mode: "rb+" (read and update an existing file), "wb+" (create or empty, then read and update),
// "r", "w" (text read, text write), "a+" (text append), "rb". An existing file is found ignoring
// case; a new one is created under the name as given. Opening an open f writes the double-open
// text with site to the terminal and ends the program. A failure leaves f closed with the status.
// Only regular files open, and an open never waits: a directory fails with EISDIR, a FIFO, device
// or socket with ENXIO.
void openFile(FileVar& f, const char* mode, int recordSize, int site);

// open(2) of path with flags (O_CLOEXEC added) that never blocks and gives a descriptor only for
// a regular file; otherwise -1 with errno (EISDIR for a directory, ENXIO for any other kind).
int openRegular(const std::string& path, int flags);

// Status 0, or the close's error number. A closed f is left alone with status 0. Closing a
// pending replacement abandons it (the target is untouched) with status EINVAL: only
// commitReplacement puts a save in place.
void closeFile(FileVar& f, int site);

// One record of recordSize bytes. A short read sets a nonzero status (the error number, or
// ENODATA at end of file) and zeroes the unread part of the buffer.
void readRecord(FileVar& f, void* buffer);
// Status 1 if the record was not written whole.
void writeRecord(FileVar& f, const void* data);
// Up to count records; n is the number read. The status is not changed.
void blockRead(FileVar& f, void* buffer, int count, int* n);
// Up to count records; n is the number written. Status 0, or 1 if fewer than count went out.
void blockWrite(FileVar& f, const void* data, int count, int* n);
// Positions at record n (0-based): byte n * recordSize from the start.
void seekRecord(FileVar& f, int64_t n);
// Size of the named file on disk divided by the record size. A file written through the stream
// shows its new size only once flushed, so callers close before they measure. When the size
// cannot be had: "\nfilesize error!\n" to the terminal, status 1, result 0.
int64_t fileSize(FileVar& f);
// Cuts the file at the current position.
void truncateFile(FileVar& f);
// True once the stream has hit its end; otherwise it reads one byte ahead and puts it back.
bool atEof(FileVar& f);

// Returns the status and resets it to 0.
int ioResult();
// Takes ioResult; a nonzero status shows "DISK I/O ERROR <site> (<status>) " and stops the program
// with that text and a non-zero exit status. Returns the status when it is 0.
int checkIo(int site);

namespace detail {
// The layer's byte primitives, with the line-end translation of the text modes. A write counts
// for the fault shim and keeps a replacement's sticky failure; it returns the bytes of data
// written, and when fewer than n, *error is the error number. f must be open for a read.
std::size_t writeBytes(FileVar& f, const void* data, std::size_t n, int* error);
std::size_t readBytes(FileVar& f, void* buffer, std::size_t n);
// Readies the stream for reading or writing after the other direction (C streams need a seek).
void beginRead(FileVar& f);
void beginWrite(FileVar& f);
bool faultHits(int& countdown);
[[noreturn]] void stopOnDoubleOpen(int site);
// Closes the stream without a status and removes a pending replacement's temporary.
void discardStream(FileVar& f);
}  // namespace detail

}  // namespace kvl

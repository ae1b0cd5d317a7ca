// File variables over C streams: open, close, records, blocks, seeking, sizes and the status.
#include "runtime/file_var.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/file_names.h"
#include "runtime/host.h"
#include "runtime/number_text.h"

namespace kvl {

// File variables are kept here on top of C streams, with results reported through this one shared
// status, which ioResult reads and clears and checkIo turns into a stop. assignFile binds a name;
// openFile looks up the mode, resolves the name and accepts regular files only. Data then passes
// through readBytes and writeBytes, which switch the stream's direction, translate line ends in
// the text modes and share lastOp and carry with seekRecord and atEof. discardStream ends a
// variable silently when it is reassigned or destroyed.
IoState io;

namespace {

struct OpenMode {
    std::string_view name;
    const char* streamMode;  // the C library gets binary modes: line ends are translated here
    int flags;               // the same for open(2)
    bool mustExist;
    bool text;
};

// findMode compares the whole spelling, so a mode outside this table, such as "r+", makes openFile
// fail with EINVAL.
constexpr OpenMode openModes[] = {
    {"rb+", "rb+", O_RDWR, true, false},
    {"wb+", "wb+", O_RDWR | O_CREAT | O_TRUNC, false, false},
    {"r", "rb", O_RDONLY, true, true},
    {"w", "wb", O_WRONLY | O_CREAT | O_TRUNC, false, true},
    {"a+", "ab+", O_RDWR | O_CREAT | O_APPEND, false, true},
    {"rb", "rb", O_RDONLY, true, false},
};

const OpenMode* findMode(const char* mode) {
    if (mode == nullptr) return nullptr;
    for (const OpenMode& m : openModes)
        if (m.name == mode) return &m;
    return nullptr;
}

// A failure must not be reported as status 0, so the fallback stands in when errno was not set.
// Callers such as closeFile zero errno beforehand, or an old value would be taken for the cause.
int errnoOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

}  // namespace

int openRegular(const std::string& path, int flags) {
    // Without O_NONBLOCK the open itself of a FIFO waits for its other end, for ever.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errnoOr(EIO);
    } else if (!S_ISREG(st.st_mode)) {
        // A folder can be opened with O_RDONLY, so open alone does not keep it out; other kinds,
        // such as a FIFO, give ENXIO.
        error = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = errnoOr(EIO);
    }
    if (error == 0) return fd;
    ::close(fd);
    // close may change errno, so the cause is put back after it for the caller.
    errno = error;
    return -1;
}

namespace detail {

void stopOnDoubleOpen(int site) {
    terminalWrite(cp866("\n * * * Повтоpное open ") + intToText(site, 0) + cp866("\n"));
    endAbnormally(exitFatal);
}

// Drops the stream without a status: what a variable that goes away or is reassigned needs.
void discardStream(FileVar& f) {
    if (f.stream != nullptr) std::fclose(f.stream);
    // The unfinished file is found through osPath, so the path must still be set here; assignFile
    // clears it only after this call.
    if (f.replacement.active) ::unlink(f.osPath.c_str());
    f.stream = nullptr;
    f.replacement = FileVar::Replacement();
    f.lastOp = FileVar::LastOp::none;
    f.carry = -1;
}

// A countdown of 3 lets two calls pass, hits on the third and then rests at 0, where it no longer
// fires until it is set again.
bool faultHits(int& countdown) {
    if (countdown <= 0) return false;
    return --countdown == 0;
}

void beginRead(FileVar& f) {
    // C demands a positioning call between writing and reading on one update stream. A seek by 0
    // meets that and keeps the place; beginWrite does the same for the other direction.
    if (f.lastOp == FileVar::LastOp::write) ::fseeko(f.stream, 0, SEEK_CUR);
    f.lastOp = FileVar::LastOp::read;
}

void beginWrite(FileVar& f) {
    if (f.lastOp == FileVar::LastOp::read) ::fseeko(f.stream, 0, SEEK_CUR);
    f.lastOp = FileVar::LastOp::write;
}

std::size_t writeBytes(FileVar& f, const void* data, std::size_t n, int* error) {
    *error = 0;
    if (!f.isOpen()) {
        *error = EBADF;
        return 0;
    }
    if (n == 0) return 0;
    beginWrite(f);
    std::size_t done = 0;  // input bytes written whole
    if (faultHits(io.faults.failWrite)) {
        *error = ENOSPC;
    } else if (!f.textMode) {
        errno = 0;
        done = std::fwrite(data, 1, n, f.stream);
        if (done < n) *error = errnoOr(EIO);
    } else {
        // LF goes out as CR LF, a chunk at a time.
        const auto* in = static_cast<const uint8_t*>(data);
        uint8_t out[1024];
        while (done < n && *error == 0) {
            std::size_t used = 0, len = 0;
            // Room for two bytes is required because one LF may take two. Input of line feeds only
            // fills the 1024 bytes from 512 characters, while plain text stops at 1023.
            while (done + used < n && len + 2 <= sizeof out) {
                const uint8_t c = in[done + used++];
                if (c == '\n') out[len++] = '\r';
                out[len++] = c;
            }
            errno = 0;
            if (std::fwrite(out, 1, len, f.stream) < len) {
                *error = errnoOr(EIO);
            } else {
                // The count grows by whole chunks of input, so a chunk that went out short adds
                // nothing and done stays below n.
                done += used;
            }
        }
    }
    if (done < n && f.replacement.active && !f.replacement.failed) {
        // Only the first failure is recorded; a later write that succeeds does not clear it, and a
        // later failure does not replace its error number.
        f.replacement.failed = true;
        f.replacement.error = *error;
    }
    return done;
}

std::size_t readBytes(FileVar& f, void* buffer, std::size_t n) {
    beginRead(f);
    if (!f.textMode) return std::fread(buffer, 1, n, f.stream);
    // CR LF comes in as LF; a lone CR is a character.
    auto* out = static_cast<uint8_t*>(buffer);
    std::size_t have = 0;
    while (have < n) {
        // A character that readLine carried over comes before anything still in the stream, and is
        // cleared so that it is delivered once.
        int c = f.carry;
        f.carry = -1;
        if (c < 0) c = getc_unlocked(f.stream);
        if (c == EOF) break;
        if (c == '\r') {
            // The character after a CR decides: LF merges the pair into one byte, another one is
            // pushed back and the CR stays. Reading n bytes may thus use up to 2n bytes of the
            // file.
            const int d = getc_unlocked(f.stream);
            if (d == '\n') {
                c = '\n';
            } else if (d != EOF) {
                std::ungetc(d, f.stream);
            }
        }
        out[have++] = uint8_t(c);
    }
    return have;
}

}  // namespace detail

FileVar::~FileVar() {
    detail::discardStream(*this);
}

void assignFile(FileVar& f, StrView name) {
    detail::discardStream(f);
    f.name = name;
    f.osPath.clear();
    f.textMode = false;
}

void openFile(FileVar& f, const char* mode, int recordSize, int site) {
    if (f.isOpen()) detail::stopOnDoubleOpen(site);
    const OpenMode* m = findMode(mode);
    if (m == nullptr || recordSize < 1) {
        io.status = EINVAL;
        return;
    }
    std::string path;
    // Modes that need the file take an existing name only; the others may also create it, so they
    // resolve for writing.
    const int resolved = m->mustExist ? resolveExisting(f.name, &path) : resolveForWriting(f.name, &path);
    if (resolved != 0) {
        io.status = resolved;
        return;
    }
    errno = 0;
    const int fd = openRegular(path, m->flags);
    if (fd < 0) {
        io.status = errnoOr(EIO);
        return;
    }
    std::FILE* stream = ::fdopen(fd, m->streamMode);
    if (stream == nullptr) {
        // The error is saved before close can change errno. No stream owns the descriptor yet, so
        // it must be closed here or it would leak.
        io.status = errnoOr(EIO);
        ::close(fd);
        return;
    }
    // The variable changes only once the stream exists, so a failed open leaves it closed with its
    // earlier fields.
    f.stream = stream;
    f.recordSize = recordSize;
    f.osPath = path;
    f.textMode = m->text;
    f.lastOp = FileVar::LastOp::none;
    f.carry = -1;
    io.status = 0;
}

void closeFile(FileVar& f, int /*site*/) {
    if (!f.isOpen()) {
        io.status = 0;
        return;
    }
    // An ordinary close does not complete a replacement: its file is closed and deleted, and
    // EINVAL tells the caller so.
    if (f.replacement.active) {
        detail::discardStream(f);
        io.status = EINVAL;
        return;
    }
    errno = 0;
    // fclose flushes buffered output, so a write error may first appear here. The stream is gone
    // even on failure, hence the pointer is cleared either way.
    const int rc = std::fclose(f.stream);
    const int error = rc != 0 ? errnoOr(EIO) : 0;
    f.stream = nullptr;
    f.lastOp = FileVar::LastOp::none;
    f.carry = -1;
    // The fault is counted after the real close, so an injected failure leaves no stream open; a
    // real error takes precedence over it.
    const bool injected = detail::faultHits(io.faults.failClose);
    io.status = error != 0 ? error : injected ? EIO : 0;
}

void readRecord(FileVar& f, void* buffer) {
    if (!f.isOpen()) {
        io.status = EBADF;
        return;
    }
    const auto size = std::size_t(f.recordSize);
    errno = 0;
    const std::size_t got = detail::readBytes(f, buffer, size);
    if (got == size) {
        io.status = 0;
        return;
    }
    // A short read leaves no stale bytes: with a recordSize of 10 and 4 bytes read, bytes 4 to 9
    // become zero. ENODATA then marks the end of the file, as opposed to a read error.
    std::memset(static_cast<uint8_t*>(buffer) + got, 0, size - got);
    io.status = std::ferror(f.stream) ? errnoOr(EIO) : ENODATA;
}

void writeRecord(FileVar& f, const void* data) {
    int error;
    const auto size = std::size_t(f.recordSize);
    io.status = detail::writeBytes(f, data, size, &error) == size ? 0 : 1;
}

void blockRead(FileVar& f, void* buffer, int count, int* n) {
    *n = 0;
    if (!f.isOpen() || count <= 0) return;
    // Only whole records are counted: with a recordSize of 4, 10 bytes read give n = 2.
    const std::size_t bytes = std::size_t(count) * std::size_t(f.recordSize);
    *n = int(detail::readBytes(f, buffer, bytes) / std::size_t(f.recordSize));
}

void blockWrite(FileVar& f, const void* data, int count, int* n) {
    *n = 0;
    if (count <= 0) {
        io.status = f.isOpen() ? 0 : EBADF;
        return;
    }
    int error;
    const std::size_t bytes = std::size_t(count) * std::size_t(f.recordSize);
    *n = int(detail::writeBytes(f, data, bytes, &error) / std::size_t(f.recordSize));
    io.status = *n == count ? 0 : 1;
}

void seekRecord(FileVar& f, int64_t n) {
    if (!f.isOpen()) {
        io.status = EBADF;
        return;
    }
    // Dividing the limit first keeps n * recordSize from overflowing, and openFile admits no
    // recordSize below 1. Records count from 0, so record 3 of size 128 starts at byte 384.
    if (n < 0 || n > INT64_MAX / f.recordSize) {
        io.status = EINVAL;
        return;
    }
    errno = 0;
    io.status = ::fseeko(f.stream, off_t(n * f.recordSize), SEEK_SET) == 0 ? 0 : errnoOr(EINVAL);
    // A seek allows either direction next, and a carried character belongs to the old place, so
    // both are reset.
    f.lastOp = FileVar::LastOp::none;
    f.carry = -1;
}

int64_t fileSize(FileVar& f) {
    std::string path = f.osPath;
    struct stat st;
    if ((path.empty() && resolveExisting(f.name, &path) != 0) || ::stat(path.c_str(), &st) != 0) {
        terminalWrite(cp866("\nfilesize error!\n"));
        io.status = 1;
        return 0;
    }
    io.status = 0;
    // A partial record at the end is not counted: 1000 bytes with a recordSize of 128 give 7.
    // Without a positive recordSize the result is in bytes.
    return int64_t(st.st_size) / (f.recordSize > 0 ? f.recordSize : 1);
}

void truncateFile(FileVar& f) {
    if (!f.isOpen()) {
        io.status = EBADF;
        return;
    }
    errno = 0;
    // Buffered output must reach the file before the cut, or a later flush would write it after
    // the file was shortened.
    if (std::fflush(f.stream) != 0) {
        io.status = errnoOr(EIO);
        return;
    }
    // The file is cut at the current stream position, so a caller picks the new end with
    // seekRecord.
    const off_t at = ::ftello(f.stream);
    io.status = at >= 0 && ::ftruncate(::fileno(f.stream), at) == 0 ? 0 : errnoOr(EIO);
}

bool atEof(FileVar& f) {
    if (!f.isOpen()) {
        io.status = EBADF;
        return true;
    }
    // A carried CR is still unread even when the stream is at its end, as after 255 characters and
    // a final CR.
    if (f.carry >= 0) return false;
    detail::beginRead(f);
    if (std::feof(f.stream)) return true;
    // feof turns true only after a read has met the end, so one byte is tried and pushed back.
    const int c = std::getc(f.stream);
    if (c == EOF) return true;
    std::ungetc(c, f.stream);
    return false;
}

int ioResult() {
    const int status = io.status;
    io.status = 0;
    return status;
}

int checkIo(int site) {
    const int status = ioResult();
    if (status != 0) {
        // The text gives the site first and then the status: site 12 with status 2 reads "DISK I/O
        // ERROR 12 (2) ".
        const Str text =
            cp866("DISK I/O ERROR ") + intToText(site, 0) + cp866(" (") + intToText(status, 0) + cp866(") ");
        showMessageText(text);
        stopWithText(text, exitFatal);
    }
    return status;
}

}  // namespace kvl

// Atomic replacement of a file: temporary beside the target, fsync, backup refresh, rename.
#include "runtime/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "runtime/file_names.h"

namespace kvl {

namespace {

constexpr std::string_view temporaryPrefix = ".kvl", temporarySuffix = ".tmp";

int errnoOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}


// A new file of a unique name in folder, created exclusively; returns its descriptor or -1.
int createTemporary(const std::string& folder, std::string* path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = temporaryName(folder);
        const int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int writeAll(int fd, const uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, data, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return errnoOr(ENOSPC);
        data += put;
        n -= std::size_t(put);
    }
    return 0;
}

// Copies src into a new temporary in folder: for file systems without hard links.
int copyToTemporary(const std::string& src, const std::string& folder, std::string* copy) {
    const int in = openRegular(src, O_RDONLY);  // an old backup may be anything
    if (in < 0) return errnoOr(EIO);
    const int out = createTemporary(folder, copy);
    if (out < 0) {
        const int error = errnoOr(EIO);
        ::close(in);
        return error;
    }
    int error = 0;
    uint8_t buf[65536];
    for (;;) {
        const ssize_t got = ::read(in, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errnoOr(EIO);
        if (got <= 0) break;
        error = writeAll(out, buf, std::size_t(got));
        if (error != 0) break;
    }
    struct stat st;
    if (error == 0 && ::fstat(in, &st) == 0) ::fchmod(out, st.st_mode & 07777);
    if (error == 0 && ::fsync(out) != 0) error = errnoOr(EIO);
    if (::close(out) != 0 && error == 0) error = errnoOr(EIO);
    ::close(in);
    if (error != 0) ::unlink(copy->c_str());
    return error;
}

// src's bytes under a new temporary name in folder: a hard link where possible, else a copy.
int cloneToTemporary(const std::string& src, const std::string& folder, std::string* clone) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *clone = temporaryName(folder);
        errno = 0;
        if (detail::faultHits(io.faults.failLink)) {
            errno = EPERM;
        } else if (::link(src.c_str(), clone->c_str()) == 0) {
            return 0;
        }
        if (errno != EEXIST) break;
    }
    return copyToTemporary(src, folder, clone);
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // some file systems refuse; the rename has happened all the same
    ::close(fd);
}

// The backup step of a commit and what undoing it needs.
struct BackupRefresh {
    std::string backup;     // the backup's path
    std::string kept;       // the old backup under a temporary name, while the commit may fail
    bool hadOld = false;    // a backup existed before
    bool replaced = false;  // the backup now holds the old file

    // Makes the backup a copy of target's current bytes, keeping the old backup aside.
    int refresh(const std::string& target, StrView backupName) {
        if (!exists(target)) return 0;  // nothing to back up; an old backup stays
        if (resolveForWriting(backupName, &backup) != 0) return EINVAL;
        if (backup == target) return EINVAL;
        const std::string folder = folderOf(backup);
        hadOld = exists(backup);
        if (hadOld) {
            const int error = cloneToTemporary(backup, folder, &kept);
            if (error != 0) {
                hadOld = false;
                return error;
            }
        }
        std::string copy;
        int error = cloneToTemporary(target, folder, &copy);
        if (error == 0) {
            errno = 0;
            if (detail::faultHits(io.faults.failRename)) {
                error = EIO;
            } else if (::rename(copy.c_str(), backup.c_str()) != 0) {
                error = errnoOr(EIO);
            }
            if (error != 0) ::unlink(copy.c_str());
        }
        if (error != 0) {
            dropKept();
            return error;
        }
        replaced = true;
        return 0;
    }

    // The commit failed after the refresh: the old backup comes back (or goes, if there was none).
    // Should that rename fail too, the kept copy stays where it is rather than being lost.
    void undo() {
        if (!replaced) return;
        if (hadOld) {
            ::rename(kept.c_str(), backup.c_str());
        } else {
            ::unlink(backup.c_str());
        }
        hadOld = false;
        replaced = false;
    }

    void dropKept() {
        if (hadOld) ::unlink(kept.c_str());
        hadOld = false;
    }
};

}  // namespace

// Hidden, so that searches never list a save in progress.
std::string temporaryName(const std::string& folder) {
    return folder + "/" + std::string(temporaryPrefix) + std::to_string(::getpid()) + "-" +
           std::to_string(io.tempSerial++) + std::string(temporarySuffix);
}

namespace {

// The process id in a name temporaryName made, or 0 for any other name.
pid_t temporaryOwner(std::string_view name) {
    if (name.size() <= temporaryPrefix.size() + temporarySuffix.size() ||
        name.substr(0, temporaryPrefix.size()) != temporaryPrefix ||
        name.substr(name.size() - temporarySuffix.size()) != temporarySuffix)
        return 0;
    name = name.substr(temporaryPrefix.size(), name.size() - temporaryPrefix.size() - temporarySuffix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return 0;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (i != dash && (name[i] < '0' || name[i] > '9')) return 0;
    long long pid = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        pid = pid * 10 + (name[i] - '0');
        if (pid > INT_MAX) return 0;
    }
    return pid_t(pid);
}

bool processGone(pid_t pid) {
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A folder put in place whole is flat: when it holds anything but regular files it is not ours
// to remove.
bool removeFlatFolder(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return false;
    std::vector<std::string> files;
    bool flat = true;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        const std::string entry = path + "/" + e->d_name;
        if (::lstat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            flat = false;
            break;
        }
        files.push_back(entry);
    }
    ::closedir(dir);
    if (!flat) return false;
    for (const std::string& f : files)
        ::unlink(f.c_str());
    return ::rmdir(path.c_str()) == 0;
}

}  // namespace

int removeStaleTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const pid_t owner = temporaryOwner(e->d_name);
        if (owner > 0 && processGone(owner)) stale.push_back(folder + "/" + e->d_name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& path : stale) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            removed += ::unlink(path.c_str()) == 0;
        } else if (S_ISDIR(st.st_mode)) {
            removed += removeFlatFolder(path);
        }
    }
    return removed;
}

void openReplacement(FileVar& f, StrView name, int recordSize, int site, const char* mode) {
    if (f.isOpen()) detail::stopOnDoubleOpen(site);
    const std::string_view m(mode != nullptr ? mode : "");
    if ((m != "wb+" && m != "w") || recordSize < 1) {
        io.status = EINVAL;
        return;
    }
    std::string target;
    const int resolved = resolveForWriting(name, &target);
    if (resolved != 0) {
        io.status = resolved;
        return;
    }
    struct stat old;
    const bool hadOld = ::stat(target.c_str(), &old) == 0;
    if (hadOld && !S_ISREG(old.st_mode)) {
        io.status = S_ISDIR(old.st_mode) ? EISDIR : ENXIO;  // as openFile refuses it
        return;
    }
    if (hadOld && ::access(target.c_str(), W_OK) != 0) {
        io.status = EACCES;  // a read-only file is not saved over, as an open for writing would fail
        return;
    }
    std::string temp;
    errno = 0;
    const int fd = createTemporary(folderOf(target), &temp);
    if (fd < 0) {
        io.status = errnoOr(EIO);
        return;
    }
    if (hadOld) ::fchmod(fd, old.st_mode & 07777);
    std::FILE* stream = ::fdopen(fd, "wb+");
    if (stream == nullptr) {
        io.status = errnoOr(EIO);
        ::close(fd);
        ::unlink(temp.c_str());
        return;
    }
    f.name = name;
    f.stream = stream;
    f.recordSize = recordSize;
    f.osPath = temp;
    f.textMode = m == "w";
    f.lastOp = FileVar::LastOp::none;
    f.carry = -1;
    f.replacement = FileVar::Replacement();
    f.replacement.active = true;
    f.replacement.target = target;
    io.status = 0;
}

bool commitReplacement(FileVar& f, StrView backupName) {
    if (!f.isOpen() || !f.replacement.active) {
        io.status = EBADF;
        return false;
    }
    const std::string temp = f.osPath;
    const std::string target = f.replacement.target;
    int error = f.replacement.failed ? f.replacement.error : 0;
    errno = 0;
    if (error == 0 && std::fflush(f.stream) != 0) error = errnoOr(EIO);
    if (error == 0) {
        if (detail::faultHits(io.faults.failSync)) {
            error = EIO;
        } else if (::fsync(::fileno(f.stream)) != 0) {
            error = errnoOr(EIO);
        }
    }
    errno = 0;
    const int closed = std::fclose(f.stream);
    if (error == 0 && closed != 0) error = errnoOr(EIO);
    if (error == 0 && detail::faultHits(io.faults.failClose)) error = EIO;
    f.stream = nullptr;
    f.lastOp = FileVar::LastOp::none;
    f.replacement = FileVar::Replacement();

    BackupRefresh backup;
    if (error == 0 && backupName.len > 0) error = backup.refresh(target, backupName);
    if (error == 0) {
        errno = 0;
        if (detail::faultHits(io.faults.failRename)) {
            error = EIO;
        } else if (::rename(temp.c_str(), target.c_str()) != 0) {
            error = errnoOr(EIO);
        }
        if (error != 0) backup.undo();
    }
    backup.dropKept();
    if (error != 0) {
        ::unlink(temp.c_str());
        f.osPath.clear();  // f names the old file again
        io.status = error;
        return false;
    }
    syncFolder(folderOf(target));
    f.osPath = target;
    io.status = 0;
    return true;
}

void abandonReplacement(FileVar& f) {
    if (f.replacement.active) detail::discardStream(f);
}

}  // namespace kvl

// Existence, deletion, renaming and folders by name, and the rename-to-backup step.
#include "runtime/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/file_names.h"
#include "runtime/host.h"

namespace kvl {

namespace {

// Each operation turns a name into an on-disk path through resolveExisting or osPathOf, lets the
// system act on that path and reports through the shared io.status; fileExists answers by its
// result alone. renameFile leans on the two helpers here: one recognises a clash that is the
// source itself, the other asks the kernel not to replace a target. replaceWithBackup chains
// fileExists, eraseFile and renameFile through temporary file variables and clears the status at
// its end.
bool sameEntry(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// rename that never replaces an existing target, where the file system allows the check.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // EINVAL or ENOSYS means the flag is not supported here. Another error, such as EEXIST, is a
    // real refusal and must not reach the plain rename, which would replace the target.
    if (errno != EINVAL && errno != ENOSYS) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;  // checked for a clash just before
}

}  // namespace

void eraseFile(FileVar& f) {
    std::string path;
    io.status = resolveExisting(f.name, &path) == 0 && ::unlink(path.c_str()) == 0 ? 0 : -1;
}

void renameFile(FileVar& f, StrView newName) {
    std::string from, to, clash;
    io.status = -1;
    if (resolveExisting(f.name, &from) != 0 || !osPathOf(newName, &to)) return;
    // When a.rpt becomes A.RPT, the clash found is the source itself, with the same device and
    // inode, so the rename goes on.
    if (resolveExisting(newName, &clash) == 0 && !sameEntry(from, clash)) return;
    if (from == to) {
        io.status = 0;
        return;
    }
    if (detail::faultHits(io.faults.failRename) || !renameNoReplace(from, to)) return;
    f.name = newName;
    // The stored path names the old entry; once it is empty, fileSize resolves the new name.
    f.osPath.clear();
    io.status = 0;
}

void makeDir(StrView name) {
    std::string path;
    if (resolveExisting(name, &path) == 0) {
        io.status = EEXIST;
        return;
    }
    if (!osPathOf(name, &path)) {
        io.status = EINVAL;
        return;
    }
    errno = 0;
    io.status = ::mkdir(path.c_str(), 0777) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

bool fileExists(StrView name) {
    std::string path;
    if (resolveExisting(name, &path) != 0) return false;
    const int fd = openRegular(path, O_RDWR);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void replaceWithBackup(StrView current, StrView backup) {
    if (!fileExists(current)) return;
    if (fileExists(backup)) {
        FileVar old;
        assignFile(old, backup);
        eraseFile(old);
        if (io.status != 0) showMessageText(cp866(" Не могу удалить ") + backup);
    }
    FileVar cur;
    assignFile(cur, current);
    renameFile(cur, backup);
    if (io.status != 0) showMessageText(cp866(" Не могу пеpеименовать ") + current + cp866(" в ") + backup);
    io.status = 0;
}

}  // namespace kvl

// Printouts: the choice dialog, the replacement file and the printer behind a pipe to the print
// spooler.
#include "ui/printing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/code_page.h"
#include "runtime/file_ops.h"
#include "runtime/file_text.h"
#include "terminal/input.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/menu.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/value_entry.h"

extern char** environ;

namespace kvl {

PrintingState printing;

namespace {

constexpr int siteOpenPrinter = 120, siteOpenReplacement = 121, siteClosePrintOut = 122;

// --- The spooler pipe ---------------------------------------------------------------------------

struct SpoolerLink {
    int fd = -1;
    pid_t pid = -1;
};

// A write into a pipe whose reader has gone raises SIGPIPE, which would end the program: it is
// held back for this thread and taken away again, so the write fails with EPIPE instead.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t n) {
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    const ssize_t written = ::write(fd, data, n);
    const int error = errno;
    if (written < 0 && error == EPIPE) {
        const timespec none{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return written;
}

ssize_t spoolerWrite(void* cookie, const char* data, std::size_t n) {
    auto* link = static_cast<SpoolerLink*>(cookie);
    // The spooler takes the system's text: code page 866 goes out as UTF-8.
    const std::string utf8 = cp866ToUtf8(std::string_view(data, n));
    std::size_t done = 0;
    while (done < utf8.size()) {
        const ssize_t w = writeWithoutSigpipe(link->fd, utf8.data() + done, utf8.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += std::size_t(w);
    }
    return ssize_t(n);
}

int spoolerClose(void* cookie) {
    auto* link = static_cast<SpoolerLink*>(cookie);
    ::close(link->fd);
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(link->pid, &status, 0)) < 0 && errno == EINTR) {
    }
    delete link;
    if (got < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        errno = EIO;
        return -1;
    }
    return 0;
}

// The first of names on PATH; only absolute folders count, so that no program of the working
// folder is started by that name.
std::string findProgram(std::initializer_list<const char*> names) {
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin:/bin";
    for (const char* name : names) {
        std::size_t start = 0;
        while (start <= folders.size()) {
            std::size_t end = folders.find(':', start);
            if (end == std::string::npos) end = folders.size();
            const std::string folder = folders.substr(start, end - start);
            start = end + 1;
            if (folder.empty() || folder[0] != '/') continue;
            const std::string candidate = folder + "/" + name;
            struct stat st;
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
    }
    return std::string();
}

// Starts program with args (after its name) and the child's descriptors set up by actions, with
// the signals a terminal program changes put back to their defaults; 0 or the error number.
int spawnProgram(const std::string& program, std::initializer_list<const char*> args,
                 const posix_spawn_file_actions_t* actions, char* const* environment, pid_t* pid) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string name = program.substr(program.rfind('/') + 1);
    std::vector<char*> argv{const_cast<char*>(name.c_str())};
    for (const char* a : args)
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    const int rc = posix_spawn(pid, program.c_str(), actions, &attributes, argv.data(), environment);
    posix_spawnattr_destroy(&attributes);
    return rc;
}

// Moves a pipe end above the standard descriptors, which the child's set-up overwrites.
int aboveStandard(int fd) {
    if (fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// A pipe to or from a child, both ends above the standard descriptors and closed on exec; false
// with errno set when there is none.
bool openPipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    fds[0] = aboveStandard(fds[0]);
    fds[1] = aboveStandard(fds[1]);
    if (fds[0] >= 0 && fds[1] >= 0) return true;
    const int error = errno;
    if (fds[0] >= 0) ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
    errno = error;
    return false;
}

// Starts the spooler reading a pipe; returns the link, or null with the error number.
SpoolerLink* startSpooler(const std::string& program, int* error) {
    int fds[2];
    if (!openPipe(fds)) {
        *error = errno;
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // Its remarks ("request id is ...") must not land on the screen.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    // Nor does it inherit the program's open data files.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    pid_t pid = -1;
    const int rc = spawnProgram(program, {}, &actions, environ, &pid);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        *error = rc;
        return nullptr;
    }
    return new SpoolerLink{fds[1], pid};
}

// --- Asking the spooler for a destination ------------------------------------------------------

// Runs program with args, no shell, in the C locale so that its answer reads the same everywhere,
// and collects what it writes (its first 64 KB). True when it ended with status 0 within the time
// limit; a program that does not answer in time is stopped.
bool askProgram(const std::string& program, std::initializer_list<const char*> args, std::string* out) {
    int fds[2];
    if (!openPipe(fds)) return false;
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "LC_ALL=", 7) != 0) variables.emplace_back(*e);
    variables.emplace_back("LC_ALL=C");
    std::vector<char*> environment;
    for (std::string& v : variables)
        environment.push_back(v.data());
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    pid_t pid = -1;
    const int rc = spawnProgram(program, args, &actions, environment.data(), &pid);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return false;
    }

    // Read until it closes its output or the time is up.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(printing.spoolerAnswerMs);
    bool inTime = true;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            inTime = false;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            inTime = false;
            break;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (out->size() < 65536) out->append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    if (!inTime) ::kill(pid, SIGKILL);
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return inTime && got == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The lines of text, without their line ends.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

enum class SpoolerDestination { unknown, ready, none };

// Whether the spooler has a destination for a job sent without one: its default destination
// ("lpstat -d"), which must also accept requests ("lpstat -a"). Without lpstat there is no one to
// ask, and the printout goes to lp or lpr as it is.
SpoolerDestination spoolerDestination() {
    const std::string lpstat = findProgram({"lpstat"});
    if (lpstat.empty()) return SpoolerDestination::unknown;
    std::string byDefault;
    if (!askProgram(lpstat, {"-d"}, &byDefault)) return SpoolerDestination::none;
    constexpr std::string_view defaultPrefix = "system default destination: ";
    std::string_view destination;
    for (std::string_view line : linesOf(byDefault))
        if (line.substr(0, defaultPrefix.size()) == defaultPrefix)
            destination = line.substr(defaultPrefix.size());
    // An instance (name/instance) is a set of options on its queue.
    destination = destination.substr(0, destination.find_first_of("/ \t\r"));
    if (destination.empty()) return SpoolerDestination::none;

    std::string accepting;
    if (!askProgram(lpstat, {"-a"}, &accepting)) return SpoolerDestination::none;
    for (std::string_view line : linesOf(accepting)) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos || line.substr(0, blank) != destination) continue;
        if (line.substr(blank + 1, 10) == "accepting ") return SpoolerDestination::ready;
    }
    return SpoolerDestination::none;
}

// --- The dialog -----------------------------------------------------------------------------------

bool openReplacement(StrView name) {
    if (isPrinterName(name)) return openPrinter();
    assignFile(printing.printOut, name);
    openFile(printing.printOut, "w", 1, siteOpenReplacement);
    if (ioResult() == 0) return true;
    showMessage(cp866(" Не могу создать файл ") + name);
    return false;
}

}  // namespace

void resetPrinting() {
    assignFile(printing.printOut, cp866("PRN"));
    printing.replacementFileName = cp866("FILE.PRN");
    printing.spoolerAnswerMs = PrintingState().spoolerAnswerMs;
}

bool isPrinterName(StrView name) {
    const Str upper = upperAscii(name);
    if (equals(upper, cp866("PRN"))) return true;
    return upper.length() == 4 && equals(copySub(upper, 1, 3), cp866("LPT")) && upper.at(4) >= '1' &&
           upper.at(4) <= '9';
}

void openPrinterDevice(FileVar& f) {
    if (f.isOpen()) detail::stopOnDoubleOpen(siteOpenPrinter);
    const std::string program = findProgram({"lp", "lpr"});
    if (program.empty()) {
        io.status = ENOENT;
        return;
    }
    // A spooler without a destination would take the whole printout and only then refuse it.
    if (spoolerDestination() == SpoolerDestination::none) {
        io.status = ENXIO;
        return;
    }
    int error = 0;
    SpoolerLink* link = startSpooler(program, &error);
    if (link == nullptr) {
        io.status = error;
        return;
    }
    const cookie_io_functions_t functions{nullptr, spoolerWrite, nullptr, spoolerClose};
    std::FILE* stream = ::fopencookie(link, "w", functions);
    if (stream == nullptr) {
        io.status = errno != 0 ? errno : ENOMEM;
        spoolerClose(link);
        return;
    }
    f.stream = stream;
    f.recordSize = 1;
    f.osPath = program;
    f.textMode = false;  // the spooler wants LF line ends
    f.lastOp = FileVar::LastOp::none;
    f.carry = -1;
    io.status = 0;
}

bool openPrinter() {
    assignFile(printing.printOut, cp866("PRN"));
    openPrinterDevice(printing.printOut);
    if (ioResult() == 0) return true;
    showMessage(cp866(" Нет связи с пpинтеpом PRN"));
    return false;
}

void askReplacementFile() {
    Box box;
    initBox(box, 25, 21, 71, 23);
    setBorderStyle(box, 1);
    setBoxColours(box, paletteColour(3), paletteColour(4));
    openBox(box, false);
    gotoXY(1, 1);
    writeString(cp866("  Имя файла для замены пpинтеpа: "));
    editText(printing.replacementFileName, 12, false, false, printing.replacementFileName.length());
    closeBox(box);
    if (uiInput.lastKey == 0) uiInput.lastKey = keyEnter;
}

bool chooseOutput() {
    MenuItems items;
    clearItems(items);
    items[0] = cp866("Печатать на \\пpинтеpе");
    items[1] = cp866("Вывести в \\файл");
    items[2] = cp866("Ничего \\не делать");
    int choice = 1;
    verticalMenu(items, StrView(), 35, 22, choice, false);
    if (uiInput.lastKey != keyEnter) return false;
    if (choice == 1) return openPrinter();
    if (choice != 2) return false;

    askReplacementFile();
    if (uiInput.lastKey != keyEnter) return false;
    if (isBlank(printing.replacementFileName)) return false;
    const Str name = trimBlanks(printing.replacementFileName);
    if (!isPrinterName(name) && fileExists(name) &&
        !askYesNo(cp866(" Файл ") + name + cp866(" уже существует. Писать повеpх него?")))
        return false;
    return openReplacement(name);
}

bool printerFailed() {
    if (ioResult() == 0) return false;
    showMessage(cp866(" Пpинтеp не отвечает"));
    return true;
}

bool beginPrintout() {
    if (!chooseOutput()) return false;
    showStatus(cp866(" Печать..."));
    return true;
}

bool printLine(StrView line) {
    writeText(printing.printOut, line);
    if (io.status == 0) writeText(printing.printOut, cp866("\n"));
    if (!printerFailed()) return true;
    closeFile(printing.printOut, siteClosePrintOut);
    ioResult();  // the failure is reported already
    showStatus(StrView());
    return false;
}

bool printoutInterrupted() {
    return keyPressed() && getKey() == keyEsc;
}

void endPrintout() {
    closeFile(printing.printOut, siteClosePrintOut);
    printerFailed();
    showStatus(StrView());
}

}  // namespace kvl

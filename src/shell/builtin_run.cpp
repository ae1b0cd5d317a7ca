// RU: starts a program without a shell, its parameters split into arguments, and answers with
// the first line of the RU.TXT it leaves. In mode 0 the program gets the terminal for as long as
// it runs, and the screen is painted again afterwards.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "runtime/code_page.h"
#include "runtime/file_names.h"
#include "runtime/number_text.h"
#include "shell/builtin_call.h"
#include "shell/builtin_functions.h"
#include "terminal/screen.h"
#include "terminal/terminal_driver.h"

extern char** environ;

namespace kvl {

namespace {

constexpr auto answerFileName = cp866("RU.TXT");

// Blanks separate the arguments; double quotes group blanks into one and are themselves dropped.
std::vector<std::string> splitArguments(StrView s) {
    std::vector<std::string> out;
    std::string current;
    bool inArgument = false, quoted = false;
    for (int i = 0; i < s.len; ++i) {
        const uint8_t ch = s.data[i];
        if (ch == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (ch == ' ' && !quoted) {
            if (inArgument) out.push_back(cp866ToUtf8(current));
            current.clear();
            inArgument = false;
        } else {
            current.push_back(char(ch));
            inArgument = true;
        }
    }
    if (inArgument) out.push_back(cp866ToUtf8(current));
    return out;
}

bool executableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

Str programAnswer() {
    std::string path;
    if (resolveExisting(answerFileName, &path) != 0) return StrView::of("NO RU.TXT");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return StrView::of("NO RU.TXT");
    Str line;
    uint8_t buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    for (ssize_t i = 0; i < n && buf[i] != '\r' && buf[i] != '\n'; ++i)
        line.push(buf[i]);
    return line;
}

namespace {

// Hands the terminal to the child for mode 0 and takes it back when it ends.
class TerminalLoan {
  public:
    explicit TerminalLoan(bool lend) : driver_(lend ? screen.driver : nullptr) {
        if (driver_) driver_->suspend();
    }
    ~TerminalLoan() {
        if (driver_) driver_->resume();
    }
    TerminalLoan(const TerminalLoan&) = delete;
    TerminalLoan& operator=(const TerminalLoan&) = delete;

  private:
    TerminalDriver* driver_;
};

}  // namespace

bool runProgramFunction(FunctionCall& f) {
    StrView programView, parametersView;
    double mode;
    if (!f.has(3) || !f.text(2, &programView) || !f.text(1, &parametersView) || !f.number(0, &mode)) return false;
    const Str program = trimBlanks(programView);
    std::vector<std::string> args = splitArguments(parametersView);

    // A stale answer must never pass for this run's.
    std::string stale;
    if (resolveExisting(answerFileName, &stale) == 0) ::unlink(stale.c_str());

    // A bare name is looked for in the working directory first, then along PATH.
    std::string path;
    bool searchPath = false;
    if (!osPathOf(program, &path)) return f.fail2(cp866("Не могу запустить пpогpамму "), program);
    if (path.find('/') == std::string::npos) {
        std::string local;
        if (resolveExisting(program, &local) == 0 && executableFile(local)) path = "./" + local;
        else searchPath = true;
    }
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Outside mode 0 the program must not draw over the screen; in a batch run it must not
    // write into the report on standard output.
    const bool lend = int(roundHalfAway(mode)) == 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!lend) {
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    } else if (screen.driver == nullptr) {
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    }
    // As system() does: while the program runs, the keyboard's interrupt and quit are its own.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    struct sigaction ignore = {}, oldInterrupt = {}, oldQuit = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInterrupt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);
    int status = 0;
    int started;
    {
        TerminalLoan loan(lend);
        pid_t pid;
        started = searchPath ? posix_spawnp(&pid, path.c_str(), &actions, &attributes, argv.data(), environ)
                             : posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
        if (started == 0)
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
    }
    ::sigaction(SIGINT, &oldInterrupt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (started == ENOMEM) return f.fail(cp866("Недостаточно памяти пpи запуске пpогpаммы функцией RU"));
    if (started != 0) return f.fail2(cp866("Не могу запустить пpогpамму "), program);
    return f.resultText(3, programAnswer());
}

}  // namespace kvl

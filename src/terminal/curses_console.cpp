// ncursesw console backend.
#include "terminal/curses_console.h"

// Drives the terminal through ncursesw for output and reads the keyboard and mouse itself. open
// checks the terminal, saves its modes and takes it over; until then the other calls have no
// effect on the screen. writeCells and placeCursor only prepare a picture that flush shows.
// pollEvent waits on standard input and on wakeFd, feeds the bytes to decoder_ and hands out the
// queued events one by one. Signal handlers share atomics and the saved modes with the driver, and
// close gives the terminal back. The define has to precede curses.h, or the wide-character calls
// are not declared.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
// curses defines these as macros over stdscr; they clash with our own member names.
#undef timeout
#undef clear
#undef erase

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "runtime/code_page.h"
#include "runtime/host.h"
#include "terminal/screen.h"

namespace kvl {

namespace {

// The ESC byte is both the Esc key and the start of longer sequences; this is how long the rest of
// a sequence may take to arrive.
constexpr int escapeDelayMs = 25;
// Mode 1002 reports buttons and drags, 1006 picks the SGR form of the coordinates; mouseOff ends
// them in reverse order.
const char mouseOn[] = "\x1b[?1002h\x1b[?1006h";
const char mouseOff[] = "\x1b[?1006l\x1b[?1002l";
// What a crashed program leaves the terminal with: mouse off, cursor on, colours reset, main screen.
const char emergencyReset[] = "\x1b[?1006l\x1b[?1002l\x1b[?25h\x1b[0m\x1b[?1049l\r\n";

// At file level because onCrash has no console object to ask. The flag is set only after the modes
// are stored, so the handler does not apply an unfilled structure.
termios savedTermios;
std::atomic<bool> termiosSaved{false};
std::atomic<bool> consoleActive{false};
// Wakes the driver's poll: from the program's threads and from the signal handlers.
std::atomic<int> wakeFd{-1};

// Uses just an atomic load and write, which a signal handler may call. Before open has made the
// descriptor it is -1 and the wake is dropped.
void wakeDriver() {
    const int fd = wakeFd.load();
    if (fd < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

// Goes around stdio, so callers flush stdout first where curses output must come earlier. Short
// writes are continued and interrupted ones repeated; another error drops the rest.
void writeRaw(const char* s, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(STDOUT_FILENO, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s += w;
        n -= std::size_t(w);
    }
}

// PC colour numbers to curses colours: blue and red, cyan and brown swap places.
short cursesColour(int pc) {
    static const short map[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    // PC colour 9 is 1 plus the bright bit: blue is 4 in curses, so the result is 12. Numbers from
    // 8 up need a terminal with 16 colours.
    return short(map[pc & 7] + ((pc & 8) ? 8 : 0));
}

void onTerminate(int sig) {
    // The driver thread sees the request, shows the last screen, gives the terminal back and ends.
    screen.stopStatus.store(128 + sig);
    // Stored after the status, so a thread that sees the request also finds the status: 143 for
    // SIGTERM, which is 15.
    screen.stopRequested.store(true);
    wakeDriver();
}

void onCrash(int sig) {
    if (consoleActive.load()) {
        writeRaw(emergencyReset, sizeof emergencyReset - 1);
        if (termiosSaved.load()) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
    }
    // With the default action back, the raised signal ends the process as the original crash would
    // have, and its parent sees the true cause.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void installTerminalSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        sigaction(sig, &sa, nullptr);
    sa.sa_handler = onCrash;
    // The handler is dropped on entry, so the same fault inside onCrash does not bring it back
    // here.
    sa.sa_flags = SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(sig, &sa, nullptr);
}

CursesConsole::~CursesConsole() {
    close();
}

bool CursesConsole::open(std::string* error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        *error = "the interactive program needs a terminal on standard input and output";
        return false;
    }
    winsize ws{};
    // A failed size query passes here; the size curses measured is tested again further down.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && (ws.ws_col < 80 || ws.ws_row < 25)) {
        *error = "the terminal is " + std::to_string(ws.ws_col) + "x" + std::to_string(ws.ws_row) +
                 "; Kvelano needs at least 80 columns and 25 rows";
        return false;
    }
    // A terminal that cannot place the cursor would show the screens as a scroll of garbage.
    {
        int status = 0;
        if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
            *error = "cannot set up the terminal (is TERM right?)";
            return false;
        }
        const char* cup = tigetstr("cup");
        // tigetstr gives null for a missing capability and -1 for a name that is not a string
        // capability. The answer is taken before del_curterm frees the memory cup points into.
        const bool addressable = cup && cup != reinterpret_cast<char*>(-1) && *cup != 0;
        const char* term = std::getenv("TERM");
        const std::string name = term && *term ? term : "unknown";
        del_curterm(cur_term);
        if (!addressable) {
            *error = "the terminal " + name + " cannot place the cursor; Kvelano needs one that can";
            return false;
        }
    }
    // Must come before newterm and raw change the modes, since close, suspend and onCrash restore
    // what is saved here.
    if (tcgetattr(STDIN_FILENO, &savedTermios) == 0) termiosSaved.store(true);
    std::setlocale(LC_ALL, "");
    // Ask an xterm-like terminal for 80x50 before curses measures it; others ignore the request.
    if (ws.ws_row < wantedScreenRows) {
        writeRaw("\x1b[8;50;80t", 10);
        // Waits at most about 100 ms for the new size, and less when it shows up earlier.
        for (int i = 0; i < 10; ++i) {
            usleep(10000);
            if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row >= wantedScreenRows) break;
        }
    }
    // newterm returns null on failure, where initscr would end the program.
    SCREEN* s = newterm(nullptr, stdout, stdin);
    if (!s) {
        *error = "cannot set up the terminal (is TERM right?)";
        return false;
    }
    set_term(s);
    // Ctrl+C and the like now arrive as bytes instead of raising signals.
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);  // sends the terminal into application-key mode
    intrflush(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    if (COLS < 80 || LINES < 25) {
        endwin();
        *error = "the terminal is too small; Kvelano needs at least 80 columns and 25 rows";
        return false;
    }
    // Wider terminals still get 80 columns, the width of the line buffer in writeCells.
    rows_ = LINES > maxScreenRows ? maxScreenRows : LINES;
    columns_ = 80;
    if (has_colors()) {
        start_color();
        sixteenColours_ = COLORS >= 16;
    }
    readTerminfoKeys();
    refresh();
    // The setup output of curses has to leave the stdio buffer before the raw write, or the two
    // could arrive out of order.
    std::fflush(stdout);
    writeRaw(mouseOn, sizeof mouseOn - 1);
    if (wakeFd.load() < 0) wakeFd.store(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    open_ = true;
    consoleActive.store(true);
    return true;
}

// Teaches decoder_ the key sequences terminfo lists for this terminal. It needs the terminal
// newterm set up, and has to run again whenever decoder_ is replaced.
void CursesConsole::readTerminfoKeys() {
    struct Cap {
        const char* name;
        VirtualKey vk;
        uint8_t mods;
    };
    static const Cap caps[] = {
        {"kf1", VirtualKey::f1, 0},        {"kf2", VirtualKey::f2, 0},       {"kf3", VirtualKey::f3, 0},
        {"kf4", VirtualKey::f4, 0},        {"kf5", VirtualKey::f5, 0},       {"kf6", VirtualKey::f6, 0},
        {"kf7", VirtualKey::f7, 0},        {"kf8", VirtualKey::f8, 0},       {"kf9", VirtualKey::f9, 0},
        {"kf10", VirtualKey::f10, 0},      {"kf11", VirtualKey::f11, 0},     {"kf12", VirtualKey::f12, 0},
        {"kf49", VirtualKey::f1, modAlt},  {"kf50", VirtualKey::f2, modAlt}, {"kf51", VirtualKey::f3, modAlt},
        {"kf52", VirtualKey::f4, modAlt},  {"kf53", VirtualKey::f5, modAlt}, {"kf54", VirtualKey::f6, modAlt},
        {"kf55", VirtualKey::f7, modAlt},  {"kf56", VirtualKey::f8, modAlt}, {"kf57", VirtualKey::f9, modAlt},
        {"kf58", VirtualKey::f10, modAlt}, {"khome", VirtualKey::home, 0},   {"kend", VirtualKey::end, 0},
        {"kich1", VirtualKey::insert, 0},  {"kdch1", VirtualKey::del, 0},    {"kpp", VirtualKey::pgUp, 0},
        {"knp", VirtualKey::pgDn, 0},      {"kcuu1", VirtualKey::up, 0},     {"kcud1", VirtualKey::down, 0},
        {"kcub1", VirtualKey::left, 0},    {"kcuf1", VirtualKey::right, 0},
    };
    for (const auto& c : caps) {
        const char* seq = tigetstr(c.name);
        // Capabilities that are missing or do not start with ESC are passed over.
        if (seq && seq != reinterpret_cast<char*>(-1) && seq[0] == 0x1B)
            decoder_.addSequence(seq, c.vk, c.mods);
    }
}

// Allocates a colour pair the first time an attribute is used and remembers it. A failed
// allocation is remembered too, as pair 0, and not tried again.
short CursesConsole::pairFor(uint8_t attr) {
    if (pairKnown_[attr]) return pairs_[attr];
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x0F;
    int pair = -1;
    if (has_colors()) {
        if (sixteenColours_) {
            pair = alloc_pair(cursesColour(fg), cursesColour(bg));
        } else {
            // With 8 colours the bright bits are cut off: 0x1E becomes colour 6 on 1, and
            // writeCells makes up for the bright text with bold.
            pair = alloc_pair(cursesColour(fg & 7), cursesColour(bg & 7));
        }
    }
    pairs_[attr] = short(pair < 0 ? 0 : pair);
    pairKnown_[attr] = true;
    return pairs_[attr];
}

void CursesConsole::writeCells(int row, int column, const ScreenCell* cells, int n) {
    if (!open_) return;
    cchar_t line[80];
    if (n > 80) n = 80;
    for (int i = 0; i < n; ++i) {
        const uint8_t attr = cellAttr(cells[i]);
        wchar_t text[2] = {wchar_t(cp866Glyphs[cellChar(cells[i])]), 0};
        attr_t a = A_NORMAL;
        if (!sixteenColours_ && (attr & 0x08)) a |= A_BOLD;
        // Without colours, text is reversed when its background number is the higher one: 0x70 is
        // reversed, 0x07 is not.
        if (!has_colors() && ((attr >> 4) & 7) > ((attr & 7))) a |= A_REVERSE;
        setcchar(&line[i], text, a, pairFor(attr), nullptr);
    }
    mvadd_wchnstr(row, column, line, n);
}

// Only remembered here, because later cell writes move the cursor of curses; flush moves it to
// this place last.
void CursesConsole::placeCursor(int row, int column) {
    cursorRow_ = row;
    cursorColumn_ = column;
}

void CursesConsole::setCursorVisible(bool visible) {
    if (open_) curs_set(visible ? 1 : 0);
}

void CursesConsole::flush() {
    if (!open_) return;
    move(cursorRow_, cursorColumn_);
    refresh();
}

bool CursesConsole::pollEvent(ConsoleEvent* event, int timeoutMs) {
    if (events_.empty() && open_ && !hungUp_) {
        // An unfinished escape sequence is decided when no byte came for the escape delay.
        int wait = timeoutMs;
        const uint64_t now = clock().monotonicMs();
        if (decoder_.pending()) {
            const int left = escapeDeadline_ > now ? int(escapeDeadline_ - now) : 0;
            // With 10 ms left to the deadline, a timeout of 1000 or an unlimited one becomes 10,
            // while a timeout of 5 stays.
            if (wait < 0 || wait > left) wait = left;
        }
        pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeFd.load(), POLLIN, 0}};
        const int ready = ::poll(p, p[1].fd >= 0 ? 2 : 1, wait);
        std::vector<ConsoleEvent> out;
        if (ready > 0 && p[1].fd >= 0 && (p[1].revents & POLLIN)) {
            // The read sets the counter back to 0; otherwise each later poll would return at once.
            // A wake without input leaves the queue empty, and the call returns false.
            uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(p[1].fd, &count, sizeof count);
        }
        if (ready < 0 && errno != EINTR) {
            hungUp_ = true;
        } else if (ready > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
            // The end of the input (a read of nothing, EIO, a hang-up without data) is the
            // terminal going away, with or without a SIGHUP.
            char buf[256];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n > 0) {
                decoder_.feed(buf, std::size_t(n), &out);
                // Each read that leaves a sequence unfinished starts the delay anew.
                if (decoder_.pending()) escapeDeadline_ = clock().monotonicMs() + escapeDelayMs;
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                hungUp_ = true;
            }
        } else if (decoder_.pending() && clock().monotonicMs() >= escapeDeadline_) {
            decoder_.timeout(&out);  // the escape delay ran out: a lone ESC is Esc
        }
        for (const auto& e : out)
            events_.push_back(e);
        if (hungUp_) {
            // Queued once: with hungUp_ set, later calls skip the polling and return false when
            // the queue is empty.
            ConsoleEvent e;
            e.kind = ConsoleEvent::Kind::hangUp;
            events_.push_back(e);
        }
    }
    if (events_.empty()) return false;
    *event = events_.front();
    events_.pop_front();
    return true;
}

void CursesConsole::wake() {
    wakeDriver();
}

void CursesConsole::close() {
    if (!open_) return;
    // Cleared first, so a second close, such as the destructor's, does nothing.
    open_ = false;
    std::fflush(stdout);
    writeRaw(mouseOff, sizeof mouseOff - 1);
    curs_set(1);
    endwin();
    // Cleared only after endwin, so a crash during the steps above still sends the emergency
    // reset.
    consoleActive.store(false);
    if (termiosSaved.load()) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
}

// Takes the same steps as close but leaves open_ and consoleActive set, so resume can go on with
// the same curses screen.
void CursesConsole::suspend() {
    if (!open_) return;
    std::fflush(stdout);
    writeRaw(mouseOff, sizeof mouseOff - 1);
    curs_set(1);
    endwin();
    if (termiosSaved.load()) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
}

void CursesConsole::resume() {
    if (!open_) return;
    reset_prog_mode();
    // The other program has drawn over the screen, so curses must repaint it whole instead of
    // sending only the differences.
    clearok(curscr, TRUE);
    refresh();
    std::fflush(stdout);
    writeRaw(mouseOn, sizeof mouseOn - 1);
    // Drops a half-read sequence from before the pause; the events still queued from then go as
    // well.
    decoder_ = KeyDecoder();
    readTerminfoKeys();
    events_.clear();
}

}  // namespace kvl

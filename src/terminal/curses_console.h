// The real console: ncursesw for terminfo, colours and output; the terminal's bytes are read from
// standard input and decoded by KeyDecoder (with the terminfo key strings added to it).
// Every call into curses happens on the terminal driver's thread, after open().
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "terminal/console.h"
#include "terminal/key_decoder.h"

namespace kvl {

class CursesConsole final : public Console {
  public:
    ~CursesConsole() override;

    // Sets the terminal up (asking it for 80x50); on failure explains why in *error and leaves
    // the terminal as it was.
    bool open(std::string* error);

    int columns() const override { return columns_; }
    int rows() const override { return rows_; }
    void writeCells(int row, int column, const ScreenCell* cells, int n) override;
    void placeCursor(int row, int column) override;
    void setCursorVisible(bool visible) override;
    void flush() override;
    bool pollEvent(ConsoleEvent* event, int timeoutMs) override;
    void wake() override;
    void close() override;
    void suspend() override;
    void resume() override;

  private:
    short pairFor(uint8_t attr);
    void readTerminfoKeys();

    bool open_ = false;
    int rows_ = 0, columns_ = 0;
    bool sixteenColours_ = false;
    short pairs_[256] = {};
    bool pairKnown_[256] = {};
    KeyDecoder decoder_;
    std::deque<ConsoleEvent> events_;
    uint64_t escapeDeadline_ = 0;  // when an unfinished escape sequence is decided as it stands
    bool hungUp_ = false;
    int cursorRow_ = 0, cursorColumn_ = 0;
};

// Restores the terminal from a signal handler (only async-signal-safe calls) and installs the
// handlers: a termination signal stops the program in order, a crash restores and re-raises.
void installTerminalSignalHandlers();

}  // namespace kvl

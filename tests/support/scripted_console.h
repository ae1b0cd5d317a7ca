// A console for tests: a script of events in, the terminal's cells out. When the script is used
// up and the program still waits for input, the test fails with a dump of the screen.
#pragma once

#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "terminal/console.h"
#include "terminal/key_decoder.h"
#include "terminal/screen.h"

namespace kvl::test {

// Thrown out of the program's wait when the script has nothing more to give.
struct ScriptExhausted : std::exception {
    explicit ScriptExhausted(std::string dump) : screen("script used up; the screen:\n" + std::move(dump)) {}
    const char* what() const noexcept override { return screen.c_str(); }
    std::string screen;
};

class ScriptedConsole final : public Console {
  public:
    explicit ScriptedConsole(int rows = 50) : rows_(rows), cells_(std::size_t(rows) * 80, 0) {}

    int columns() const override { return 80; }
    int rows() const override { return rows_; }
    void writeCells(int row, int column, const ScreenCell* cells, int n) override;
    void placeCursor(int row, int column) override {
        cursorRow = row;
        cursorColumn = column;
    }
    void setCursorVisible(bool visible) override { cursorVisible = visible; }
    void flush() override { ++flushes; }
    bool pollEvent(ConsoleEvent* event, int timeoutMs) override;
    void close() override { closed = true; }

    // Script: keys by code-table identity, characters, raw terminal bytes, mouse.
    void key(VirtualKey vk, uint8_t modifiers = 0);
    void text(const std::string& utf8);                  // each character a key
    void bytes(const std::string& raw);                  // decoded as a terminal's bytes
    void mouse(int column1, int row1, uint8_t buttons);  // 1-based position
    void click(int column1, int row1) {
        mouse(column1, row1, 1);
        mouse(column1, row1, 0);
    }
    void event(const ConsoleEvent& e) { script_.push_back(e); }
    // Nothing arrives for about ms of the program's waiting (the driver polls every 5 ms).
    void pause(int ms) {
        for (int i = 0; i < ms; i += 5)
            script_.push_back(ConsoleEvent());
    }
    bool scriptEmpty() const { return script_.empty(); }

    // What the terminal shows: a row as UTF-8 (1-based), an attribute, the whole screen.
    std::string row(int row1) const;
    uint8_t attrAt(int column1, int row1) const;
    std::string dump() const;

    struct Write {
        int row, column, count;
    };
    std::vector<Write> writes;  // every writeCells call, in order
    int cursorRow = 0, cursorColumn = 0;
    bool cursorVisible = true;
    int flushes = 0;
    bool closed = false;
    // Empty polls allowed once the script is used up (5 ms each on the program's clock).
    int idlePollLimit = 4000;

  private:
    int rows_;
    std::vector<ScreenCell> cells_;
    std::deque<ConsoleEvent> script_;
    KeyDecoder decoder_;  // keeps the mouse buttons between bytes() calls
    int idlePolls_ = 0;
};

}  // namespace kvl::test

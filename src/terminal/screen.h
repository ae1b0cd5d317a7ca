// The in-memory screen grid with the current text window, cursor and attribute, and the
// classic text-window operations on it. Nothing is drawn straight to the terminal: the
// refresh pass sends the changed cells.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/short_string.h"
#include "terminal/console.h"

namespace kvl {

inline constexpr int screenColumns = 80;
inline constexpr int maxScreenRows = 180;
inline constexpr int minScreenRows = 25;
inline constexpr int wantedScreenRows = 50;

class TerminalDriver;

struct ScreenState {
    // The live grid and what the terminal shows. Cells are relaxed atomics so the refresh reads
    // them from its own thread without tearing a cell; the main thread never waits.
    std::atomic<ScreenCell> screenCells[maxScreenRows * screenColumns];
    std::atomic<ScreenCell> shownCells[maxScreenRows * screenColumns];
    int rowCount = minScreenRows;  // R

    int windowLeft = 1, windowTop = 1, windowRight = screenColumns, windowBottom = minScreenRows;
    int cursorColumn = 0, cursorRow = 0;  // 0-based, relative to the window
    uint8_t textAttr = 0x07;              // light grey on black until the palette is applied

    // The terminal cursor as the main thread placed it: 0-based row * 256 + column.
    std::atomic<int> terminalCursor{0};
    std::atomic<bool> cursorVisible{true};

    // Set by every change of the grid or the cursor, cleared by the refresh pass.
    std::atomic<bool> changed{false};

    std::atomic<bool> stopRequested{false};
    std::atomic<int> stopStatus{0};

    TerminalDriver* driver = nullptr;  // set while a console is attached
};

extern ScreenState screen;

// Zeroes both grids and puts the window, cursor and attribute back to their start values.
void resetScreen(int rows = minScreenRows);

// The one checked accessor for grid writes: absolute 1-based column and row; writes outside
// the screen are dropped.
void putScreenCell(int x, int y, ScreenCell cell);
ScreenCell screenCellAt(int x, int y);

void setWindow(int x1, int y1, int x2, int y2);
void gotoXY(int x, int y);
int whereX();
int whereY();
void clearWindow();
void clearToLineEnd();
// Writes bytes up to a zero byte, or n bytes; LF moves down, CR to column 0, and the line wraps
// when the relative column + 1 reaches the window's absolute right edge.
void writeText(const char* text);
void writeBytes(const uint8_t* bytes, int n);
void writeString(StrView s);
void setTextColor(int colour);
void setTextBackground(int colour);
void showCursor();
void hideCursor();
uint8_t screenCharAt(int x, int y);
int screenRowCount();
std::atomic<ScreenCell>* screenCellsAccess();

// Pauses through the clock; with a console driven inline (tests) the console is served meanwhile.
void delayMs(int ms);
// The tone calls are silent.
void soundOn(int hz);
void soundOff();

// Shows the last screen and ends the program with status (0 for the orderly stop). A message
// is written once more to the terminal's error output after the screen is given back, so that
// it outlives the program's screen.
[[noreturn]] void requestStop(int status = 0, StrView message = StrView());

}  // namespace kvl

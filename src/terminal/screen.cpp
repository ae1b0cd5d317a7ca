// The screen grid and the text-window operations.
#include "terminal/screen.h"

#include "runtime/host.h"
#include "terminal/terminal_driver.h"

namespace kvl {

// Text output lands in a shared in-memory grid, where a window-relative cursor and the current
// attribute decide the place and look of each byte written. Writers store into the live cells and
// then raise a changed flag; the driver's refresh pass compares them with the shown cells and
// sends the differences. Window and cursor positions are not validated when set, so the bounds
// check sits at the cell accessors. Stopping and pausing go through the driver, which must get the
// drawn screen out first.
ScreenState screen;

namespace {

inline void setTerminalCursor(int x, int y) {
    // Absolute 1-based to 0-based; the driver clamps it to the screen.
    const int row = y - 1 < 0 ? 0 : y - 1, col = x - 1 < 0 ? 0 : x - 1;
    // Row and column share one integer, so the column is capped at 255 to keep it from spilling
    // into the row: (10, 3) is stored as 2 * 256 + 9 = 521.
    screen.terminalCursor.store(row * 256 + (col > 255 ? 255 : col), std::memory_order_relaxed);
    screen.changed.store(true, std::memory_order_release);
}

// Forgets what the terminal shows at this cell. A blank is not 0, so the next pass finds a
// difference and sends the cell even if the terminal already had the same blank.
inline void zeroShown(int x, int y) {
    if (x < 1 || x > screenColumns || y < 1 || y > screen.rowCount) return;
    screen.shownCells[(y - 1) * screenColumns + (x - 1)].store(0, std::memory_order_relaxed);
    screen.changed.store(true, std::memory_order_release);
}

}  // namespace

void resetScreen(int rows) {
    for (auto& c : screen.screenCells)
        c.store(0, std::memory_order_relaxed);
    for (auto& c : screen.shownCells)
        c.store(0, std::memory_order_relaxed);
    // Must come before windowBottom is taken from it. 10 rows become 25, 200 become 180.
    screen.rowCount = rows < minScreenRows ? minScreenRows : rows > maxScreenRows ? maxScreenRows : rows;
    screen.windowLeft = 1;
    screen.windowTop = 1;
    screen.windowRight = screenColumns;
    screen.windowBottom = screen.rowCount;
    screen.cursorColumn = screen.cursorRow = 0;
    screen.textAttr = 0x07;
    screen.terminalCursor.store(0);
    screen.cursorVisible.store(true);
    screen.stopRequested.store(false);
    screen.stopStatus.store(0);
    // Both grids are zero and therefore equal, so there is nothing to send until the first write.
    screen.changed.store(false);
}

void putScreenCell(int x, int y, ScreenCell cell) {
    if (x < 1 || x > screenColumns || y < 1 || y > screen.rowCount) return;
    screen.screenCells[(y - 1) * screenColumns + (x - 1)].store(cell, std::memory_order_relaxed);
    // Raised after the store, since the pass clears the flag before it reads the cells. The other
    // way round, a pass could clear the flag, read the old cell and leave the new one unsent.
    screen.changed.store(true, std::memory_order_release);
}

// Outside the screen the result is 0, the same as for a cell not written since the reset.
ScreenCell screenCellAt(int x, int y) {
    if (x < 1 || x > screenColumns || y < 1 || y > screen.rowCount) return 0;
    return screen.screenCells[(y - 1) * screenColumns + (x - 1)].load(std::memory_order_relaxed);
}

// Takes the edges as given, even inverted or off the screen. The cursor goes home; cells and
// attribute stay.
void setWindow(int x1, int y1, int x2, int y2) {
    screen.windowLeft = x1;
    screen.windowTop = y1;
    screen.windowRight = x2;
    screen.windowBottom = y2;
    screen.cursorColumn = screen.cursorRow = 0;
    setTerminalCursor(x1, y1);
}

// Not limited to the window: with its corner at (5, 3), gotoXY(4, 2) means absolute (8, 4).
void gotoXY(int x, int y) {
    screen.cursorColumn = x - 1;
    screen.cursorRow = y - 1;
    setTerminalCursor(screen.windowLeft + x - 1, screen.windowTop + y - 1);
}

int whereX() {
    return screen.cursorColumn + 1;
}
int whereY() {
    return screen.cursorRow + 1;
}

// The cursor stays where it was; callers that want it home must move it.
void clearWindow() {
    if (screen.windowTop > screen.windowBottom || screen.windowLeft > screen.windowRight) return;
    const ScreenCell blank = makeCell(' ', screen.textAttr);
    for (int y = screen.windowTop; y <= screen.windowBottom; ++y) {
        for (int x = screen.windowLeft; x <= screen.windowRight; ++x) {
            putScreenCell(x, y, blank);
            zeroShown(x, y);
        }
    }
}

void clearToLineEnd() {
    const int y = screen.windowTop + screen.cursorRow;
    const int start = screen.windowLeft + screen.cursorColumn;
    if (start > screen.windowRight) return;
    const ScreenCell blank = makeCell(' ', screen.textAttr);
    for (int x = start; x <= screen.windowRight; ++x) {
        putScreenCell(x, y, blank);
        zeroShown(x, y);
    }
}

// There is no scrolling: the row just grows, and text below the window is still drawn until it
// leaves the screen. A zero byte is drawn like other characters here; the string callers cut the
// text before it.
void writeBytes(const uint8_t* bytes, int n) {
    for (int i = 0; i < n; ++i) {
        const uint8_t c = bytes[i];
        if (c == 10) {
            ++screen.cursorRow;
        } else if (c == 13) {
            screen.cursorColumn = 0;
        } else {
            putScreenCell(screen.windowLeft + screen.cursorColumn, screen.windowTop + screen.cursorRow,
                          makeCell(c, screen.textAttr));
            ++screen.cursorColumn;
            // The relative column is compared with the absolute right edge, as the screens expect.
            if (screen.cursorColumn + 1 == screen.windowRight) {
                // In a full-width window the 79th character brings the column to 79, and 79 + 1 =
                // 80 wraps, so running text leaves column 80 empty.
                screen.cursorColumn = 0;
                ++screen.cursorRow;
            }
        }
    }
    // Published once after the whole text, so the refresh thread does not see the cursor step
    // through it.
    setTerminalCursor(screen.windowLeft + screen.cursorColumn, screen.windowTop + screen.cursorRow);
}

void writeText(const char* text) {
    int n = 0;
    while (text[n] != 0)
        ++n;
    writeBytes(reinterpret_cast<const uint8_t*>(text), n);
}

void writeString(StrView s) {
    int n = 0;
    // The length is tested first because a view need not end in a zero byte.
    while (n < s.len && s.data[n] != 0)
        ++n;  // a zero byte ends the text
    writeBytes(s.data, n);
}

// The colour is not masked, so its high bits reach the background half: 0x17 with 0x85 gives 0x95.
void setTextColor(int colour) {
    screen.textAttr = uint8_t((screen.textAttr & 0xF0) | colour);
}

void setTextBackground(int colour) {
    screen.textAttr = uint8_t((screen.textAttr & 0x0F) | ((colour << 4) & 0xF0));
}

void showCursor() {
    screen.cursorVisible.store(true, std::memory_order_relaxed);
    screen.changed.store(true, std::memory_order_release);
}
void hideCursor() {
    screen.cursorVisible.store(false, std::memory_order_relaxed);
    screen.changed.store(true, std::memory_order_release);
}

uint8_t screenCharAt(int x, int y) {
    return cellChar(screenCellAt(x, y));
}

int screenRowCount() {
    return screen.rowCount;
}

// Stores through this pointer skip both the bounds check and the changed flag, on which the
// threaded refresh depends.
std::atomic<ScreenCell>* screenCellsAccess() {
    return screen.screenCells;
}

void delayMs(int ms) {
    if (ms <= 0) return;
    // Inline there is no thread, so idle itself moves the clock on and serves input and refreshes
    // in between.
    if (screen.driver && screen.driver->inlineMode()) {
        screen.driver->idle(ms);
        return;
    }
    // A pause is a wait: what was drawn before it is shown during it.
    if (screen.driver) screen.driver->programWaits();
    clock().sleepMs(uint32_t(ms));
    // Pairs with programWaits; without it the thread would go on believing the program is waiting
    // and could sleep past the refresh tick.
    if (screen.driver) screen.driver->programWorks();
}

void soundOn(int) {}
void soundOff() {}

void requestStop(int status, StrView message) {
    // Stored before the flag, because a driver thread that sees the stop may end the process with
    // this status.
    screen.stopStatus.store(status);
    screen.stopRequested.store(true);
    if (screen.driver) screen.driver->finish();  // returns only when no driver thread ends us
    if (message.len > 0) terminalWrite(message + cp866("\n"));
    endProgram(status);
}

}  // namespace kvl

// Writing, clearing and wrapping on the grid, and what the refresh sends to the terminal.
#include "terminal/screen.h"

#include <gtest/gtest.h>

#include "tests/support/terminal_fixture.h"

namespace kvl {
namespace {

using test::TerminalTest;

// Drives the window operations and checks three results: the cells in the grid, the cursor, and
// the writes that reach a recording console. Grid checks need no refresh, since writes land in
// memory at once; tests of terminal output call refresh first, or stop the program, which draws
// the last screen itself. Coordinates in the grid are 1-based, while the recorded writes count
// rows and columns from 0.
class Screen : public TerminalTest {};

TEST_F(Screen, SeventyNineCharactersWrapBeforeTheLastColumn) {
    setWindow(1, 1, 80, screenRowCount());
    writeString(repeatChar('a', 79));
    EXPECT_EQ(whereX(), 1);
    EXPECT_EQ(whereY(), 2);
    EXPECT_EQ(screenCharAt(79, 1), 'a');
    EXPECT_EQ(screenCellAt(80, 1), 0);  // never written
    EXPECT_EQ(screenCellAt(1, 2), 0);
}

TEST_F(Screen, WrapComparesTheRelativeColumnWithTheAbsoluteRightEdge) {
    // Window 11..20: relative column + 1 reaches 20 only after 19 cells, so the text runs on
    // past the window's right edge — callers keep their texts short.
    setWindow(11, 5, 20, 9);
    writeString(repeatChar('b', 19));
    // The 19th character lands in column 11 + 18 = 29, nine past the window's edge.
    EXPECT_EQ(screenCharAt(29, 5), 'b');
    EXPECT_EQ(whereX(), 1);
    EXPECT_EQ(whereY(), 2);
}

TEST_F(Screen, CarriageReturnAndLineFeed) {
    setWindow(5, 3, 40, 20);
    // Absolute (8, 4), as the window starts at (5, 3).
    gotoXY(4, 2);
    writeText("ab\r\ncd\nef");
    EXPECT_EQ(screenCharAt(8, 4), 'a');
    EXPECT_EQ(screenCharAt(5, 5), 'c');  // CR LF: column 0, next row
    EXPECT_EQ(screenCharAt(7, 6), 'e');  // lone LF keeps the column
    EXPECT_EQ(whereX(), 5);
    EXPECT_EQ(whereY(), 4);
    // The terminal cursor follows at once.
    EXPECT_EQ(screen.terminalCursor.load(), (3 + 3 - 1) * 256 + (5 + 4 - 1));
}

TEST_F(Screen, ControlBytesAreCharactersAndAZeroEndsAString) {
    setWindow(1, 1, 80, 50);
    const uint8_t bytes[] = {'a', 0x07, 0x1A, 0, 'z'};
    // The length covers the 'z' too, so it is the zero byte that ends the text here.
    writeString(StrView(bytes, 5));
    EXPECT_EQ(screenCharAt(2, 1), 0x07);
    EXPECT_EQ(screenCharAt(3, 1), 0x1A);
    EXPECT_EQ(screenCellAt(4, 1), 0);
}

TEST_F(Screen, WritesOutsideTheScreenAreDropped) {
    setWindow(75, 49, 80, 50);
    gotoXY(1, 5);  // row 53: below the screen
    writeString(cp866("xyz"));
    // The text is clipped, not shifted: 'a' falls on column -5, 'f' on 0, and 'g' is the first on
    // the screen.
    setWindow(-5, 1, 80, 50);
    writeString(cp866("abcdefgh"));
    EXPECT_EQ(screenCharAt(1, 1), 'g');
    // Unchecked, column 81 of row 1 would be index 80, which is column 1 of row 2.
    putScreenCell(81, 1, makeCell('q', 7));
    putScreenCell(0, 0, makeCell('q', 7));
    EXPECT_EQ(screenCellAt(81, 1), 0);
}

TEST_F(Screen, ClearingAndColours) {
    screen.textAttr = 0x17;
    // The high bit of the colour joins the old background: 0x10 | 0x85 = 0x95.
    setTextColor(0x85);
    EXPECT_EQ(screen.textAttr, 0x95);
    setTextBackground(2);
    EXPECT_EQ(screen.textAttr, 0x25);

    screen.textAttr = 0x1E;
    setWindow(10, 10, 12, 11);
    clearWindow();
    EXPECT_EQ(screenCellAt(10, 10), makeCell(' ', 0x1E));
    EXPECT_EQ(screenCellAt(12, 11), makeCell(' ', 0x1E));
    // The cells just right of and below the window stay 0, which shows that both edges are
    // inclusive and nothing beyond them is touched.
    EXPECT_EQ(screenCellAt(13, 11), 0);
    EXPECT_EQ(screenCellAt(10, 12), 0);

    setWindow(10, 20, 12, 19);  // top below bottom
    clearWindow();
    EXPECT_EQ(screenCellAt(10, 20), 0);

    setWindow(1, 30, 20, 30);
    // The start is 1 + 20 = 21, past the edge at 20, so nothing is cleared.
    gotoXY(21, 1);  // beyond the right edge
    clearToLineEnd();
    EXPECT_EQ(screenCellAt(20, 30), 0);
    // Clearing includes the cursor's own cell, so 18 to 20 go blank and 17 stays.
    gotoXY(18, 1);
    clearToLineEnd();
    EXPECT_EQ(screenCellAt(17, 30), 0);
    EXPECT_EQ(screenCellAt(18, 30), makeCell(' ', 0x1E));
    EXPECT_EQ(screenCellAt(20, 30), makeCell(' ', 0x1E));
    EXPECT_EQ(screenCellAt(21, 30), 0);
    EXPECT_EQ(whereX(), 18);
}

TEST_F(Screen, RefreshSendsOneSpanPerChangedRow) {
    // Brings the terminal level with the grid, so the next refresh has nothing left to send.
    refresh();
    console.writes.clear();
    refresh();
    EXPECT_TRUE(console.writes.empty()) << "an idle screen writes nothing";

    // The two changes in row 3 lie at 0-based columns 4 and 59, so they share one span of 59 - 4 +
    // 1 = 56 cells. Row 10 gets a write of its own.
    putScreenCell(5, 3, makeCell('a', 7));
    putScreenCell(60, 3, makeCell('b', 7));
    putScreenCell(2, 10, makeCell('c', 7));
    refresh();
    ASSERT_EQ(console.writes.size(), 2u);
    EXPECT_EQ(console.writes[0].row, 2);
    EXPECT_EQ(console.writes[0].column, 4);
    EXPECT_EQ(console.writes[0].count, 56);  // unchanged cells inside the span go again
    EXPECT_EQ(console.writes[1].row, 9);
    EXPECT_EQ(console.writes[1].count, 1);
    EXPECT_EQ(console.row(3).substr(4, 1), "a");
    EXPECT_EQ(console.attrAt(61, 3), 0);  // untouched cells keep what the terminal had
}

TEST_F(Screen, ClearedAreasAreRepaintedEvenWhenTheyLookTheSame) {
    screen.textAttr = 0x07;
    setWindow(1, 1, 80, 50);
    clearWindow();
    refresh();
    console.writes.clear();
    // Six columns by two rows, so two writes of six cells. Comparing the live cells alone would
    // send none; clearWindow zeroes the shown ones to force them out.
    setWindow(3, 4, 8, 5);
    clearWindow();  // same blanks in the same colour
    refresh();
    ASSERT_EQ(console.writes.size(), 2u);
    EXPECT_EQ(console.writes[0].row, 3);
    EXPECT_EQ(console.writes[0].column, 2);
    EXPECT_EQ(console.writes[0].count, 6);
}

TEST_F(Screen, CyrillicAndFramesReachTheTerminalAsTheirGlyphs) {
    setWindow(1, 1, 80, 50);
    writeString(cp866("╔═ Баланс ═╗"));
    refresh();
    // The length is in UTF-8 bytes, not cells: these letters and frame characters take several
    // bytes each, though each fills one cell.
    EXPECT_EQ(console.row(1).substr(0, std::string("╔═ Баланс ═╗").size()), "╔═ Баланс ═╗");
}

TEST_F(Screen, StopShowsTheLastScreenAndEndsWithItsStatus) {
    setWindow(1, 1, 80, 50);
    writeString(cp866("последний"));
    // No refresh comes before this, so the text can reach the console only through the final pass
    // that the stop makes before closing it.
    KVL_EXPECT_STOP(requestStop(0), stop);
    EXPECT_EQ(stop.status, 0);
    EXPECT_TRUE(console.closed);
    EXPECT_EQ(console.row(1).substr(0, std::string("последний").size()), "последний");
}

TEST_F(Screen, DelayRunsOnTheVirtualClock) {
    const uint64_t before = capture.clock.nowMs;
    // The advance must be exact, even when idle splits the pause into 70 steps of 5 ms.
    delayMs(350);
    EXPECT_EQ(capture.clock.nowMs - before, 350u);
}

}  // namespace
}  // namespace kvl

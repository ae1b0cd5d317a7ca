// Boxes restore the screen cell for cell and return to the box below; frames, titles, the
// scroll thumb and the palette sets.
#include "ui/box.h"

#include <gtest/gtest.h>

#include <cmath>

#include "terminal/screen.h"
#include "tests/support/terminal_fixture.h"
#include "ui/palette.h"

namespace kvl {
namespace {

// Drives the box functions and reads the result back from the screen grid. The fixture resets the
// box stack and fills the screen with a pattern, so a test can take a copy with grab, open and
// close boxes and compare the whole screen. Other tests read single cells, the window and the
// cursor, whose expected values follow from the coordinates given to initBox. boxes is global, so
// the fixture tests rely on SetUp to start afresh; the palette test uses no fixture.
class Boxes : public test::TerminalTest {
  protected:
    void SetUp() override {
        TerminalTest::SetUp();
        resetBoxes();
        // A patterned screen, so that any cell put back wrongly shows.
        for (int y = 1; y <= screenRowCount(); ++y)
            for (int x = 1; x <= 80; ++x)
                putScreenCell(x, y, makeCell(uint8_t('A' + (x * 7 + y) % 26), uint8_t(y % 16)));
    }
    std::vector<ScreenCell> grab() {
        std::vector<ScreenCell> cells;
        for (int y = 1; y <= screenRowCount(); ++y)
            for (int x = 1; x <= 80; ++x)
                cells.push_back(screenCellAt(x, y));
        return cells;
    }
};

// The cases cover a plain box, boxes whose save area is cut at the screen edge, the whole screen,
// and a 2 by 2 box without an inside.
TEST_F(Boxes, OpenAndCloseLeaveTheScreenAsItWas) {
    struct Case {
        int left, top, right, bottom, style;
        bool scrollBar;
    } cases[] = {{10, 5, 40, 12, 1, false},
                 {60, 45, 79, 49, 2, true},
                 {70, 48, 80, 50, 3, false},
                 {1, 1, 80, 50, 1, true},
                 {30, 20, 31, 21, 0, false}};
    for (const auto& c : cases) {
        const auto before = grab();
        Box box;
        initBox(box, c.left, c.top, c.right, c.bottom);
        setBoxColours(box, 0, 7);
        setBorderStyle(box, c.style);
        setBoxTitle(box, cp866("Заголовок"), 15, 1);
        openBox(box, c.scrollBar);
        if (c.right - c.left > 6) writeString(cp866("текст"));
        closeBox(box);
        EXPECT_EQ(grab(), before) << c.left << "," << c.top;
    }
}

TEST_F(Boxes, SaveAreaTakesTheRowBelowAndTwoColumnsRight) {
    Box box;
    initBox(box, 10, 5, 20, 8);
    setBorderStyle(box, 1);
    openBox(box, false);
    // Scribble just outside the frame, where a shadow would go, then close.
    putScreenCell(15, 9, makeCell('#', 7));
    // The save area is columns 10 to 22 and rows 5 to 9, so column 22 is the last one to be put
    // back and column 23 the first to keep its mark.
    putScreenCell(22, 6, makeCell('#', 7));
    putScreenCell(15, 10, makeCell('#', 7));  // outside the save area: stays
    putScreenCell(23, 6, makeCell('#', 7));
    closeBox(box);
    // The pattern holds only the letters A to Z, so a # can only be a leftover mark.
    EXPECT_NE(screenCharAt(15, 9), '#');
    EXPECT_NE(screenCharAt(22, 6), '#');
    EXPECT_EQ(screenCharAt(15, 10), '#');
    EXPECT_EQ(screenCharAt(23, 6), '#');
}

TEST_F(Boxes, FrameTitleAndColours) {
    Box box;
    initBox(box, 10, 5, 30, 9);
    // Text 0 on 7 gives 0x70 for the frame; the title's 15 on 4 gives 4 * 16 + 15 = 0x4F.
    setBoxColours(box, 0, 7);
    setBorderStyle(box, 1);
    setBoxTitle(box, cp866("Меню"), 15, 4);
    openBox(box, true);
    EXPECT_EQ(screenCellAt(10, 5), makeCell(0xDA, 0x70));
    EXPECT_EQ(screenCellAt(30, 9), makeCell(0xD9, 0x70));
    EXPECT_EQ(screenCellAt(10, 7), makeCell(0xB3, 0x70));
    EXPECT_EQ(screenCellAt(30, 6), makeCell(0x1E, 0x70));
    EXPECT_EQ(screenCellAt(30, 7), makeCell(0xB0, 0x70));
    EXPECT_EQ(screenCellAt(30, 8), makeCell(0x1F, 0x70));
    // (30 - 10) / 2 + 10 - 4 / 2 = 18
    EXPECT_EQ(screenCellAt(18, 5), makeCell(0x8C, 0x4F));
    EXPECT_EQ(screenCellAt(11, 6), makeCell(' ', 0x70));
    EXPECT_EQ(screen.windowLeft, 11);
    EXPECT_EQ(screen.windowBottom, 8);
    EXPECT_EQ(whereX(), 1);

    // In style 3 the top and bottom rows take invertedAttr, 1 * 16 + 3 = 0x13, and the sides
    // frameAttr, 3 * 16 + 1 = 0x31.
    Box bars;
    initBox(bars, 40, 5, 50, 8);
    setBoxColours(bars, 1, 3);
    setBorderStyle(bars, 3);
    openBox(bars, false);
    EXPECT_EQ(screenCellAt(40, 5), makeCell(' ', 0x13));
    EXPECT_EQ(screenCellAt(45, 8), makeCell(' ', 0x13));
    EXPECT_EQ(screenCellAt(40, 6), makeCell(' ', 0x31));
    closeBox(bars);
    closeBox(box);
}

TEST_F(Boxes, AStackReturnsToTheWindowCursorAndColoursBelow) {
    Box lower, upper;
    initBox(lower, 5, 5, 60, 20);
    setBoxColours(lower, 14, 1);
    setBorderStyle(lower, 1);
    openBox(lower, false);
    // This position is stored when upper opens and must come back when it closes.
    gotoXY(7, 3);
    initBox(upper, 20, 8, 40, 12);
    setBoxColours(upper, 0, 7);
    setBorderStyle(upper, 1);
    openBox(upper, false);
    EXPECT_EQ(boxes.currentBox, &upper);
    closeBox(upper);
    EXPECT_EQ(boxes.currentBox, &lower);
    EXPECT_EQ(whereX(), 7);
    EXPECT_EQ(whereY(), 3);
    EXPECT_EQ(screen.textAttr, 0x1E);
    EXPECT_EQ(screen.windowLeft, 6);
    closeBox(lower);
    // Every box closed: the root's inside is an empty window.
    EXPECT_EQ(boxes.currentBox, &boxes.rootBox);
    EXPECT_GT(screen.windowLeft, screen.windowRight);
}

// Without the inner close the second openBox would also make the box its own previous, and the
// root box could not be reached again.
TEST_F(Boxes, ReopeningAnOpenBoxClosesItFirst) {
    const auto before = grab();
    Box box;
    initBox(box, 10, 10, 30, 15);
    setBorderStyle(box, 1);
    openBox(box, false);
    openBox(box, false);
    closeBox(box);
    EXPECT_EQ(grab(), before);
    EXPECT_EQ(boxes.currentBox, &boxes.rootBox);
}

TEST_F(Boxes, ScrollThumb) {
    Box box;
    initBox(box, 10, 10, 30, 24);  // thumb rows 12..22
    setBoxColours(box, 0, 7);
    setBorderStyle(box, 1);
    openBox(box, true);
    // The track allows positions 0 to 24 - 10 - 4 = 10: 0.5 gives 5 and row 17, 2.0 is cut to 1
    // and gives row 22, NaN counts as 0 and gives row 12.
    drawScrollThumb(box, 0.5);
    EXPECT_EQ(screenCharAt(30, 17), 0xFE);
    drawScrollThumb(box, 2.0);
    EXPECT_EQ(screenCharAt(30, 17), 0xB0);
    EXPECT_EQ(screenCharAt(30, 22), 0xFE);
    drawScrollThumb(box, std::nan(""));
    EXPECT_EQ(screenCharAt(30, 12), 0xFE);
    EXPECT_EQ(screenCharAt(30, 22), 0xB0);
    closeBox(box);

    Box tiny;  // too small for a thumb track: the position never goes negative
    initBox(tiny, 10, 10, 20, 12);
    setBorderStyle(tiny, 1);
    openBox(tiny, true);
    drawScrollThumb(tiny, 1.0);
    EXPECT_EQ(tiny.thumbPosition, 0);
    closeBox(tiny);
}

TEST_F(Boxes, ScreenWindowAndCells) {
    Box box;
    initBox(box, 10, 10, 30, 15);
    setBorderStyle(box, 1);
    openBox(box, false);
    gotoXY(3, 2);
    // Here the position counts from the screen's corner, so the x lands in column 70, row 40,
    // outside the box.
    enterScreenWindow(70, 40);
    EXPECT_EQ(screen.windowRight, 80);
    writeString(cp866("x"));
    EXPECT_EQ(screenCharAt(70, 40), 'x');
    leaveScreenWindow();
    EXPECT_EQ(screen.windowLeft, 11);
    EXPECT_EQ(whereX(), 3);
    EXPECT_EQ(whereY(), 2);
    closeBox(box);

    putCell(0, 5, makeCell('q', 7));
    putCell(5, 0, makeCell('q', 7));
    fillCells(makeCell(0xB0, 0x10), 80, 80 * 2 + 4);
    EXPECT_EQ(screenCellAt(1, 2), makeCell(0xB0, 0x10));
    EXPECT_EQ(screenCellAt(5, 3), makeCell(0xB0, 0x10));
    EXPECT_NE(screenCellAt(6, 3), makeCell(0xB0, 0x10));
    // Starts at the first cell of row 50, number 3920; last is cut to 3999, the cell at (80, 50).
    fillCells(makeCell('z', 7), 80 * 49, 1000000);  // past the grid: dropped
    EXPECT_EQ(screenCharAt(80, 50), 'z');
}

TEST(Palette, SetsAndNames) {
    applyPalette(3);
    EXPECT_EQ(palette.paletteEntry[2], 1);
    EXPECT_EQ(palette.paletteEntry[25], 135);
    EXPECT_EQ(palette.paletteEntry[47], 1);
    applyPalette(4);
    EXPECT_EQ(palette.paletteEntry[25], 129);
    EXPECT_EQ(palette.paletteEntry[45], 3);
    applyPalette(1);
    EXPECT_EQ(palette.paletteEntry[13], 15);
    // Palette 1 was set just before, so the 3 comes from this call and is no leftover.
    applyPalette(9);
    EXPECT_EQ(palette.paletteNumber, 3);
    EXPECT_EQ(palette.paletteEntry[8], 14);
    EXPECT_EQ(toUtf8(paletteName(2)), "монохpом 2");
    EXPECT_EQ(toUtf8(paletteName(0)), "цветная 1");
}

}  // namespace
}  // namespace kvl

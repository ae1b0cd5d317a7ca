// Boxes: framed screen areas that save the cells under them and become the current text
// window; they form a stack, and closing one puts back the screen and the box below it.
#pragma once

#include <vector>

#include "runtime/short_string.h"
#include "terminal/console.h"

namespace kvl {

struct Box {
    int savedColumn = 1, savedRow = 1;  // the cursor inside, kept while a box lies on top
    int left = 1, top = 1, right = 2, bottom = 2;
    int textColour = 7, backColour = 0;
    int borderStyle = 0;  // 0 none, 1 and 2 single line, 3 solid bars
    int shadowOn = 0;     // never drawn
    ShortString<60> title;
    int titleColour = 7, titleBack = 0;
    uint8_t frameAttr = 0x07, invertedAttr = 0x70;
    Box* previous = nullptr;

    // The saved area: rows top..bottom+1, columns left..right+2, clipped to the screen.
    std::vector<ScreenCell> saveCells;
    int savedLeft = 0, savedTop = 0, savedRight = -1, savedBottom = -1;
    bool isOpen = false;
    int thumbPosition = -1;
};

struct BoxState {
    Box rootBox;
    Box* currentBox = nullptr;
    // Set by the screens that draw over everything else; while one shows, boxes leave the desktop
    // marked as drawn.
    bool desktopDrawn = false;
    bool calendarShowing = false;
    bool calculatorShowing = false;
    bool helpShowing = false;
    // enterScreenWindow's remembered cursor.
    int screenWindowColumn = 1, screenWindowRow = 1;
};

extern BoxState boxes;

// The root box (1, 1)-(2, 2), 7 on 0, current; an empty window when every box is closed.
void resetBoxes();

void initBox(Box& box, int left, int top, int right, int bottom);
void setBoxColours(Box& box, int text, int back);
void setBoxTitle(Box& box, StrView title, int text, int back);
void setBorderStyle(Box& box, int style);
void setShadow(Box& box, int any);
void openBox(Box& box, bool withScrollBar);
void restoreBoxArea(Box& box);
void popBox(Box& box);
// restoreBoxArea then popBox: the box is closed for good.
void closeBox(Box& box);
void drawScrollThumb(Box& box, double fraction);
void enterScreenWindow(int x, int y);
void leaveScreenWindow();
void putCell(int x, int y, ScreenCell cell);
void fillCells(ScreenCell cell, int first, int last);

}  // namespace kvl

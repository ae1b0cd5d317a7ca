// Box stack, frames and save areas.
#include "ui/box.h"

#include <cmath>

#include "terminal/input.h"
#include "terminal/screen.h"

namespace kvl {

// Keeps a stack of boxes over one shared screen. openBox links the new box to the current one
// through previous, stores the cursor of the box below, copies the cells about to be covered and
// then draws; closeBox puts the cells back and makes the box below current again. Boxes are to be
// closed in reverse order, because the saved cells show the screen as it was when the box opened.
// The functions share boxes and the screen's single window, cursor and colours, so their order
// matters.
BoxState boxes;

namespace {

// The index is the place: 0 to 3 the corners clockwise from the top left, then the top, left,
// right and bottom edges.
constexpr uint8_t frameSingle[8] = {0xDA, 0xBF, 0xD9, 0xC0, 0xC4, 0xB3, 0xB3, 0xC4};

void setColoursOf(const Box& box) {
    setTextColor(box.textColour);
    setTextBackground(box.backColour);
}

// Makes box the current one on screen: its inside as the window, its cursor and colours.
void becomeCurrent(Box* box) {
    boxes.currentBox = box;
    setWindow(box->left + 1, box->top + 1, box->right - 1, box->bottom - 1);
    // Column and row count from the window's corner, so the window must be set first.
    gotoXY(box->savedColumn, box->savedRow);
    setColoursOf(*box);
}

}  // namespace

void resetBoxes() {
    boxes = BoxState();
    initBox(boxes.rootBox, 1, 1, 2, 2);
    boxes.rootBox.isOpen = true;
    boxes.currentBox = &boxes.rootBox;
}

void initBox(Box& box, int left, int top, int right, int bottom) {
    box.left = left;
    box.top = top;
    box.right = right;
    box.bottom = bottom;
    box.savedColumn = box.savedRow = 1;
    box.textColour = box.titleColour = 7;
    box.backColour = box.titleBack = 0;
    box.frameAttr = 0x07;
    box.invertedAttr = 0x70;
    box.borderStyle = 0;
    box.shadowOn = 0;
    box.title = Str();
    box.thumbPosition = -1;
    const int w = right - left + 4, h = bottom - top + 4;
    box.saveCells.assign(w > 0 && h > 0 ? std::size_t(w) * std::size_t(h) : 0, 0);
}

// The title colours are set too, so setBoxTitle must come after this call to keep colours of its
// own. The background goes into the high four bits: text 14 on back 1 gives frameAttr 0x1E and
// invertedAttr 0xE1.
void setBoxColours(Box& box, int text, int back) {
    box.textColour = box.titleColour = text;
    box.backColour = box.titleBack = back;
    box.frameAttr = uint8_t(back * 16 + text);
    box.invertedAttr = uint8_t(text * 16 + back);
}

void setBoxTitle(Box& box, StrView title, int text, int back) {
    box.title = title;
    box.titleColour = text;
    box.titleBack = back;
}

void setBorderStyle(Box& box, int style) {
    box.borderStyle = style;
}

void setShadow(Box& box, int) {
    box.shadowOn = 0;
}

void openBox(Box& box, bool withScrollBar) {
    if (box.isOpen && &box != &boxes.rootBox) closeBox(box);  // opening twice would save its own image
    if (!boxes.currentBox) resetBoxes();
    if (!input.pulldownOpen && !boxes.calendarShowing && !boxes.calculatorShowing && !boxes.helpShowing)
        boxes.desktopDrawn = false;

    box.previous = boxes.currentBox;
    // Read while the window is still that of the box below; after setWindow the cursor would be
    // counted from the new box.
    boxes.currentBox->savedColumn = whereX();
    boxes.currentBox->savedRow = whereY();
    boxes.currentBox = &box;
    box.isOpen = true;

    // Save rows top..bottom+1 and columns left..right+2 that lie on the screen.
    box.savedLeft = box.left < 1 ? 1 : box.left;
    box.savedRight = box.right + 2 > screenColumns ? screenColumns : box.right + 2;
    box.savedTop = box.top < 1 ? 1 : box.top;
    box.savedBottom = box.bottom + 1 > screenRowCount() ? screenRowCount() : box.bottom + 1;
    const int width = box.savedRight - box.savedLeft + 1, height = box.savedBottom - box.savedTop + 1;
    if (width > 0 && height > 0) {
        box.saveCells.assign(std::size_t(width) * std::size_t(height), 0);
        // Row by row, the order restoreBoxArea reads in. An unclipped box (10, 5)-(20, 8) saves
        // columns 10 to 22 and rows 5 to 9: 13 * 5 = 65 cells.
        std::size_t i = 0;
        for (int y = box.savedTop; y <= box.savedBottom; ++y)
            for (int x = box.savedLeft; x <= box.savedRight; ++x)
                box.saveCells[i++] = screenCellAt(x, y);
    } else {
        box.saveCells.clear();
    }

    setWindow(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);
    // Style 0 draws nothing and clears nothing: the old cells stay visible and the title is not
    // written.
    if (box.borderStyle > 0) {
        setColoursOf(box);
        clearWindow();
        const bool solid = box.borderStyle == 3;
        auto frame = [&](int k) { return makeCell(solid ? ' ' : frameSingle[k], box.frameAttr); };
        const ScreenCell bar = makeCell(' ', box.invertedAttr);
        const ScreenCell corner = solid ? bar : 0;
        putCell(box.left, box.top, solid ? corner : frame(0));
        putCell(box.right, box.top, solid ? corner : frame(1));
        putCell(box.right, box.bottom, solid ? corner : frame(2));
        putCell(box.left, box.bottom, solid ? corner : frame(3));
        for (int x = box.left + 1; x <= box.right - 1; ++x) {
            putCell(x, box.top, solid ? bar : frame(4));
            putCell(x, box.bottom, solid ? bar : frame(7));
        }
        for (int y = box.top + 1; y <= box.bottom - 1; ++y) {
            putCell(box.left, y, frame(5));
            putCell(box.right, y, withScrollBar ? makeCell(0xB0, box.frameAttr) : frame(6));
        }
        if (withScrollBar) {
            putCell(box.right, box.top + 1, makeCell(0x1E, box.frameAttr));
            putCell(box.right, box.bottom - 1, makeCell(0x1F, box.frameAttr));
        }
        box.thumbPosition = -1;
        if (!box.title.empty()) {
            // The title is written with the whole screen as the window; nothing clips it.
            setWindow(1, 1, screenColumns, screenRowCount());
            if (solid) {
                setColoursOf(box);
            } else {
                setTextColor(box.titleColour);
                setTextBackground(box.titleBack);
            }
            gotoXY((box.right - box.left) / 2 + box.left - box.title.length() / 2, box.top);
            writeString(box.title);
            setWindow(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);
        }
    }
    box.savedColumn = box.savedRow = 1;
    gotoXY(1, 1);
    setColoursOf(box);
}

// Leaves the box open and its cells stored; popBox does the rest, and alone drops a box without
// repainting.
void restoreBoxArea(Box& box) {
    if (!box.saveCells.empty()) {
        std::size_t i = 0;
        for (int y = box.savedTop; y <= box.savedBottom; ++y)
            for (int x = box.savedLeft; x <= box.savedRight; ++x)
                putScreenCell(x, y, box.saveCells[i++]);
    }
    if (box.previous) becomeCurrent(box.previous);
}

void popBox(Box& box) {
    if (box.previous) becomeCurrent(box.previous);
    box.isOpen = false;
    box.previous = nullptr;
    box.saveCells.clear();
    box.saveCells.shrink_to_fit();
}

void closeBox(Box& box) {
    restoreBoxArea(box);
    popBox(box);
}

void drawScrollThumb(Box& box, double fraction) {
    if (!(fraction >= 0)) fraction = 0;  // NaN too
    if (fraction > 1) fraction = 1;
    // The thumb has bottom - top - 3 places, counted from row top + 2. For rows 10 to 24 and 0.5
    // that is int(10 * 0.5) = 5, so row 17.
    int p = int((box.bottom - box.top - 4) * fraction);
    if (p < 0) p = 0;
    // The old thumb is wiped first, so that a thumb that stays in place is still drawn.
    if (box.thumbPosition >= 0)
        putCell(box.right, box.top + 2 + box.thumbPosition, makeCell(0xB0, box.frameAttr));
    putCell(box.right, box.top + 2 + p, makeCell(0xFE, box.frameAttr));
    box.thumbPosition = p;
}

// One remembered cursor, not a stack: a second call before leaveScreenWindow loses the first
// position.
void enterScreenWindow(int x, int y) {
    boxes.screenWindowColumn = whereX();
    boxes.screenWindowRow = whereY();
    setWindow(1, 1, screenColumns, screenRowCount());
    gotoXY(x, y);
}

// Window and cursor come back, the colours do not; a caller that changes them must set them again.
void leaveScreenWindow() {
    const Box* box = boxes.currentBox ? boxes.currentBox : &boxes.rootBox;
    setWindow(box->left + 1, box->top + 1, box->right - 1, box->bottom - 1);
    gotoXY(boxes.screenWindowColumn, boxes.screenWindowRow);
}

void putCell(int x, int y, ScreenCell cell) {
    if (x > 0 && y > 0) putScreenCell(x, y, cell);
}

// first and last are cell numbers from 0, both included: with 80 columns, 164 is column 164 % 80 +
// 1 = 5, row 164 / 80 + 1 = 3.
void fillCells(ScreenCell cell, int first, int last) {
    const int total = screenColumns * screenRowCount();
    if (first < 0) first = 0;
    if (last >= total) last = total - 1;
    for (int i = first; i <= last; ++i)
        putScreenCell(i % screenColumns + 1, i / screenColumns + 1, cell);
}

}  // namespace kvl

// The calendar: one month as a grid of weekdays by weeks, drawn in a box and driven by keys,
// typed day numbers and clicks.
#include "ui/calendar.h"

#include "runtime/short_string.h"
#include "session/period.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"

namespace kvl {

CalendarState calendar;

namespace {

constexpr int boxLeft = 30, boxTop = 9, boxRight = 52, boxBottom = 17;
constexpr int firstWeekColumn = 4, weekColumnStep = 3;  // inside the box

constexpr Cp866Text<3> weekdayLabels[calendarWeekdays] = {cp866("Пн"), cp866("Вт"), cp866("Сp"), cp866("Чт"),
                                                          cp866("Пт"), cp866("Сб"), cp866("Вс")};

// Floor division and modulo, so that years before 1900 count backwards correctly.
long floorDiv(long a, long b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
long floorMod(long a, long b) {
    return a - floorDiv(a, b) * b;
}

// Days from 1 January 1900 to the first of month in year.
long dayCount(int month, int year) {
    long d = 365L * (year - 1900) + floorDiv(year - 1, 4) - floorDiv(1899, 4);
    for (int m = 1; m < month; ++m)
        d += daysInMonth(m, year);
    return d;
}

int monthLength() {
    return daysInMonth(calendar.calendarMonth, period.workingYear);
}

void drawGrid() {
    for (int r = 0; r < calendarWeekdays; ++r) {
        const bool sunday = r == calendarWeekdays - 1;
        const uint8_t plain = paletteAttr(sunday ? 5 : 3, 4);
        const uint8_t selected = paletteAttr(sunday ? 9 : 7, 8);
        screen.textAttr = plain;
        gotoXY(1, r + 1);
        writeString(weekdayLabels[r]);
        for (int c = 0; c < calendarWeeks; ++c) {
            const int day = calendar.grid[r][c];
            const int x = firstWeekColumn + c * weekColumnStep;
            screen.textAttr = plain;
            gotoXY(x - 1, r + 1);
            writeString(cp866(" "));
            uint8_t cell[2] = {' ', ' '};
            if (day >= 10) cell[0] = uint8_t('0' + day / 10);
            if (day > 0) cell[1] = uint8_t('0' + day % 10);
            if (day == calendar.calendarDay) screen.textAttr = selected;
            writeBytes(cell, 2);
        }
    }
}

// The day under a click, or 0 when the click is not on a day of the grid.
int dayAt(int column, int row) {
    const int r = row - (boxTop + 1);
    const int x = column - boxLeft;  // 1-based inside the box
    if (r < 0 || r >= calendarWeekdays || x < firstWeekColumn) return 0;
    const int c = (x - firstWeekColumn) / weekColumnStep;
    if (c >= calendarWeeks || (x - firstWeekColumn) % weekColumnStep == 2) return 0;
    return calendar.grid[r][c];
}

Str statusText() {
    Str s = cp866(" \\F\\1-помощь  \\1\\.\\.\\9\\, \\0, \\");
    for (uint8_t arrow = 24; arrow <= 26; ++arrow) {
        s.push(arrow);
        s.append(cp866(", \\"));
    }
    s.push(27);
    s.append(cp866(", \\H\\o\\m\\e, \\E\\n\\d -пеpемещения  \\E\\n\\t\\e\\r-выбоp  \\E\\s\\c-отказ"));
    return s;
}

void typeDigit(int digit) {
    int n = digit;
    if (calendar.typedDay >= 1 && calendar.typedDay <= 3) {
        n = calendar.typedDay * 10 + digit;
        if (n > monthLength()) n = digit;
    }
    calendar.typedDay = n;
    if (n != 0) calendar.calendarDay = n;
}

// One key or click; true when the calendar is done.
bool handleInput() {
    const int last = monthLength();
    int& day = calendar.calendarDay;
    const KeyCode k = uiInput.lastKey;
    if (uiInput.altAtKey) return true;
    if (k >= '0' && k <= '9') {
        typeDigit(k - '0');
        return false;
    }
    // Digits combine only while they are typed one after another.
    calendar.typedDay = 0;
    switch (k) {
        case 0: {
            if (uiInput.clickOnStatusRow && equals(uiInput.clickWord, cp866("Enter-выбоp"))) return true;
            if (const int clicked = dayAt(uiInput.clickColumn, uiInput.clickRow)) {
                day = clicked;
                return true;
            }
            if (uiInput.clickRow == 1) uiInput.redeliverKey = true;
            return true;
        }
        case keyTab:
        case keyEnter:
        case keyF10:
        case keyEsc:
            return true;
        case keyUp:
            day = day > 1 ? day - 1 : last;
            break;
        case keyDown:
            day = day < last ? day + 1 : 1;
            break;
        case keyLeft:
            day = day > 7 ? day - 7 : last;
            break;
        case keyRight:
            day = day + 7 <= last ? day + 7 : 1;
            break;
        case keyHome:
            day = 1;
            break;
        case keyEnd:
            day = last;
            break;
        case keyF1:
            callHelp(cp866("CALE"));
            break;
        case keyF3:
            callCalculator();
            break;
        default:
            break;
    }
    return false;
}

}  // namespace

int firstWeekday(int month, int year) {
    // Day 0, 1 January 1900, counts as a Sunday: with 1900 taken as a leap year that makes the
    // count agree with the real weekdays from March 1900 on (1 January 2006 is a Sunday).
    return int(floorMod(dayCount(month, year) + 6, 7)) + 1;
}

void fillCalendarGrid(int month, int year) {
    const int w = firstWeekday(month, year), days = daysInMonth(month, year);
    int p = 1;
    for (int c = 0; c < calendarWeeks; ++c)
        for (int r = 0; r < calendarWeekdays; ++r, ++p)
            calendar.grid[r][c] = uint8_t(p >= w && p < w + days ? p - w + 1 : 0);
}

void pickDay(int month, bool forStart) {
    if (month < 1 || month > 12) month = month < 1 ? 1 : 12;
    calendar.calendarMonth = month;
    fillCalendarGrid(month, period.workingYear);
    calendar.calendarDay = forStart ? 1 : monthLength();
    calendar.typedDay = 0;

    boxes.calendarShowing = true;
    showStatus(statusText());
    Box box;
    initBox(box, boxLeft, boxTop, boxRight, boxBottom);
    setBorderStyle(box, 1);
    setBoxColours(box, paletteColour(3), paletteColour(4));
    setBoxTitle(box, monthNameCapital(month), paletteColour(37), paletteColour(38));
    openBox(box, false);
    toolkit.helpTopic = ShortString<4>();
    hideCursor();
    do {
        drawGrid();
        readInput();
    } while (!handleInput());
    closeBox(box);
    toolkit.helpTopic = cp866("MAIN");
    boxes.calendarShowing = false;
}

}  // namespace kvl

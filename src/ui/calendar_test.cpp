// The calendar: weekdays on the program's leap-year rule, the grid as drawn, typed day numbers,
// the keys that move the highlight, clicks, and what it leaves behind.
#include "ui/calendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/period.h"
#include "terminal/screen.h"
#include "tests/support/toolkit_fixture.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"

namespace kvl {
namespace {

// What the help hook saw while the calendar ran.
struct HelpCall {
    std::string key, topic;
    bool calendarShowing;
};
std::vector<HelpCall> helpCalls;
int calculatorCalls = 0;

void recordHelp(StrView key) {
    helpCalls.push_back({toUtf8(key), toUtf8(toolkit.helpTopic), boxes.calendarShowing});
}
void recordCalculator() {
    ++calculatorCalls;
}

uint8_t attr(int text, int back) {
    return uint8_t(paletteColour(back) * 16 + paletteColour(text));
}

class Calendar : public test::ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        helpCalls.clear();
        calculatorCalls = 0;
    }
    // count cells of screen row y from column x as the terminal shows them.
    std::string cells(int x, int y, int count) {
        const std::string row = console.row(y);
        std::size_t at = 0;
        for (int cell = 1; cell < x; ++cell)
            at = nextCell(row, at);
        std::size_t end = at;
        for (int cell = 0; cell < count; ++cell)
            end = nextCell(row, end);
        return row.substr(at, end - at);
    }
    // The inside of the box on row y (columns 31..51).
    std::string inside(int y) { return cells(31, y, 21); }
    static std::size_t nextCell(const std::string& s, std::size_t at) {
        do
            ++at;
        while (at < s.size() && (uint8_t(s[at]) & 0xC0) == 0x80);
        return at;
    }
    // Runs the calendar on month of year with the script already queued; returns the day.
    int pick(int year, int month, bool forStart) {
        period.workingYear = year;
        pickDay(month, forStart);
        return calendar.calendarDay;
    }
};

TEST(CalendarWeekday, AnchorsAndContinuityOverEveryYear) {
    struct Anchor {
        int month, year, weekday;
    } anchors[] = {{1, 2006, 7}, {2, 2008, 5}, {3, 1900, 4}, {1, 2000, 6}, {9, 2026, 2}};
    for (const auto& a : anchors)
        EXPECT_EQ(firstWeekday(a.month, a.year), a.weekday) << a.month << "/" << a.year;

    // Each first of the month follows from the one before, also before 1900 where the day
    // count is negative.
    int previous = firstWeekday(1, 0);
    ASSERT_GE(previous, 1);
    ASSERT_LE(previous, 7);
    for (int year = 0; year <= 9999; ++year)
        for (int month = 1; month <= 12; ++month) {
            if (year == 0 && month == 1) continue;
            const int pm = month == 1 ? 12 : month - 1, py = month == 1 ? year - 1 : year;
            const int expected = (previous - 1 + daysInMonth(pm, py)) % 7 + 1;
            const int w = firstWeekday(month, year);
            ASSERT_EQ(w, expected) << month << "/" << year;
            previous = w;
        }
}

TEST_F(Calendar, February2008AsDrawn) {
    console.pause(30);
    console.key(VirtualKey::esc);
    EXPECT_EQ(pick(2008, 2, false), 29);
    EXPECT_EQ(uiInput.lastKey, keyEsc);

    const char* rows[7] = {
        "Пн     4 11 18 25     ", "Вт     5 12 19 26     ", "Сp     6 13 20 27     ",
        "Чт     7 14 21 28     ", "Пт  1  8 15 22 29     ", "Сб  2  9 16 23        ",
        "Вс  3 10 17 24        ",
    };
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(inside(10 + r) + " ", rows[r]) << "weekday " << r + 1;
    // Day 1 in row 5, column 4 of the box.
    EXPECT_EQ(calendar.grid[4][0], 1);
    EXPECT_EQ(cells(31, 14, 5), "Пт  1");

    // Colours: weekdays in the menu text colour, Sunday in the hotkey colour, the highlighted
    // last day in the selected colours; the title in the box-title colours.
    EXPECT_EQ(console.attrAt(31, 10), attr(3, 4));
    EXPECT_EQ(console.attrAt(35, 10), attr(3, 4));
    EXPECT_EQ(console.attrAt(31, 16), attr(5, 4));
    EXPECT_EQ(console.attrAt(41, 16), attr(5, 4));
    EXPECT_EQ(console.attrAt(46, 14), attr(7, 8));
    EXPECT_EQ(console.attrAt(47, 14), attr(7, 8));
    EXPECT_EQ(console.attrAt(45, 14), attr(3, 4));
    EXPECT_EQ(cells(30, 9, 23), "┌───────Февpаль───────┐");
    EXPECT_EQ(console.attrAt(38, 9), attr(37, 38));
    EXPECT_EQ(console.attrAt(30, 9), attr(3, 4));
}

TEST_F(Calendar, SundayHighlightAndStatusLine) {
    console.pause(30);
    console.key(VirtualKey::enter);
    EXPECT_EQ(pick(2006, 1, true), 1);  // 1 January 2006 is a Sunday
    EXPECT_EQ(cells(31, 16, 5), "Вс  1");
    EXPECT_EQ(console.attrAt(35, 16), attr(9, 8));
    EXPECT_EQ(console.attrAt(36, 16), attr(5, 4));

    const std::string status =
        " F1-помощь  1..9, 0, ↑, ↓, →, ←, Home, End -пеpемещения  Enter-выбоp  Esc-отказ";
    EXPECT_EQ(console.row(50).substr(0, status.size()), status);
    // Hotkeys: F, 1, the comma after 9, the arrows; the blank before "-пеpемещения" is plain.
    EXPECT_EQ(console.attrAt(2, 50), attr(5, 6));
    EXPECT_EQ(console.attrAt(17, 50), attr(5, 6));
    EXPECT_EQ(console.attrAt(22, 50), attr(5, 6));
    EXPECT_EQ(console.attrAt(23, 50), attr(3, 4));
    EXPECT_EQ(console.attrAt(31, 50), attr(5, 6));
}

TEST_F(Calendar, TypedDayNumbers) {
    struct Case {
        int year, month;
        std::string typed;
        int day;
    } cases[] = {
        {2006, 1, "35", 5},  {2006, 1, "31", 31}, {2006, 1, "15", 15}, {2006, 1, "0", 1},
        {2006, 1, "05", 5},  {2006, 1, "123", 3}, {2006, 1, "40", 4},  {2008, 2, "30", 3},
        {2008, 2, "29", 29}, {2006, 4, "31", 1},  {2006, 1, "9", 9},   {2006, 1, "2", 2},
    };
    for (const auto& c : cases) {
        console.text(c.typed);
        console.key(VirtualKey::enter);
        EXPECT_EQ(pick(c.year, c.month, true), c.day) << c.typed << " in " << c.month << "/" << c.year;
        EXPECT_EQ(uiInput.lastKey, keyEnter);
    }
    // A key between the digits starts a new number.
    console.text("1");
    console.key(VirtualKey::down);
    console.text("5");
    console.key(VirtualKey::enter);
    EXPECT_EQ(pick(2006, 1, true), 5);
}

TEST_F(Calendar, MovingTheHighlight) {
    struct Case {
        int month;  // of 2006: January 31 days, April 30, February 28
        std::string typed;
        VirtualKey key;
        int day;
    } cases[] = {
        {1, "3", VirtualKey::left, 31},  {1, "8", VirtualKey::left, 1},    {1, "7", VirtualKey::left, 31},
        {4, "28", VirtualKey::right, 1}, {4, "23", VirtualKey::right, 30}, {4, "24", VirtualKey::right, 1},
        {1, "1", VirtualKey::up, 31},    {1, "20", VirtualKey::up, 19},    {2, "28", VirtualKey::down, 1},
        {1, "20", VirtualKey::down, 21}, {4, "17", VirtualKey::home, 1},   {4, "17", VirtualKey::end, 30},
    };
    for (const auto& c : cases) {
        console.text(c.typed);
        console.key(c.key);
        console.key(VirtualKey::enter);
        EXPECT_EQ(pick(2006, c.month, true), c.day) << c.typed << " then key " << int(c.key);
    }
}

TEST_F(Calendar, HowItEnds) {
    // Esc refuses but leaves the highlighted day.
    console.key(VirtualKey::down);
    console.key(VirtualKey::esc);
    EXPECT_EQ(pick(2006, 3, true), 2);
    EXPECT_EQ(uiInput.lastKey, keyEsc);

    console.text("\t");
    EXPECT_EQ(pick(2006, 3, false), 31);
    EXPECT_EQ(uiInput.lastKey, keyTab);

    console.key(VirtualKey::f10);
    pick(2006, 3, false);
    EXPECT_EQ(uiInput.lastKey, keyF10);

    // An Alt key leaves at once for the caller to act on.
    console.key(VirtualKey::up);
    console.key(VirtualKey::f2, modAlt);
    EXPECT_EQ(pick(2006, 3, false), 30);
    EXPECT_EQ(uiInput.lastKey, keyAltF2);
    EXPECT_TRUE(uiInput.altAtKey);
    EXPECT_FALSE(uiInput.redeliverKey);

    // Other keys are ignored.
    console.text("x");
    console.key(VirtualKey::pgDn);
    console.key(VirtualKey::enter);
    EXPECT_EQ(pick(2006, 3, true), 1);
    EXPECT_TRUE(console.scriptEmpty());
}

TEST_F(Calendar, Clicks) {
    // A menu bar, so that a click on row 1 lands on a word.
    setWindow(1, 1, 80, 50);
    gotoXY(1, 1);
    writeString(cp866(" Счета  Баланс  Опеpации"));
    // February 2008: day 15 is Friday of week 3 at columns 40-41 of row 14.
    struct Case {
        int column, row;
        int day;
        bool redeliver;
    } cases[] = {
        {41, 14, 15, false},  // on the number
        {40, 14, 15, false},  // on its tens digit
        {39, 14, 29, false},  // between columns: the current day
        {34, 10, 29, false},  // an empty cell
        {31, 16, 29, false},  // the weekday label
        {10, 30, 29, false},  // outside the box
        {10, 1, 29, true},    // the menu bar: for the caller
    };
    for (const auto& c : cases) {
        console.click(c.column, c.row);
        EXPECT_EQ(pick(2008, 2, false), c.day) << c.column << "," << c.row;
        EXPECT_EQ(uiInput.lastKey, 0);
        EXPECT_EQ(uiInput.redeliverKey, c.redeliver) << c.column << "," << c.row;
        uiInput.redeliverKey = false;
    }
    // The status word "Enter-выбоp" accepts (column 60 lies in it). The pauses let the last
    // button go up and the key pass before the next click, as they would for a person.
    console.pause(200);
    console.text("7");
    console.pause(30);
    console.click(60, 50);
    EXPECT_EQ(pick(2008, 2, false), 7);
    EXPECT_EQ(toUtf8(uiInput.clickWord), "Enter-выбоp");
}

TEST_F(Calendar, HelpTopicCalculatorAndShowingFlag) {
    toolkit.help = recordHelp;
    toolkit.calculator = recordCalculator;
    toolkit.helpTopic = cp866("ACNT");
    console.key(VirtualKey::f1);
    console.key(VirtualKey::f3);
    console.key(VirtualKey::enter);
    pick(2006, 5, true);
    ASSERT_EQ(helpCalls.size(), 1u);
    EXPECT_EQ(helpCalls[0].key, "CALE");
    EXPECT_EQ(helpCalls[0].topic, "");
    EXPECT_TRUE(helpCalls[0].calendarShowing);
    EXPECT_EQ(calculatorCalls, 1);
    EXPECT_EQ(toUtf8(toolkit.helpTopic), "MAIN");
    EXPECT_FALSE(boxes.calendarShowing);
}

TEST_F(Calendar, LeavesTheScreenAndTheDesktopMarkAsTheyWere) {
    setWindow(1, 1, 80, 50);
    for (int y = 8; y <= 19; ++y) {
        gotoXY(28, y);
        writeString(repeatChar('z', 28));
    }
    std::vector<ScreenCell> before;
    for (int y = 8; y <= 19; ++y)
        for (int x = 28; x <= 56; ++x)
            before.push_back(screenCellAt(x, y));
    boxes.desktopDrawn = true;
    console.key(VirtualKey::enter);
    pick(2006, 6, true);
    std::vector<ScreenCell> after;
    for (int y = 8; y <= 19; ++y)
        for (int x = 28; x <= 56; ++x)
            after.push_back(screenCellAt(x, y));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(boxes.desktopDrawn);
    EXPECT_EQ(boxes.currentBox, &boxes.rootBox);
}

}  // namespace
}  // namespace kvl

// The vertical menu driven by keys and the mouse: placement, moving, hotkeys, exits, drawing, the
// period keys of the month menu; the menu bar's colours.
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "session/rebuild_marks.h"
#include "session/options.h"
#include "session/period.h"
#include "terminal/input.h"
#include "terminal/screen.h"
#include "terminal/terminal_driver.h"
#include "tests/support/toolkit_fixture.h"
#include "ui/box.h"
#include "ui/calendar.h"
#include "ui/input_routine.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"

namespace kvl {
namespace {

// A copy of the screen grid, read by column and row.
struct Grid {
    std::vector<ScreenCell> cells;
    static Grid now() {
        Grid g;
        for (int y = 1; y <= screenRowCount(); ++y)
            for (int x = 1; x <= 80; ++x)
                g.cells.push_back(screenCellAt(x, y));
        return g;
    }
    ScreenCell at(int x, int y) const { return cells[std::size_t((y - 1) * 80 + x - 1)]; }
    std::string text(int x, int y, int n) const {
        Str s;
        for (int i = 0; i < n; ++i)
            s.push(cellChar(at(x + i, y)));
        return toUtf8(s);
    }
    std::vector<uint8_t> attrs(int x, int y, int n) const {
        std::vector<uint8_t> a;
        for (int i = 0; i < n; ++i)
            a.push_back(cellAttr(at(x + i, y)));
        return a;
    }
};

// The help hook is the window into a running menu: what it saw when F1 came.
struct HelpCall {
    std::string key;
    int left, top, right, bottom;
    bool tracking;
    Grid grid;
};
std::vector<HelpCall> helpCalls;
int calculatorCalls = 0;

void recordHelp(StrView key) {
    const Box* b = boxes.currentBox;
    helpCalls.push_back({toUtf8(key), b->left, b->top, b->right, b->bottom, input.menuTracking, Grid::now()});
}
void recordCalculator() {
    ++calculatorCalls;
}

uint8_t attr(int text, int back) {
    return uint8_t(paletteColour(back) * 16 + paletteColour(text));
}

MenuItems itemsOf(std::initializer_list<const char*> utf8) {
    MenuItems items;
    int i = 0;
    for (const char* text : utf8)
        items[i++] = fromUtf8(text);
    return items;
}

class MenuTest : public test::ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        toolkit.help = recordHelp;
        toolkit.calculator = recordCalculator;
        helpCalls.clear();
        calculatorCalls = 0;
    }
};

TEST(MenuItems, CountsVisibleEntriesAndFindsHotkeys) {
    MenuItems items;
    items[0] = fromUtf8("Оп\\еpации");
    items[1] = fromUtf8("\\");  // shows nothing
    items[2] = fromUtf8("────");
    items[3] = fromUtf8("о \"Квелано\"");
    items[4] = fromUtf8(" отступ");
    EXPECT_EQ(itemCount(items), 4);
    EXPECT_EQ(visibleLength(items[0]), 8);
    EXPECT_EQ(toUtf8(charToString(hotkeyLetter(items[0]))), "е");
    EXPECT_EQ(hotkeyLetter(items[2]), 0);  // a separator has none, though 0xC4 is also F10
    EXPECT_EQ(toUtf8(charToString(hotkeyLetter(items[3]))), "о");
    EXPECT_EQ(hotkeyLetter(items[4]), 0);
    clearItems(items);
    EXPECT_EQ(itemCount(items), 0);
}

TEST_F(MenuTest, PlacementKeepsTheFrameOnTheScreen) {
    struct Case {
        int count, x, y;
        bool pulldown;
        const char* title;
        int left, top, right, bottom;
    } cases[] = {
        {17, 10, 2, true, "", 10, 2, 19, 20},     // a pull-down stays under the bar
        {17, 10, 40, false, "", 10, 31, 19, 49},  // moved up to end above the status line
        {3, 70, 5, false, "", 68, 5, 77, 9},      // moved left to end by column 77
        {3, 10, 5, false, "Заголовок", 10, 5, 21, 9},
    };
    for (const auto& c : cases) {
        MenuItems items;
        for (int i = 1; i <= c.count; ++i)
            items[i - 1] = fromUtf8("Пункт " + std::to_string(i + 10));  // 8 wide
        input.pulldownOpen = c.pulldown;
        int choice = 1;
        console.key(VirtualKey::f1);
        console.key(VirtualKey::esc);
        verticalMenu(items, fromUtf8(c.title), c.x, c.y, choice, false);
        ASSERT_EQ(helpCalls.size(), 1u);
        const HelpCall& h = helpCalls.back();
        EXPECT_EQ(h.left, c.left) << c.count << " at " << c.x << "," << c.y;
        EXPECT_EQ(h.top, c.top) << c.count << " at " << c.x << "," << c.y;
        EXPECT_EQ(h.right, c.right) << c.count << " at " << c.x << "," << c.y;
        EXPECT_EQ(h.bottom, c.bottom) << c.count << " at " << c.x << "," << c.y;
        EXPECT_TRUE(h.tracking);
        EXPECT_EQ(h.key, "Пункт 11");
        EXPECT_FALSE(input.menuTracking);
        EXPECT_EQ(boxes.currentBox, &boxes.rootBox);
        helpCalls.clear();
    }
}

// A 25-row terminal, where a full list reaches from the top row to the status line.
class SmallScreenMenu : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        driver = std::make_unique<TerminalDriver>(small, TerminalDriver::Mode::inlined);
        driver->start();
    }
    test::ScriptedConsole small{25};
};

TEST_F(SmallScreenMenu, AFullListStartsOnTheTopRow) {
    MenuItems items;
    for (int i = 1; i <= menuMaxItems; ++i)
        items[i - 1] = fromUtf8("Пункт " + std::to_string(i + 10));
    int choice = 23;
    small.key(VirtualKey::f1);
    small.key(VirtualKey::esc);
    verticalMenu(items, StrView(), 10, 10, choice, false);
    ASSERT_EQ(helpCalls.size(), 1u);
    EXPECT_EQ(helpCalls[0].top, 1);
    EXPECT_EQ(helpCalls[0].bottom, 25);
    EXPECT_EQ(helpCalls[0].grid.text(11, 24, 8), "Пункт 33");
}

TEST_F(MenuTest, UpAndDownWrapAndStepOverASeparator) {
    struct Case {
        int start;
        std::vector<VirtualKey> keys;
        int end;
    } cases[] = {
        {1, {VirtualKey::up}, 6},
        {4, {VirtualKey::down}, 6},
        {6, {VirtualKey::up}, 4},
        {6, {VirtualKey::down}, 1},
        {2, {VirtualKey::down, VirtualKey::down}, 4},
    };
    MenuItems items = itemsOf({"Один", "Два", "Тpи", "Четыpе", "──────", "Шесть"});
    for (const auto& c : cases) {
        int choice = c.start;
        for (VirtualKey k : c.keys)
            console.key(k);
        console.key(VirtualKey::enter);
        verticalMenu(items, StrView(), 10, 5, choice, false);
        EXPECT_EQ(choice, c.end) << "from " << c.start;
        EXPECT_EQ(uiInput.lastKey, keyEnter);
    }
}

TEST_F(MenuTest, HotkeysFoldLatinAndCyrillicLookAlikes) {
    struct Case {
        const char* typed;
        int choice;
        KeyCode key;
    } cases[] = {
        {"o", 1, keyEnter},  // Latin o, and the first letter of an item without a marked one
        {"о", 1, keyEnter}, {"О", 1, keyEnter}, {"e", 2, keyEnter},
        {"Е", 2, keyEnter}, {"р", 2, keyEsc},  // Р is not the marked letter
    };
    MenuItems items = itemsOf({"о \"Квелано\"", "Р\\есуpсы          Alt-F9"});
    for (const auto& c : cases) {
        int choice = 2;
        console.text(c.typed);
        if (c.key == keyEsc) console.key(VirtualKey::esc);
        verticalMenu(items, StrView(), 2, 2, choice, false);
        EXPECT_EQ(choice, c.choice) << c.typed;
        EXPECT_EQ(uiInput.lastKey, c.key) << c.typed;
        resetInput();
    }
}

TEST_F(MenuTest, FunctionKeysWithLetterCodesChooseNothing) {
    // F10 has the code of '─', the first character of a separator.
    MenuItems items = itemsOf({"Один", "────", "Тpи"});
    int choice = 3;
    console.key(VirtualKey::f10);
    console.key(VirtualKey::f4);
    console.key(VirtualKey::esc);
    verticalMenu(items, StrView(), 10, 5, choice, false);
    EXPECT_EQ(uiInput.lastKey, keyEsc);
    EXPECT_EQ(choice, 3);
}

TEST_F(MenuTest, Exits) {
    struct Case {
        VirtualKey vk;
        uint8_t modifiers;
        const char* bytes;  // as a terminal sends them, instead of the key
        bool exitOnDelEnd;
        KeyCode key;
        bool alt;
    } cases[] = {
        {VirtualKey::esc, 0, nullptr, false, keyEsc, false},
        {VirtualKey::left, 0, nullptr, false, keyLeft, false},
        {VirtualKey::right, 0, nullptr, false, keyRight, false},
        {VirtualKey::enter, 0, nullptr, false, keyEnter, false},
        {VirtualKey::none, 0, "\t", false, keyTab, false},
        {VirtualKey::none, 0, "\x7f", false, keyBackspace, false},
        {VirtualKey::f2, modAlt, nullptr, false, keyAltF2, true},
        {VirtualKey::none, 0, "\x1bx", false, keyAltX, true},
        {VirtualKey::del, 0, nullptr, false, keyEsc, false},  // Del is ignored, then Esc
        {VirtualKey::end, 0, nullptr, false, keyEsc, false},
        {VirtualKey::del, 0, nullptr, true, keyDel, false},
        {VirtualKey::end, 0, nullptr, true, keyEnd, false},
    };
    MenuItems items = itemsOf({"Один", "Два"});
    for (const auto& c : cases) {
        menu.exitOnDelEnd = c.exitOnDelEnd;
        int choice = 2;
        if (c.bytes)
            console.bytes(c.bytes);
        else
            console.key(c.vk, c.modifiers);
        console.pause(20);
        const bool ignored = (c.vk == VirtualKey::del || c.vk == VirtualKey::end) && !c.exitOnDelEnd;
        if (ignored) console.key(VirtualKey::esc);
        verticalMenu(items, StrView(), 10, 5, choice, false);
        EXPECT_EQ(uiInput.lastKey, c.key) << int(c.vk) << " " << (c.bytes ? c.bytes + 1 : "");
        EXPECT_EQ(uiInput.altAtKey, c.alt) << int(c.vk);
        EXPECT_EQ(choice, 2);
        while (!console.scriptEmpty())
            delayMs(5);
    }
}

TEST_F(MenuTest, ClicksChooseItemsAndNothingElse) {
    drawMenuBar(fromUtf8(" ■  \\Документы  \\Пpавила"), 0, false);
    // Frame (10, 5)-(15, 9): items on rows 6..8, the bottom border on row 9.
    MenuItems items = itemsOf({"Один", "────", "Тpи"});
    struct Case {
        bool pulldown;
        int column, row;
        KeyCode key;  // Esc from the script when the click does not end the menu
        int choice;
    } cases[] = {
        {false, 12, 8, keyEnter, 3}, {false, 15, 6, keyEnter, 1},  // the right border of row 6
        {false, 12, 9, keyEsc, 2},                                 // bottom border: nothing
        {false, 12, 5, keyEsc, 2},   {false, 12, 7, keyEsc, 2},    // top border, separator
        {false, 40, 20, keyEsc, 2},                                // outside a pick list: ignored
        {true, 40, 20, keyEsc, 2},                                 // outside a pull-down: it closes
        {true, 7, 1, 0, 2},                                        // ... and the bar takes the click
    };
    for (const auto& c : cases) {
        input.pulldownOpen = c.pulldown;
        input.clickedTopWord = Str();
        int choice = 2;
        console.click(c.column, c.row);
        const bool closes = c.key != keyEsc || c.pulldown;
        if (!closes) {
            console.pause(200);
            console.key(VirtualKey::esc);
        }
        verticalMenu(items, StrView(), 10, 5, choice, false);
        EXPECT_EQ(uiInput.lastKey, c.key) << c.column << "," << c.row;
        EXPECT_EQ(choice, c.choice) << c.column << "," << c.row;
        while (!console.scriptEmpty())
            delayMs(5);  // the button's release
        resetInput();
    }
}

TEST_F(MenuTest, TheHighlightFollowsADrag) {
    drawMenuBar(fromUtf8(" ■  \\Документы  \\Пpавила"), 0, false);
    // Pressed on the bar, held into the pull-down over items 2 and 3 (and out of it); then let go,
    // or slid back onto a title of the bar.
    MenuItems items = itemsOf({"Один", "Два", "Тpи", "Четыpе"});
    struct Case {
        int column, row, buttons;
        KeyCode key;
        int choice;
    } cases[] = {{12, 20, 0, keyEsc, 3}, {12, 9, 0, keyEnter, 4}, {7, 1, 1, 0, 3}};
    for (const auto& c : cases) {
        input.pulldownOpen = true;
        input.clickedTopWord = Str();
        console.mouse(18, 1, 1);
        waitKeyOrMouse();  // the bar's own wait sees the press that opens the pull-down
        // Each report of a held button costs the menu a 150 ms pause.
        for (auto [x, y] : {std::pair{12, 7}, std::pair{40, 30}, std::pair{12, 8}}) {
            console.pause(200);
            console.mouse(x, y, 1);
        }
        console.pause(200);
        console.mouse(c.column, c.row, uint8_t(c.buttons));
        int choice = 1;
        verticalMenu(items, StrView(), 10, 5, choice, false);
        EXPECT_EQ(uiInput.lastKey, c.key) << c.row;
        EXPECT_EQ(choice, c.choice) << c.row;
        EXPECT_TRUE(console.scriptEmpty());
        console.mouse(30, 30, 0);
        delayMs(10);
        resetInput();
    }
}

TEST_F(MenuTest, AnEmptyListClosesAgainAfterOneInput) {
    setWindow(1, 1, 80, 50);
    for (int y = 4; y <= 8; ++y) {
        gotoXY(8, y);
        writeString(cp866("узор-узор"));
    }
    const Grid before = Grid::now();
    MenuItems items;
    clearItems(items);
    int choice = 4;
    console.text("q");
    verticalMenu(items, StrView(), 10, 5, choice, false);
    EXPECT_EQ(choice, 0);
    EXPECT_EQ(uiInput.lastKey, 'q');
    EXPECT_FALSE(input.menuTracking);
    EXPECT_EQ(boxes.currentBox, &boxes.rootBox);
    EXPECT_EQ(Grid::now().cells, before.cells);
}

TEST_F(MenuTest, HelpAndCalculator) {
    showStatus(cp866(" \\F\\1-помощь     \\F\\3-калькулятоp"));
    MenuItems items = itemsOf({"Оп\\еpации", "Баланс"});
    int choice = 1;
    console.key(VirtualKey::f1);
    console.key(VirtualKey::down);
    console.pause(50);     // a person's click never comes within 5 ms of a key
    console.click(4, 50);  // "F1-помощь"
    console.pause(200);
    console.key(VirtualKey::f3);
    console.key(VirtualKey::esc);
    verticalMenu(items, StrView(), 10, 5, choice, false);
    ASSERT_EQ(helpCalls.size(), 2u);
    EXPECT_EQ(helpCalls[0].key, "Оп\\еpации");  // the item as stored
    EXPECT_EQ(helpCalls[1].key, "Баланс");
    EXPECT_EQ(calculatorCalls, 1);
    EXPECT_EQ(uiInput.lastKey, keyEsc);
}

TEST_F(MenuTest, ItemsInTheirColours) {
    // Frame (10, 5)-(19, 8): items 8 wide from column 11.
    MenuItems items = itemsOf({"Оп\\еpации", "Ба\\ланс"});
    int choice = 1;
    console.key(VirtualKey::f1);
    console.key(VirtualKey::down);
    console.key(VirtualKey::f1);
    console.key(VirtualKey::esc);
    verticalMenu(items, StrView(), 10, 5, choice, false);
    ASSERT_EQ(helpCalls.size(), 2u);
    const uint8_t plain = attr(3, 4), hot = attr(5, 6), selected = attr(7, 8), selectedHot = attr(9, 10);
    const Grid& first = helpCalls[0].grid;
    EXPECT_EQ(first.text(11, 6, 8), "Опеpации");
    EXPECT_EQ(first.text(11, 7, 8), "Баланс  ");
    EXPECT_EQ(first.attrs(11, 6, 8), std::vector<uint8_t>({selected, selected, selectedHot, selected,
                                                           selected, selected, selected, selected}));
    EXPECT_EQ(first.attrs(11, 7, 8),
              std::vector<uint8_t>({plain, plain, hot, plain, plain, plain, plain, plain}));
    EXPECT_EQ(first.text(10, 5, 10), "┌────────┐");
    const Grid& second = helpCalls[1].grid;
    EXPECT_EQ(second.attrs(11, 6, 3), std::vector<uint8_t>({plain, plain, hot}));
    EXPECT_EQ(second.attrs(11, 7, 3), std::vector<uint8_t>({selected, selected, selectedHot}));
    EXPECT_EQ(second.attrs(17, 7, 2), std::vector<uint8_t>({selected, selected}));
}

TEST_F(MenuTest, MenuBarColoursAndTitleColumns) {
    const Str bar = fromUtf8(" ■  \\Документы  \\Пpавила  Оп\\ции  В\\ыход       Квелано /vexlor-x64 beta");
    struct Case {
        int k, column;
    } columns[] = {{1, 2}, {2, 5}, {3, 16}, {4, 25}, {5, 32}, {6, 44}, {9, 0}};
    for (const auto& c : columns)
        EXPECT_EQ(drawMenuBar(bar, c.k, false), c.column) << c.k;

    const uint8_t plain = attr(3, 4), hot = attr(5, 6), selected = attr(7, 8), selectedHot = attr(9, 10);
    drawMenuBar(bar, 4, true);
    const Grid grid = Grid::now();
    EXPECT_EQ(grid.text(1, 1, 36), " ■  Документы  Пpавила  Опции  Выход");
    EXPECT_EQ(grid.attrs(1, 1, 2), std::vector<uint8_t>({plain, plain}));
    EXPECT_EQ(grid.attrs(5, 1, 2), std::vector<uint8_t>({hot, plain}));
    EXPECT_EQ(grid.attrs(24, 1, 7),
              std::vector<uint8_t>({plain, selected, selected, selectedHot, selected, selected, plain}));
    EXPECT_EQ(grid.attrs(32, 1, 2), std::vector<uint8_t>({plain, hot}));
    EXPECT_EQ(grid.attrs(80, 1, 1), std::vector<uint8_t>({plain}));

    // After position 41 of the text everything is in the bar colours, highlight and hotkeys too.
    drawMenuBar(bar, 6, true);
    EXPECT_EQ(Grid::now().attrs(44, 1, 7), std::vector<uint8_t>(7, plain));
    const Str marked = Str(repeatChar('a', 38)) + cp866(" \\b \\c");  // b and c: characters 41 and 44
    drawMenuBar(marked, 0, false);
    const Grid after = Grid::now();
    EXPECT_EQ(after.text(38, 1, 5), "a b c");
    EXPECT_EQ(after.attrs(40, 1, 3), std::vector<uint8_t>({hot, plain, plain}));
    EXPECT_EQ(after.text(43, 1, 2), "  ");
}

// --- The month menu ----------------------------------------------------------------------------

// What the shell's item builder saw each time the menu asked for the period items again.
struct Rebuild {
    int startMonth, startDay, endMonth, endDay;
    bool calendarShowing;
};
std::vector<Rebuild> rebuilds;
int statusCalls = 0, saveCalls = 0;

constexpr auto periodStatus = cp866(" \\F\\1-помощь     \\F\\3-калькулятоp  \\F\\4-пеpвый  \\F\\5-последний");

void recordRebuild(MenuItems&) {
    rebuilds.push_back({period.periodStartMonth, period.periodStartDay, period.periodEndMonth,
                        period.periodEndDay, boxes.calendarShowing});
}
void recordStatus() {
    ++statusCalls;
    showStatus(periodStatus);
}
void recordSave() {
    ++saveCalls;
}

// The Документы pull-down at (10, 2): the frame runs to column 34, month m is on row 7 + m, and its
// day area is columns 17..34.
class MonthMenu : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        items = itemsOf({"Оп\\еpации         Alt-F2", "О\\боpоты счетов   Alt-F3", "Баланс",
                         "Файлы \\фоpм       Alt-F4", "─────┬─2006г.─────────"});
        for (int m = 1; m <= 12; ++m)
            items[4 + m] = cp866("     │  ") + monthNameCapital(m);
        menu.rebuildPeriodItems = recordRebuild;
        menu.showPeriodStatus = recordStatus;
        menu.saveOptions = recordSave;
        rebuilds.clear();
        statusCalls = saveCalls = 0;
        input.pulldownOpen = true;
        rebuildMarks.periodStartSnapshotValid = true;
        showStatus(periodStatus);
    }
    static int monthRow(int m) { return 7 + m; }
    void setPeriod(int startMonth, int startDay, int endMonth, int endDay) {
        period.periodStartMonth = startMonth;
        period.periodStartDay = startDay;
        period.periodEndMonth = endMonth;
        period.periodEndDay = endDay;
    }
    void run(int& choice) { verticalMenu(items, StrView(), 10, 2, choice, true); }
    // Runs the menu until the script is used up (a message waits for Esc) and returns that row of the
    // screen as it then showed; the state left half-way is cleared.
    std::string stuckRow(int& choice, int row) {
        std::string screenDump;
        try {
            run(choice);
            ADD_FAILURE() << "the menu returned";
        } catch (const test::ScriptExhausted& e) {
            screenDump = e.screen;
        }
        resetBoxes();
        resetInput();
        uiInput.messageShowing = false;
        input.menuTracking = false;
        char label[8];
        std::snprintf(label, sizeof label, "\n%2d|", row);
        const std::size_t at = screenDump.find(label);
        if (at == std::string::npos) return {};
        const std::size_t from = at + 4;
        return screenDump.substr(from, screenDump.find("|\n", from) - from);
    }
    static bool startsWith(const std::string& s, const std::string& prefix) {
        return s.rfind(prefix, 0) == 0;
    }

    MenuItems items;
};

TEST_F(MonthMenu, PeriodKeysWhereTheyDoNotActSayWhy) {
    struct Case {
        int choice;
        VirtualKey key;
        bool balanceToCurrent;
        const char* message;
        std::size_t rebuilds;
    } cases[] = {
        {3, VirtualKey::f4, false, " Клавиша F4 не действует в этом пункте меню", 0},
        {5, VirtualKey::f5, false, " Клавиша F5 не действует в этом пункте меню", 0},
        {8, VirtualKey::f5, true, " Клавиша F5 сейчас не действует: включена опция \"баланс до текущей\"", 1},
    };
    for (const auto& c : cases) {
        options.balanceToCurrent = c.balanceToCurrent;
        setPeriod(2, 1, 4, 30);
        int choice = c.choice;
        console.key(c.key);
        EXPECT_TRUE(startsWith(stuckRow(choice, 48), c.message)) << c.message;

        rebuilds.clear();
        console.key(c.key);
        console.key(VirtualKey::esc);  // the message
        console.key(VirtualKey::esc);  // the menu
        run(choice);
        EXPECT_EQ(uiInput.lastKey, keyEsc);
        EXPECT_EQ(choice, c.choice);
        EXPECT_EQ(period.periodStartMonth * 100 + period.periodStartDay, 201);
        EXPECT_EQ(period.periodEndMonth * 100 + period.periodEndDay, 430);
        EXPECT_FALSE(rebuildMarks.balanceOutdated);
        EXPECT_EQ(rebuilds.size(), c.rebuilds);
    }
}

TEST_F(MonthMenu, F4AndF5SetTheDaysThroughTheCalendar) {
    struct Case {
        int start[2], end[2];
        bool first;  // F4, else F5
        int month;
        const char* typed;  // in the calendar, before Enter; "" keeps the day it offers
        int newStart[2], newEnd[2];
        int outdatedFrom;
        bool snapshotForgotten;
    } cases[] = {
        {{1, 1}, {12, 31}, true, 3, "15", {3, 15}, {12, 31}, 3, true},
        {{1, 1}, {2, 28}, true, 3, "", {3, 1}, {3, 31}, 13, true},    // the end follows to March
        {{2, 10}, {5, 31}, true, 4, "", {4, 1}, {5, 31}, 4, true},    // the old start day was not 1
        {{3, 1}, {3, 10}, true, 3, "20", {3, 20}, {3, 31}, 3, true},  // a start after the end in one month
        {{1, 1}, {12, 31}, false, 6, "20", {1, 1}, {6, 20}, 6, false},
        {{5, 1}, {8, 31}, false, 2, "", {2, 1}, {2, 28}, 13, true},  // the start follows to February
        {{3, 15}, {3, 31}, false, 3, "10", {3, 1}, {3, 10}, 3, true},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.first ? "F4" : "F5") + " on " + std::to_string(c.month);
        setPeriod(c.start[0], c.start[1], c.end[0], c.end[1]);
        resetRebuildMarks();
        rebuildMarks.periodStartSnapshotValid = true;
        rebuilds.clear();
        statusCalls = 0;
        int choice = 5 + c.month;
        console.key(c.first ? VirtualKey::f4 : VirtualKey::f5);
        console.text(c.typed);
        console.key(VirtualKey::enter);
        console.key(VirtualKey::esc);
        run(choice);
        EXPECT_EQ(uiInput.lastKey, keyEsc) << label;
        EXPECT_EQ(period.periodStartMonth, c.newStart[0]) << label;
        EXPECT_EQ(period.periodStartDay, c.newStart[1]) << label;
        EXPECT_EQ(period.periodEndMonth, c.newEnd[0]) << label;
        EXPECT_EQ(period.periodEndDay, c.newEnd[1]) << label;
        EXPECT_EQ(rebuildMarks.outdatedFromMonth, c.outdatedFrom) << label;
        EXPECT_TRUE(rebuildMarks.balanceOutdated) << label;
        EXPECT_EQ(rebuildMarks.periodStartSnapshotValid, !c.snapshotForgotten) << label;
        EXPECT_EQ(statusCalls, 1) << label;
        ASSERT_EQ(rebuilds.size(), 1u) << label;
        EXPECT_EQ(rebuilds[0].startMonth * 100 + rebuilds[0].startDay, c.newStart[0] * 100 + c.newStart[1]);
    }
}

TEST_F(MonthMenu, ARefusedDayLeavesTheMenuAndThePeriod) {
    setPeriod(2, 1, 4, 30);
    int choice = 8;
    console.key(VirtualKey::f4);
    console.key(VirtualKey::esc);  // in the calendar
    run(choice);
    EXPECT_EQ(uiInput.lastKey, keyEsc);
    EXPECT_EQ(period.periodStartMonth * 100 + period.periodStartDay, 201);
    EXPECT_FALSE(rebuildMarks.balanceOutdated);
    EXPECT_TRUE(rebuildMarks.periodStartSnapshotValid);
    EXPECT_TRUE(console.scriptEmpty());

    console.key(VirtualKey::f9);
    run(choice);
    EXPECT_EQ(uiInput.lastKey, keyF9);
}

TEST_F(MonthMenu, AnAltKeyInTheCalendarRefusesTheDayAndLeavesTheMenuWithIt) {
    struct Case {
        const char* name;
        bool byClick, first;  // a click on the day area or the key; F4, else F5
        bool altX;            // else Alt-F2
    } cases[] = {
        {"F4, Alt-F2", false, true, false},
        {"F5, Alt-X", false, false, true},
        {"click for the start, Alt-X", true, true, true},
        {"click for the end, Alt-F2", true, false, false},
    };
    for (const auto& c : cases) {
        setPeriod(2, 1, 4, 30);
        resetRebuildMarks();
        rebuildMarks.periodStartSnapshotValid = true;
        int choice = 8;  // March
        if (c.byClick) {
            console.click(30, monthRow(c.first ? 1 : 6));  // January before the start; June after it
        } else {
            console.key(c.first ? VirtualKey::f4 : VirtualKey::f5);
        }
        console.text("15");  // a day typed, then the Alt key instead of Enter
        if (c.altX)
            console.bytes("\x1bx");
        else
            console.key(VirtualKey::f2, modAlt);
        run(choice);
        EXPECT_EQ(uiInput.lastKey, c.altX ? keyAltX : keyAltF2) << c.name;
        EXPECT_TRUE(uiInput.altAtKey) << c.name;
        EXPECT_TRUE(console.scriptEmpty()) << c.name;  // the menu waited for no other key
        EXPECT_EQ(period.periodStartMonth * 100 + period.periodStartDay, 201) << c.name;
        EXPECT_EQ(period.periodEndMonth * 100 + period.periodEndDay, 430) << c.name;
        EXPECT_FALSE(rebuildMarks.balanceOutdated) << c.name;
        EXPECT_EQ(rebuildMarks.outdatedFromMonth, 13) << c.name;
        EXPECT_TRUE(rebuildMarks.periodStartSnapshotValid) << c.name;
        // The items shown last are those of the old period.
        if (c.byClick) {
            ASSERT_FALSE(rebuilds.empty()) << c.name;
            EXPECT_EQ(rebuilds.back().startMonth * 100 + rebuilds.back().startDay, 201) << c.name;
            EXPECT_EQ(rebuilds.back().endMonth * 100 + rebuilds.back().endDay, 430) << c.name;
        }
        console.pause(300);
        while (!console.scriptEmpty())
            delayMs(5);
    }
}

TEST_F(MonthMenu, ClicksOnTheDayAreaSetStartThenEnd) {
    setPeriod(1, 1, 12, 31);
    int choice = 1;
    // Between the clicks a person takes longer than the 150 ms a held button costs the calendar.
    console.click(30, monthRow(4));  // within the period, toggle clear: the start
    console.key(VirtualKey::enter);  // day 1
    console.pause(300);
    console.click(20, monthRow(6));  // the toggle is set: the end
    console.text("25");
    console.key(VirtualKey::enter);
    console.pause(300);
    console.click(17, monthRow(2));  // before the start: the start again
    console.key(VirtualKey::esc);    // refused
    run(choice);
    EXPECT_EQ(uiInput.lastKey, keyEsc);
    EXPECT_EQ(choice, 7);
    EXPECT_EQ(period.periodStartMonth * 100 + period.periodStartDay, 401);
    EXPECT_EQ(period.periodEndMonth * 100 + period.periodEndDay, 625);
    EXPECT_TRUE(menu.clickPeriodToggle);
    // The clicked month showed as the new start or end before its day was asked for; after the
    // refusal the items went back.
    ASSERT_EQ(rebuilds.size(), 6u);
    EXPECT_EQ(rebuilds[0].startMonth, 4);
    EXPECT_FALSE(rebuilds[0].calendarShowing);
    EXPECT_EQ(rebuilds[2].endMonth * 100 + rebuilds[2].endDay, 630);
    EXPECT_EQ(rebuilds[4].startMonth * 100 + rebuilds[4].startDay, 201);
    EXPECT_EQ(rebuilds[5].startMonth * 100 + rebuilds[5].startDay, 401);

    // Left of the day area a click chooses the month as any item.
    console.pause(300);
    console.click(16, monthRow(5));
    run(choice);
    EXPECT_EQ(uiInput.lastKey, keyEnter);
    EXPECT_EQ(choice, 10);
    EXPECT_EQ(period.periodStartMonth * 100 + period.periodStartDay, 401);
}

TEST_F(MonthMenu, TheStatusWordsActAsF4AndF5) {
    setPeriod(1, 1, 12, 31);
    int choice = 9;         // April
    console.click(34, 50);  // "F4-пеpвый"
    console.text("7");
    console.key(VirtualKey::enter);
    console.pause(300);
    console.click(45, 50);  // "F5-последний"; the shell has put the status line back
    console.key(VirtualKey::enter);
    console.key(VirtualKey::esc);
    run(choice);
    EXPECT_EQ(uiInput.lastKey, keyEsc);
    EXPECT_EQ(period.periodStartMonth * 100 + period.periodStartDay, 407);
    EXPECT_EQ(period.periodEndMonth * 100 + period.periodEndDay, 430);
    EXPECT_EQ(statusCalls, 2);
}

TEST_F(MonthMenu, SpaceSwitchesTheFactsOfAMonth) {
    struct Case {
        bool storedBefore;
        const char* message;
    } cases[] = {{true, " Не будут хpаниться факты о пpоводках (ta) в маpте"},
                 {false, " Будут хpаниться факты о пpоводках (ta) в маpте"}};
    for (const auto& c : cases) {
        options.monthFacts[3] = c.storedBefore;
        int choice = 8;
        console.key(VirtualKey::space);
        EXPECT_TRUE(startsWith(stuckRow(choice, 48), c.message)) << c.message;
        EXPECT_NE(options.monthFacts[3], c.storedBefore);
    }

    options.monthFacts[3] = false;
    int choice = 8;
    console.key(VirtualKey::space);
    console.key(VirtualKey::esc);
    console.key(VirtualKey::esc);
    run(choice);
    EXPECT_TRUE(options.monthFacts[3]);
    EXPECT_EQ(rebuildMarks.outdatedFromMonth, 3);
    EXPECT_EQ(saveCalls, 1);
    EXPECT_EQ(rebuilds.size(), 1u);

    // Not on the other items, and not for the options screen.
    choice = 3;
    console.key(VirtualKey::space);
    console.key(VirtualKey::esc);
    run(choice);
    menu.optionsMode = true;
    choice = 8;
    console.key(VirtualKey::space);
    console.key(VirtualKey::esc);
    run(choice);
    EXPECT_TRUE(options.monthFacts[3]);
    EXPECT_EQ(saveCalls, 1);
}

}  // namespace
}  // namespace kvl

// The menu bar and the vertical menu with its period mode.
#include "ui/menu.h"

#include "session/rebuild_marks.h"
#include "session/options.h"
#include "session/period.h"
#include "terminal/input.h"
#include "terminal/screen.h"
#include "ui/calendar.h"
#include "ui/input_routine.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"

namespace kvl {

MenuState menu;

namespace {

constexpr auto helpWord = cp866("F1-помощь");
constexpr auto firstDayWord = cp866("F4-пеpвый");
constexpr auto lastDayWord = cp866("F5-последний");
constexpr auto factsOff = cp866(" Не будут хpаниться ");
constexpr auto factsOn = cp866(" Будут хpаниться ");
constexpr auto factsAbout = cp866("факты о пpоводках (ta) в ");
constexpr auto noF4Here = cp866(" Клавиша F4 не действует в этом пункте меню");
constexpr auto noF5Here = cp866(" Клавиша F5 не действует в этом пункте меню");
constexpr auto noF5Now = cp866(" Клавиша F5 сейчас не действует: включена опция \"баланс до текущей\"");

// Items 1..5 of the period menu are screens and the year line; the months follow.
constexpr int firstMonthItem = 6;
// A click in this many columns at the right of a month item sets a period day.
constexpr int dayAreaColumns = 18;
// Characters of the menu bar text after this position are the product title.
constexpr int barTitleEnd = 41;

void markAllItems() {
    for (bool& r : menu.redraw)
        r = true;
}

void waitForButtonRelease() {
    if (!input.mouseEnabled) return;
    while (input.mouseButtons.load(std::memory_order_relaxed) != 0)
        delayMs(5);
}

// One run of the vertical menu once its box is open.
class MenuRun {
  public:
    MenuRun(MenuItems& items, const Box& box, int& choice, int count, int width, bool periodMode)
        : items_(items), box_(box), choice_(choice), n_(count), w_(width), periodMode_(periodMode) {}

    void run() {
        for (;;) {
            if (choice_ < 1) choice_ = 1;
            if (choice_ > n_) choice_ = n_;
            drawMenuItems(items_, box_, choice_, w_);
            hideCursor();
            readInput();
            KeyCode key = uiInput.lastKey;
            if (uiInput.altAtKey || (menu.exitOnDelEnd && (key == keyDel || key == keyEnd)) ||
                (menu.exitOnHomeEnd && (key == keyHome || key == keyEnd)))
                return;
            bool fromClick = false;
            if (periodMode_ && key == 0 && !input.mouseRowChanged) key = periodClick(&fromClick);
            switch (key) {
                case 0:
                    if (takeClick()) return;
                    break;
                case keyF1:
                    // Help on the item's text, as a help file may name headers after menu items;
                    // nothing shows until the help system installs itself.
                    callHelp(items_[choice_ - 1]);
                    markAllItems();
                    break;
                case keyEnter:
                case keyEsc:
                case keyLeft:
                case keyRight:
                case keyBackspace:
                case keyTab:
                    return;
                case keyUp:
                    moveTo(step(-1));
                    break;
                case keyDown:
                    moveTo(step(+1));
                    break;
                case keyF3:
                    // The calculator leaves its result in uiInput.calculatorValue; nothing shows
                    // until it installs itself.
                    callCalculator();
                    markAllItems();
                    break;
                case keySpace:
                    if (periodMode_ && !menu.optionsMode && monthOfChoice() > 0)
                        switchMonthFacts(monthOfChoice());
                    break;
                case keyF4:
                case keyF5:
                    if (periodMode_ && periodKey(key == keyF4, fromClick)) return;
                    break;
                case keyF9:
                    if (periodMode_) return;
                    break;
                default:
                    if (takeHotkey(key)) return;
                    break;
            }
        }
    }

  private:
    bool separatorAt(int item) const { return isSeparator(items_[item - 1]); }
    int monthOfChoice() const {
        const int m = choice_ - (firstMonthItem - 1);
        return m >= 1 && m <= 12 ? m : 0;
    }
    bool insideBox(int x, int y) const {
        return x >= box_.left && x <= box_.right && y >= box_.top && y <= box_.bottom;
    }

    void finishWith(KeyCode key) { uiInput.lastKey = key; }

    // The neighbour in direction d, wrapping round, over one separator.
    int step(int d) const {
        auto next = [&](int i) { return i + d < 1 ? n_ : i + d > n_ ? 1 : i + d; };
        int i = next(choice_);
        if (separatorAt(i)) i = next(i);
        return i;
    }
    void moveTo(int item) {
        menu.redraw[choice_ - 1] = true;
        menu.redraw[item - 1] = true;
        choice_ = item;
    }

    // Clicks on the period's status words and on a month's day area become the period keys.
    KeyCode periodClick(bool* fromClick) {
        if (uiInput.clickOnStatusRow) {
            if (equals(uiInput.clickWord, firstDayWord)) return keyF4;
            if (equals(uiInput.clickWord, lastDayWord)) return keyF5;
            return 0;
        }
        const int x = uiInput.clickColumn, y = uiInput.clickRow;
        const int item = y - box_.top;
        if (!insideBox(x, y) || item < firstMonthItem || item > n_ || x <= box_.right - dayAreaColumns)
            return 0;
        choice_ = item;
        markAllItems();
        *fromClick = true;
        const int m = monthOfChoice();
        if (m == 0) return 0;
        if (m < period.periodStartMonth || (m <= period.periodEndMonth && !menu.clickPeriodToggle)) {
            menu.clickPeriodToggle = true;
            return keyF4;
        }
        menu.clickPeriodToggle = false;
        return keyF5;
    }

    // True when the click ends the menu.
    bool takeClick() {
        if (uiInput.clickOnStatusRow && equals(uiInput.clickWord, helpWord)) {
            callHelp(items_[choice_ - 1]);
            markAllItems();
            return false;
        }
        const int x = uiInput.clickColumn, y = uiInput.clickRow;
        if (!insideBox(x, y)) {
            // Outside a pull-down a click closes it, and one on the bar goes on to the main loop.
            // Dragging out of the box only leaves the highlight where it was.
            if (!input.pulldownOpen || input.mouseRowChanged) return false;
            finishWith(y == 1 ? 0 : keyEsc);
            return true;
        }
        const int item = y - box_.top;
        if (item < 1 || item > n_ || separatorAt(item)) {
            markAllItems();
            return false;
        }
        if (input.mouseRowChanged) {
            moveTo(item);
            return false;
        }
        choice_ = item;
        finishWith(keyEnter);
        return true;
    }

    bool takeHotkey(KeyCode key) {
        const uint8_t wanted = foldChar(key);
        for (int i = 1; i <= n_; ++i) {
            const uint8_t letter = hotkeyLetter(items_[i - 1]);
            if (letter != 0 && foldChar(letter) == wanted) {
                choice_ = i;
                finishWith(keyEnter);
                return true;
            }
        }
        return false;
    }

    void rebuildItems() {
        menu.rebuildPeriodItems(items_);
        markAllItems();
    }

    void switchMonthFacts(int m) {
        bool& stored = options.monthFacts[m];
        stored = !stored;
        Str text = stored ? Str(factsOn) : Str(factsOff);
        text.append(factsAbout);
        text.append(monthNamePrepositional(m));
        showMessage(text);
        markBalanceFrom(m);
        rebuildItems();
        menu.saveOptions();
    }

    // F4 (start) or F5 (end) on the current item; true when the menu ends (the day was refused,
    // with Esc or an Alt key, which then ends the menu as its own Alt keys do).
    bool periodKey(bool start, bool fromClick) {
        const int m = monthOfChoice();
        if (choice_ < firstMonthItem || m == 0) {
            showMessage(start ? StrView(noF4Here) : StrView(noF5Here));
            return false;
        }
        if (!start && options.balanceToCurrent) {
            showMessage(noF5Now);
            rebuildItems();
            return false;
        }
        const int year = period.workingYear, last = daysInMonth(m, year);
        const PeriodState before = period;
        if (fromClick) {
            // The clicked month shows as the new start or end while its day is picked.
            if (start) {
                period.periodStartMonth = m;
            } else {
                period.periodEndMonth = m;
                period.periodEndDay = last;
            }
            rebuildItems();
            drawMenuItems(items_, box_, choice_, w_);
        }
        input.menuTracking = false;
        pickDay(m, start);
        // The click that picked the day must not reach the menu when the button comes up.
        waitForButtonRelease();
        menu.showPeriodStatus();
        input.menuTracking = true;
        markAllItems();
        // Esc refuses the day. An Alt key refuses it too, and the menu leaves with that key for
        // the main loop to act on (Alt-X ends the program, Alt-F2 opens its screen).
        if (uiInput.lastKey == keyEsc || uiInput.altAtKey) {
            if (fromClick) {
                // Nothing was chosen: the period stays as it was, and so do the balance marks.
                period = before;
                rebuildItems();
            }
            return true;
        }
        int day = calendar.calendarDay;
        if (day < 1) day = 1;
        if (day > last) day = last;
        if (start) {
            if (day != 1 || before.periodStartDay != 1) markBalanceFrom(m);
            period.periodStartDay = day;
            period.periodStartMonth = m;
            // The end follows a start moved past it, to the end of the start month.
            if (period.periodEndMonth < m || (period.periodEndMonth == m && period.periodEndDay < day)) {
                period.periodEndMonth = m;
                period.periodEndDay = last;
            }
            markBalanceOutdated();
            forgetPeriodStartSnapshot();
        } else {
            if (day != last) markBalanceFrom(m);
            period.periodEndDay = day;
            period.periodEndMonth = m;
            // The start follows an end moved before it, to the first of the end month; that is a
            // new period start, so its snapshot goes too.
            if (m < period.periodStartMonth ||
                (m == period.periodStartMonth && day < period.periodStartDay)) {
                if (before.periodStartDay != 1) markBalanceFrom(m);
                period.periodStartMonth = m;
                period.periodStartDay = 1;
                forgetPeriodStartSnapshot();
            }
            markBalanceOutdated();
        }
        rebuildItems();
        return false;
    }

    MenuItems& items_;
    const Box& box_;
    int& choice_;
    const int n_, w_;
    const bool periodMode_;
};

}  // namespace

void resetMenu() {
    menu = MenuState();
}

void clearItems(MenuItems& items) {
    for (MenuItem& item : items)
        item = MenuItem();
}

int visibleLength(StrView item) {
    int n = 0;
    for (int i = 1; i <= item.length(); ++i)
        if (item.at(i) != '\\') ++n;
    return n;
}

int itemCount(const MenuItems& items) {
    int n = 0;
    for (const MenuItem& item : items)
        if (visibleLength(item) > 0) ++n;
    return n;
}

bool isSeparator(StrView item) {
    return item.at(1) == menuSeparatorChar;
}

uint8_t hotkeyLetter(StrView item) {
    if (isSeparator(item)) return 0;
    uint8_t letter = item.at(1);
    for (int i = 1; i < item.length(); ++i)
        if (item.at(i) == '\\') {
            letter = item.at(i + 1);
            break;
        }
    return letter == ' ' || letter == '\\' ? 0 : letter;
}

int drawMenuBar(StrView text, int k, bool highlight) {
    const uint8_t plain = paletteAttr(3, 4), hot = paletteAttr(5, 6);
    const uint8_t selected = paletteAttr(7, 8), selectedHot = paletteAttr(9, 10);
    int column = 0, title = 0, x = 1;
    bool inTitle = false, hotNext = false;
    uint8_t previous = 0;  // a title follows a blank, so a text that starts with a word does not count it
    for (int i = 1; i <= text.length(); ++i) {
        const uint8_t ch = text.at(i);
        if (ch == ' ') {
            inTitle = false;
        } else if (previous == ' ') {
            inTitle = ++title == k;
            if (inTitle) column = x;
        }
        previous = ch;
        if (ch == '\\') {
            hotNext = true;
            continue;
        }
        const bool isHot = hotNext;
        hotNext = false;
        uint8_t attr = isHot ? hot : plain;
        if (highlight && inTitle) attr = isHot ? selectedHot : selected;
        if (i > barTitleEnd) attr = plain;
        if (x <= screenColumns) putScreenCell(x, 1, makeCell(ch, attr));
        ++x;
    }
    for (; x <= screenColumns; ++x)
        putScreenCell(x, 1, makeCell(' ', plain));
    return column;
}

void drawMenuItems(const MenuItems& items, const Box& box, int choice, int width) {
    int rows = box.bottom - box.top - 1;
    if (rows > menuMaxItems) rows = menuMaxItems;
    const uint8_t boxAttr = colourAttr(box.textColour, box.backColour), boxHot = paletteAttr(5, 6);
    const uint8_t selected = paletteAttr(7, 8), selectedHot = paletteAttr(9, 10);
    for (int i = 1; i <= rows; ++i) {
        if (!menu.redraw[i - 1]) continue;
        menu.redraw[i - 1] = false;
        const uint8_t attr = i == choice ? selected : boxAttr, hot = i == choice ? selectedHot : boxHot;
        const MenuItem& item = items[i - 1];
        const int y = box.top + i;
        int column = 1;
        for (int p = 1; p <= item.length() && column <= width; ++p) {
            uint8_t ch = item.at(p), a = attr;
            if (ch == '\\') {
                if (++p > item.length()) break;
                ch = item.at(p);
                a = hot;
            }
            putCell(box.left + column++, y, makeCell(ch, a));
        }
        for (; column <= width; ++column)
            putCell(box.left + column, y, makeCell(' ', attr));
    }
}

void verticalMenu(MenuItems& items, StrView title, int x, int y, int& choice, bool periodMode) {
    hideCursor();
    const int n = itemCount(items);
    int w = 0;
    for (int i = 1; i <= n; ++i) {
        const int len = visibleLength(items[i - 1]);
        if (len > w) w = len;
    }
    if (title.length() >= w) w = title.length() + 1;
    if (x + w >= 77) x = 76 - w;  // the frame ends by column 77
    if (x < 1) x = 1;
    const int rows = screenRowCount();
    if (!input.pulldownOpen && y + n > rows - 2) y = rows - n - 2;
    if (y < 1) y = 1;

    Box box;
    initBox(box, x, y, x + w + 1, y + n + 1);
    setBorderStyle(box, 1);
    setBoxColours(box, paletteColour(3), paletteColour(4));
    setBoxTitle(box, title, paletteColour(3), paletteColour(4));
    openBox(box, false);
    input.menuTracking = true;
    markAllItems();
    if (n == 0) {
        choice = 0;
        readInput();
    } else {
        MenuRun(items, box, choice, n, w, periodMode).run();
    }
    closeBox(box);
    input.menuTracking = false;
}

}  // namespace kvl

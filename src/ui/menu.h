// The menu bar of row 1 and the vertical menu: a framed pick list with hotkey letters, separator
// lines, keys and mouse, and the period mode in which the month menu sets the balance period.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/short_string.h"
#include "ui/box.h"

namespace kvl {

inline constexpr int menuMaxItems = 23;
// A backslash marks the next character as the item's hotkey letter; an item that starts with
// '─' (0xC4) is a separator line.
using MenuItem = ShortString<45>;
// Item i (1-based) is items[i - 1].
using MenuItems = std::array<MenuItem, menuMaxItems>;

inline constexpr uint8_t menuSeparatorChar = 0xC4;

struct MenuState {
    // Set by the caller: Del and End also end the menu.
    bool exitOnDelEnd = false;
    // Set by entry's lists: Home and End also end the menu.
    bool exitOnHomeEnd = false;
    // Set by the options screen: Space does not switch a month's facts.
    bool optionsMode = false;
    // The last click on a month's day area set the start: the next one sets the end.
    bool clickPeriodToggle = false;
    // Items drawMenuItems draws next.
    bool redraw[menuMaxItems] = {};

    // Filled by the shell, which owns the month items, the period status line and the options
    // file. Until then they do nothing.
    void (*rebuildPeriodItems)(MenuItems& items) = [](MenuItems&) {};
    void (*showPeriodStatus)() = [] {};
    void (*saveOptions)() = [] {};
};

extern MenuState menu;

// Back to the start: no flags, no hooks.
void resetMenu();

void clearItems(MenuItems& items);
// Characters that show: backslashes do not.
int visibleLength(StrView item);
// The entries with something to show.
int itemCount(const MenuItems& items);
bool isSeparator(StrView item);
// The character after the first backslash; without one the first character. Blanks and
// separators have none (0).
uint8_t hotkeyLetter(StrView item);

// Draws row 1 from text, with title k highlighted when asked; returns the column where title k
// starts (0 when the text has fewer titles). A title starts wherever a blank is followed by a
// non-blank.
int drawMenuBar(StrView text, int k, bool highlight);

// Runs the menu with its frame's top left corner at (x, y), moved so that it fits the screen.
// choice is the 1-based item, kept between calls (0 for an empty list). On return
// uiInput.lastKey says how it ended: Enter for a choice, Esc, Left, Right, Backspace, Tab, 0 (a
// click on the menu bar while a pull-down is open), a key with altAtKey (also one pressed in the
// period calendar, which then leaves the period as it was), Del or End with exitOnDelEnd, Home or End with exitOnHomeEnd, and F9
// in period mode.
void verticalMenu(MenuItems& items, StrView title, int x, int y, int& choice, bool periodMode);

// Draws the items marked in menu.redraw inside box, width characters each, and clears the marks.
void drawMenuItems(const MenuItems& items, const Box& box, int choice, int width);

}  // namespace kvl

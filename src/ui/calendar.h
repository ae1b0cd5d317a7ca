// The day picker behind the period keys: one month of the working year as a grid of weekdays
// by weeks, with the highlight moved by keys, typed day numbers or a click.
#pragma once

#include <cstdint>

namespace kvl {

inline constexpr int calendarWeekdays = 7;  // grid rows, Monday first
inline constexpr int calendarWeeks = 6;     // grid columns

struct CalendarState {
    int calendarMonth = 1;
    int calendarDay = 1;
    // Day numbers by weekday (row 0 Monday .. 6 Sunday) and week; 0 is an empty cell.
    uint8_t grid[calendarWeekdays][calendarWeeks] = {};
    // The day number being typed; 0 when the last key was not a digit.
    int typedDay = 0;
    void reset() { *this = CalendarState(); }
};

extern CalendarState calendar;

// Shows month of the working year with the highlight on day 1 (forStart) or the last day.
// Returns with calendar.calendarDay the day and uiInput.lastKey telling how it ended: Esc for a
// refusal, a key with uiInput.altAtKey for the caller to pass on (no day is chosen then),
// anything else for acceptance.
void pickDay(int month, bool forStart);

// The weekday of the first of month in year, 1 Monday .. 7 Sunday, on the program's calendar
// where every fourth year is a leap year.
int firstWeekday(int month, int year);

// Fills calendar.grid for month of year.
void fillCalendarGrid(int month, int year);

}  // namespace kvl

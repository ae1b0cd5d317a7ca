// The day picker behind the period keys: one month of the working year as a grid of weekdays
// by weeks, with the highlight moved by keys, typed day numbers or a click.
#pragma once

namespace kvl {

struct CalendarState {
    int calendarMonth = 1;
    int calendarDay = 1;
};

extern CalendarState calendar;

// Shows month of the working year with the highlight on day 1 (forStart) or the last day.
// Returns with calendar.calendarDay the day and uiInput.lastKey telling how it ended: Esc for a
// refusal, anything else for acceptance.
void pickDay(int month, bool forStart);

}  // namespace kvl

// The day numbers of the form language: days counted with every fourth year a leap year, from
// 1 November 1990 = 1 (31 October 1990 is 0).
#pragma once

namespace kvl {

struct DayDate {
    int year = 1990, month = 10, day = 31;
};

// d.m.y for y >= 1900, m in 1..12, d in 1..31 (a day past the month's end runs on into the next).
int dayNumber(int d, int m, int y);
// 0 Sunday .. 6 Saturday.
int weekdayOf(int dayNumber);
DayDate dateOfDayNumber(int n);

}  // namespace kvl

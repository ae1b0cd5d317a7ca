#include "shell/builtin_dates.h"

namespace kvl {

namespace {

constexpr int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool leap(int y) {
    return y % 4 == 0;  // also for negative years
}

long floorDiv(long a, long b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The leap years before y, counted from year 0.
long leapsBefore(long y) {
    return floorDiv(y + 3, 4);
}

// Days from 1 January 1900 (= 1); years before 1900 count backwards by the same rule.
long serial(int d, int m, int y) {
    long n = long(y - 1900) * 365 + leapsBefore(y) - leapsBefore(1900);
    for (int i = 1; i < m; ++i)
        n += monthDays[i - 1] + (i == 2 && leap(y) ? 1 : 0);
    return n + d;
}

const long epoch = serial(31, 10, 1990);

}  // namespace

int dayNumber(int d, int m, int y) {
    return int(serial(d, m, y) - epoch);
}

int weekdayOf(int dayNumber) {
    const int w = (dayNumber + 3) % 7;
    return w < 0 ? w + 7 : w;
}

DayDate dateOfDayNumber(int n) {
    long s = n + epoch;  // days from 1 January 1900 = 1
    DayDate date;
    date.year = 1900;
    if (s <= 0) {
        // Before 1900 the same rule runs backwards.
        while (s <= 0) {
            --date.year;
            s += leap(date.year) ? 366 : 365;
        }
    }
    for (;;) {
        const int length = leap(date.year) ? 366 : 365;
        if (s <= length) break;
        s -= length;
        ++date.year;
    }
    date.month = 1;
    for (;;) {
        const int length = monthDays[date.month - 1] + (date.month == 2 && leap(date.year) ? 1 : 0);
        if (s <= length || date.month == 12) break;
        s -= length;
        ++date.month;
    }
    date.day = int(s);
    return date;
}

}  // namespace kvl

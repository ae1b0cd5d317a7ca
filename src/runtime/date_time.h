// Today's date and the time of day, read from the program's clock (a virtual one in tests).
#pragma once

namespace kvl {

struct LocalDate {
    int year = 1980;  // for example 2006
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int weekday = 0;  // 0..6, 0 is Sunday
};

struct LocalTime {
    int hour = 0, minute = 0, second = 0;
    int hundredths = 0;  // always 0: the clock gives whole seconds
};

LocalDate today();
LocalTime timeNow();

}  // namespace kvl

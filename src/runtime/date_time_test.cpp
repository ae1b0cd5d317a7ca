// The date and time come from the clock hook, never from the system.
#include "runtime/date_time.h"

#include <gtest/gtest.h>

#include "tests/support/host_capture.h"

namespace kvl {
namespace {

class DateTime : public test::HostTest {};

TEST_F(DateTime, ReadTheProgramsClock) {
    capture.clock.civil = CivilTime{2008, 2, 29, 5, 23, 59, 58};
    const LocalDate d = today();
    EXPECT_EQ(d.year, 2008);
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 29);
    EXPECT_EQ(d.weekday, 5);
    const LocalTime t = timeNow();
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 58);
    EXPECT_EQ(t.hundredths, 0);
}

}  // namespace
}  // namespace kvl

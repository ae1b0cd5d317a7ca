// The date and time readers over the clock hook.
#include "runtime/date_time.h"

#include "runtime/host.h"

namespace kvl {

LocalDate today() {
    const CivilTime now = clock().localNow();
    return {now.year, now.month, now.day, now.weekday};
}

LocalTime timeNow() {
    const CivilTime now = clock().localNow();
    return {now.hour, now.minute, now.second, 0};
}

}  // namespace kvl

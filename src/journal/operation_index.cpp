// The day index and the start-up pass over the month files.
#include "journal/operation_index.h"

#include "journal/loaded_month.h"
#include "journal/month_file.h"
#include "journal/operation_codes.h"
#include "runtime/host.h"
#include "ui/messages.h"

namespace kvl {

namespace {
// Reads the month files once, handing each record to registerStamp and to a DayIndexBuilder for
// that month. The builder relies on call order: construction, add for each record in file order,
// then finish. Both the index and the code registry are reset before any file is opened.
constexpr int siteIndex = 8120;
}

// A month outside 1..12 uses row 0, which finish sets back to -1.
DayIndexBuilder::DayIndexBuilder(int m) : month(m >= 1 && m <= 12 ? m : 0) {
    for (int& d : journal.dayIndex[month])
        d = -1;
}

// Days 2, 5, 3 set entries 1..2 to 0 and 3..5 to 1; the late 3 only raises the count.
void DayIndexBuilder::add(int day) {
    if (day >= 1 && day <= 31 && day > filledTo) {
        for (int d = filledTo + 1; d <= day; ++d)
            journal.dayIndex[month][d] = records;
        filledTo = day;
    }
    ++records;
}

void DayIndexBuilder::finish() {
    for (int d = filledTo + 1; d <= 31; ++d)
        journal.dayIndex[month][d] = records;
    filledTo = 31;
    if (month == 0)
        for (int& d : journal.dayIndex[0])
            d = -1;
}

void indexOperationFiles() {
    for (auto& month : journal.dayIndex)
        for (int& d : month)
            d = -1;
    resetOperationCodes();
    if (!stampsInUse()) return;
    showStatus(cp866(" Индексиpование файлов опеpаций ..."));
    MonthFileReader reader;
    for (int month = 1; month <= 12; ++month) {
        if (!reader.open(month)) {
            if (reader.status == MonthFileReader::Status::missing) continue;
            io.status = reader.error;
            checkIo(siteIndex);
        }
        DayIndexBuilder days(month);
        while (const Operation* op = reader.next()) {
            registerStamp(op->comment, int(reader.position), month);
            days.add(op->day);
        }
        // next() returns null after a failed read as well as at the end, so the status decides.
        if (reader.status == MonthFileReader::Status::readError) {
            io.status = reader.error;
            checkIo(siteIndex);
        }
        days.finish();
        reader.close();
    }
    showStatus(StrView());
}

void countAllMonths() {
    for (int month = 1; month <= 12; ++month)
        journal.monthCounts[month] = countOperations(month);
}

}  // namespace kvl

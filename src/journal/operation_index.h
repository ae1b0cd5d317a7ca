// The start-up pass over the month files of the working year: the day index of every month and
// the registry of operation codes.
#pragma once

namespace kvl {

// Builds one month's day index from its records' days in file order. Records with a day outside
// 1..31 are passed over; days after the last one found get the record count, so a query of them
// reads nothing. Each entry is the position of the first record of that day or a later one, so
// every record before it has an earlier day even when the file is out of order.
struct DayIndexBuilder {
    explicit DayIndexBuilder(int month);
    void add(int day);
    void finish();

    int month;
    int records = 0;
    int filledTo = 0;  // days 1..filledTo are set
};

// With stamps in use: resets the day index and the code registry, then reads every month file
// of the working year (months 1..12, so names such as 200613.KOM are never taken), registering
// each record's stamp and indexing its day. Without stamps only the resets happen. A misplaced or
// repeated code, or a file that cannot be read, stops the program with its message.
void indexOperationFiles();

// The operation counts of the twelve month files, for the month menu.
void countAllMonths();

}  // namespace kvl

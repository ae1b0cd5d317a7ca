// The read-ahead stream gives what the block reader gives on the same folder, month by month:
// the open's result, every record byte for byte, and how each month ends; it stops cleanly at any
// point.
#include "journal/month_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <random>

#include "journal/test_operations.h"

namespace kvl {
namespace {

using Status = MonthFileReader::Status;

// Everything a pass sees of one month.
struct MonthRead {
    bool opened = false;
    Status openStatus = Status::ok;
    int openError = 0;
    int64_t count = 0;
    bool partialTail = false;
    std::string records;
    Status endStatus = Status::ok;
    int endError = 0;
    int64_t endCount = 0, position = 0;

    bool operator==(const MonthRead&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MonthRead& r) {
    return out << "opened " << r.opened << " status " << int(r.openStatus) << " error " << r.openError
               << " count " << r.count << " tail " << r.partialTail << " bytes " << r.records.size()
               << " end " << int(r.endStatus) << "/" << r.endError << " count " << r.endCount << " at "
               << r.position;
}

// Month m read through r, at most limit records.
template <class Reader>
MonthRead readMonth(Reader& r, int m, int64_t limit = INT64_MAX) {
    MonthRead out;
    out.opened = r.open(m);
    out.openStatus = r.status;
    out.openError = r.error;
    out.count = r.recordCount;
    out.partialTail = r.partialTail;
    if (out.opened) {
        for (int64_t n = 0; n < limit; ++n) {
            const Operation* op = r.next();
            if (op == nullptr) break;
            out.records += test::recordBytes(*op);
        }
    }
    out.endStatus = r.status;
    out.endError = r.error;
    out.endCount = r.recordCount;
    out.position = r.position;
    r.close();
    return out;
}

// Records of random bytes: length bytes anywhere in 0..255, a third of the path elements
// questions.
std::string randomRecords(std::mt19937& random, int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
        Operation op;
        auto* b = reinterpret_cast<uint8_t*>(&op);
        for (std::size_t k = 0; k < sizeof op; ++k)
            b[k] = uint8_t(random());
        for (PathElement& e : op.path) {
            if (random() % 3 == 0) e.chars[0] = '?';
            if (random() % 2 == 0) e.len = uint8_t(random() % 27);
        }
        bytes += test::recordBytes(op);
    }
    return bytes;
}

class MonthStreamTest : public test::JournalTest {
  protected:
    static std::string name(int m) { return std::string(monthFileName(m).text()); }
    void putMonth(int m, const std::string& bytes) { put(name(m), bytes); }

    // Every month of the mask through the reader and through the stream, compared.
    static void expectSameAsReader(MonthMask months, MonthStream& stream) {
        ASSERT_TRUE(stream.start(months));
        MonthFileReader reader;
        for (int m = 0; m <= 12; ++m) {
            if ((months & monthBit(m)) == 0) continue;
            const MonthRead want = readMonth(reader, m);
            EXPECT_EQ(readMonth(stream, m), want) << "month " << m;
        }
        stream.stop();
    }
};

TEST_F(MonthStreamTest, MonthStreamGivesWhatTheReaderGivesForEveryKindOfMonth) {
    std::mt19937 random(7);
    putMonth(1, randomRecords(random, 5));
    putMonth(2, randomRecords(random, 40));
    // 3 is missing
    putMonth(4, "");
    putMonth(5, randomRecords(random, 9) + "partial");
    ASSERT_EQ(::mkdir(name(6).c_str(), 0755), 0);  // EISDIR
    putMonth(7, "short");                          // no whole record
    putMonth(8, randomRecords(random, 1));
    for (const auto& [records, blocks] :
         {std::pair{1, 2}, std::pair{3, 2}, std::pair{7, 3}, std::pair{4, 7}, std::pair{172, 16}}) {
        MonthStream stream(records, blocks);
        expectSameAsReader(0x1FE, stream);
    }
    // The directory is an open failure of its own, not a missing month.
    MonthStream stream;
    ASSERT_TRUE(stream.start(monthBit(3) | monthBit(6)));
    EXPECT_FALSE(stream.open(3));
    EXPECT_EQ(stream.status, Status::missing);
    EXPECT_FALSE(stream.open(6));
    EXPECT_EQ(stream.status, Status::readError);
    EXPECT_EQ(stream.error, EISDIR);
}

TEST_F(MonthStreamTest, MonthStreamOfAWholeYearEqualsTheReaderByteForByte) {
    std::mt19937 random(11);
    for (int m = 1; m <= 12; ++m)
        putMonth(m, randomRecords(random, int(random() % 900)));
    MonthStream small(5, 2), usual;
    expectSameAsReader(allMonths, small);
    expectSameAsReader(allMonths, usual);
    // Started again, it reads the year afresh.
    expectSameAsReader(allMonths, usual);
}

TEST_F(MonthStreamTest, MonthStreamClosedMidMonthGoesOnWithTheNextOrReadsItAgain) {
    std::mt19937 random(3);
    putMonth(1, randomRecords(random, 100));
    putMonth(2, randomRecords(random, 30));
    putMonth(3, randomRecords(random, 20));
    MonthFileReader reader;
    for (int records : {4, 200}) {
        MonthStream stream(records, 2);
        ASSERT_TRUE(stream.start(monthBit(1) | monthBit(2) | monthBit(3)));
        const MonthRead part = readMonth(stream, 1, 6);  // reads 6 and closes
        EXPECT_EQ(part.records, readMonth(reader, 1, 6).records);
        EXPECT_EQ(part.position, 6);
        EXPECT_EQ(stream.next(), nullptr);  // closed
        EXPECT_EQ(readMonth(stream, 2), readMonth(reader, 2));
        // A month not in the stream is refused; one gone by is read afresh, and the stream goes
        // on from it.
        EXPECT_FALSE(stream.open(4));
        EXPECT_EQ(stream.error, EINVAL);
        EXPECT_EQ(readMonth(stream, 2, 3), readMonth(reader, 2, 3));
        EXPECT_EQ(readMonth(stream, 2), readMonth(reader, 2));
        EXPECT_EQ(readMonth(stream, 3), readMonth(reader, 3));
        EXPECT_EQ(readMonth(stream, 1), readMonth(reader, 1));
    }
    // Month 1 skipped without opening it.
    MonthStream stream(3, 2);
    ASSERT_TRUE(stream.start(monthBit(1) | monthBit(2)));
    EXPECT_EQ(readMonth(stream, 2), readMonth(reader, 2));
}

TEST_F(MonthStreamTest, MonthStreamStopsAtAnyPoint) {
    std::mt19937 random(5);
    for (int m = 1; m <= 3; ++m)
        putMonth(m, randomRecords(random, 500));
    {
        MonthStream stream(2, 2);
        ASSERT_TRUE(stream.start(allMonths));
        stream.stop();  // before any open
        EXPECT_FALSE(stream.open(1));
        EXPECT_EQ(stream.error, ECANCELED);
    }
    {
        MonthStream stream(2, 2);
        ASSERT_TRUE(stream.start(allMonths));
        ASSERT_TRUE(stream.open(2));
        for (int i = 0; i < 7; ++i)
            ASSERT_NE(stream.next(), nullptr);
        stream.stop();  // mid-month, with the thread waiting for a free block
        EXPECT_EQ(stream.next(), nullptr);
        MonthFileReader reader;
        ASSERT_TRUE(stream.start(monthBit(2)));
        EXPECT_EQ(readMonth(stream, 2), readMonth(reader, 2));
    }
    {
        MonthStream stream(2, 2);
        ASSERT_TRUE(stream.start(allMonths));
        ASSERT_TRUE(stream.open(1));
        ASSERT_NE(stream.next(), nullptr);
    }  // the destructor stops it
}

TEST_F(MonthStreamTest, MonthStreamReadsNoMoreThanTheFileHeldWhenItChanges) {
    std::mt19937 random(9);
    const std::string records = randomRecords(random, 10);
    putMonth(1, records);
    putMonth(2, records.substr(0, 3 * sizeof(Operation)));
    MonthStream stream(2, 2);
    ASSERT_TRUE(stream.start(monthBit(1) | monthBit(2)));
    // Month 1 cut to 5 records and a part while records 0..3 are in the ring: the rest of the
    // fifth comes, then the read error.
    ASSERT_TRUE(stream.open(1));
    ASSERT_EQ(stream.recordCount, 10);
    ASSERT_EQ(::truncate(name(1).c_str(), off_t(5 * sizeof(Operation) + 7)), 0);
    std::string got;
    while (const Operation* op = stream.next())
        got += test::recordBytes(*op);
    EXPECT_EQ(stream.status, Status::readError);
    EXPECT_EQ(stream.error, ENODATA);
    EXPECT_EQ(stream.recordCount, 5);
    EXPECT_EQ(stream.position, 5);
    MonthFileReader reader;
    EXPECT_EQ(got, readMonth(reader, 1).records);
    // Month 2 grows after its open: the stream stops where the file ended then.
    ASSERT_TRUE(stream.open(2));
    {
        std::ofstream grow(name(2), std::ios::binary | std::ios::app);
        grow << records;
    }
    int n = 0;
    while (stream.next() != nullptr)
        ++n;
    EXPECT_EQ(n, 3);
    EXPECT_EQ(stream.status, Status::ok);
}

}  // namespace
}  // namespace kvl

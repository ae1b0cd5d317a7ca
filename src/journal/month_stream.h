// The month files of a pass read ahead on a thread of their own, into a small ring of blocks, so
// that the kernel's copy of the next block overlaps the caller's work on the records of this one.
#pragma once

#include <cstdint>
#include <memory>

#include "journal/month_file.h"
#include "journal/operation.h"

namespace kvl {

// The months of a stream: bit m for month m (0..12).
using MonthMask = uint16_t;
inline constexpr MonthMask allMonths = 0x1FFE;  // 1..12

inline constexpr MonthMask monthBit(int month) {
    return month >= 0 && month <= 12 ? MonthMask(1u << month) : MonthMask(0);
}

// Read like MonthFileReader, month by month in ascending order: start() once with the months of
// the pass, then open(m) / next() ... / close() for each month the caller wants. The thread reads
// with open/read/fstat/close itself and never touches the file layer, whose status is one for the
// whole program.
class MonthStream : public MonthReadState {
  public:
    // The ring: blocks of blockRecords records each (at least 1 and 2).
    explicit MonthStream(int blockRecords = defaultBlockRecords, int blocks = defaultBlocks);
    ~MonthStream();
    MonthStream(const MonthStream&) = delete;
    MonthStream& operator=(const MonthStream&) = delete;

    // Starts the thread on the months of the mask, their files named by monthFileName now (the
    // working folder is read by the thread). A running stream is stopped first. False (status
    // readError, error EAGAIN) when no thread could be started.
    bool start(MonthMask months);
    // Waits for month m of the mask; the months before it not yet read are skipped, and one at
    // or before the last opened is read afresh (the thread starts again from it). False when the
    // file does not exist (status missing) or cannot be opened or read (readError with error;
    // EINVAL for a month not in the mask, ECANCELED when the stream is not running).
    bool open(int month);
    // The next record, with its lengths clamped, or null at the end or after a read error
    // (status readError; the records read before it come first). It lives in the ring until the
    // next call; the caller may work on it in place.
    Operation* next();
    // Ends the current month; the rest of it is not read.
    void close();
    // Cancels the thread and waits for it, at any point; the stream can be started again.
    void stop();

    // A ring of about 1 MB: 16 blocks of 65,360 bytes. Measured on a year of 12 x 7.6 MB, fewer
    // or smaller blocks hide less of the reads behind the caller's work, larger ones no more.
    static constexpr int defaultBlockRecords = 172;
    static constexpr int defaultBlocks = 16;

  private:
    struct Ring;
    struct Slot;

    bool advance();
    void take(const Slot& slot);
    void release();

    std::unique_ptr<Ring> ring_;
    bool running_ = false;
    MonthMask months_ = 0;        // the months of the pass
    int opened_ = -1;             // the last month opened
    const Slot* held_ = nullptr;  // the slot of the current month in hand
    bool fresh_ = false;          // held_ is the month's first, not yet taken
    Operation* at_ = nullptr;     // the next record of the held slot
    int left_ = 0;                // records left in it
};

}  // namespace kvl

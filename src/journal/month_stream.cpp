// The read-ahead stream of month files: one producer thread, one consumer, a ring of fixed blocks
// handed over under a mutex once per block.
#include "journal/month_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/file_names.h"
#include "runtime/file_var.h"

namespace kvl {

// A block of one month. The first block of a month carries the result of its open, the last one
// the result of its reading; a month that does not open is one empty block that is both.
struct MonthStream::Slot {
    int month = 0;
    int records = 0;
    bool first = false, last = false;
    Status openStatus = Status::ok;
    int openError = 0;
    int64_t recordCount = 0;
    bool partialTail = false;
    int readError = 0;  // on the last block: why it ends short, 0 when it does not
    Operation* data = nullptr;
};

struct MonthStream::Ring {
    const int blockRecords, blocks;
    std::vector<Operation> records;
    std::vector<Slot> slots;
    std::array<std::string, 13> names;  // the months' file names, empty for months not read

    std::mutex mutex;
    std::condition_variable filled, freed;
    // Under the mutex: blocks handed over so far, blocks given back, the months before skipBelow
    // no longer wanted, and the state of the two sides.
    uint64_t produced = 0, consumed = 0;
    int skipBelow = 0;
    bool cancel = false, done = false;
    bool consumerWaits = false, producerWaits = false;
    std::thread thread;

    Ring(int blockRecords, int blocks) : blockRecords(blockRecords), blocks(blocks), slots(std::size_t(blocks)) {}

    // The blocks, made when the stream first starts: a stream that is never started costs none.
    void makeBlocks() {
        if (!records.empty()) return;
        records.resize(std::size_t(blockRecords) * std::size_t(blocks));
        for (int i = 0; i < blocks; ++i)
            slots[std::size_t(i)].data = records.data() + std::size_t(i) * std::size_t(blockRecords);
    }

    Slot& slotAt(uint64_t n) { return slots[std::size_t(n % uint64_t(blocks))]; }

    // --- The producer's side -----------------------------------------------------------------

    // Waits for a free slot of month m: null when the stream is cancelled or m is skipped.
    Slot* freeSlot(int month) {
        std::unique_lock lock(mutex);
        while (!cancel && month >= skipBelow && produced - consumed == uint64_t(blocks)) {
            producerWaits = true;
            freed.wait(lock);
            producerWaits = false;
        }
        if (cancel || month < skipBelow) return nullptr;
        return &slotAt(produced);
    }
    // A waiting side is woken only once half the ring is ready for it (or the month ends), so
    // that when one side is much the faster, the two do not take turns block by block.
    void publish(bool monthEnds) {
        std::lock_guard lock(mutex);
        ++produced;
        if (consumerWaits && (monthEnds || produced - consumed >= uint64_t(blocks / 2))) filled.notify_one();
    }
    bool wanted(int month) {
        std::lock_guard lock(mutex);
        return !cancel && month >= skipBelow;
    }

    // Reads up to bytes into buffer, retrying interruptions and short reads: the bytes got, and in
    // error why fewer came (the read's errno, or ENODATA at an early end of file).
    static std::size_t readFully(int fd, uint8_t* buffer, std::size_t bytes, int* error) {
        std::size_t got = 0;
        *error = 0;
        while (got < bytes) {
            const ssize_t n = ::read(fd, buffer + got, bytes - got);
            if (n > 0) {
                got += std::size_t(n);
            } else if (n == 0) {
                *error = ENODATA;
                break;
            } else if (errno != EINTR) {
                *error = errno != 0 ? errno : EIO;
                break;
            }
        }
        return got;
    }

    // One month: its opening block, then its records block by block. False when cancelled.
    bool produceMonth(int month) {
        Slot opening;
        opening.month = month;
        opening.first = true;
        std::string path;
        int fd = -1;
        int resolved = resolveExisting(StrView::of(names[std::size_t(month)]), &path);
        if (resolved == 0) {
            fd = openRegular(path, O_RDONLY);
            if (fd < 0) resolved = errno != 0 ? errno : EIO;
        }
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) != 0) {
            ::close(fd);
            fd = -1;
            resolved = EIO;
        }
        if (fd < 0) {
            opening.openStatus = resolved == ENOENT ? Status::missing : Status::readError;
            opening.openError = resolved;
        } else {
            opening.recordCount = int64_t(st.st_size) / monthRecordSize;
            opening.partialTail = st.st_size % monthRecordSize != 0;
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        }
        int64_t left = fd >= 0 ? opening.recordCount : 0;
        bool first = true;
        for (;;) {
            Slot* slot = freeSlot(month);
            if (slot == nullptr) break;
            Operation* data = slot->data;
            *slot = first ? opening : Slot();
            slot->month = month;
            slot->data = data;
            const int want = left < blockRecords ? int(left) : blockRecords;
            if (want > 0) {
                int error = 0;
                const std::size_t bytes = std::size_t(want) * std::size_t(monthRecordSize);
                const std::size_t got = readFully(fd, reinterpret_cast<uint8_t*>(data), bytes, &error);
                // Only whole records count; a file cut short ends the month with those got.
                slot->records = int(got / std::size_t(monthRecordSize));
                if (got < bytes) slot->readError = error != 0 ? error : ENODATA;
            }
            left -= slot->records;
            slot->last = fd < 0 || left <= 0 || slot->readError != 0;
            publish(slot->last);
            first = false;
            if (slot->last) break;
        }
        if (fd >= 0) ::close(fd);
        return !cancelled();
    }
    bool cancelled() {
        std::lock_guard lock(mutex);
        return cancel;
    }

    void run(MonthMask months) {
        for (int m = 0; m <= 12; ++m) {
            if ((months & monthBit(m)) == 0 || !wanted(m)) continue;
            if (!produceMonth(m)) break;
        }
        std::lock_guard lock(mutex);
        done = true;
        if (consumerWaits) filled.notify_one();
    }

    // --- The consumer's side -----------------------------------------------------------------

    // The next block handed over, or null when none will come (the thread has ended).
    Slot* filledSlot(std::unique_lock<std::mutex>& lock) {
        while (produced == consumed && !done) {
            consumerWaits = true;
            filled.wait(lock);
            consumerWaits = false;
        }
        return produced == consumed ? nullptr : &slotAt(consumed);
    }
    void giveBack(std::unique_lock<std::mutex>&) {
        ++consumed;
        if (producerWaits && uint64_t(blocks) - (produced - consumed) >= uint64_t(blocks / 2))
            freed.notify_one();
    }
};

MonthStream::MonthStream(int blockRecords, int blocks)
    : ring_(std::make_unique<Ring>(blockRecords < 1 ? 1 : blockRecords, blocks < 2 ? 2 : blocks)) {}

MonthStream::~MonthStream() {
    stop();
}

bool MonthStream::start(MonthMask months) {
    stop();
    Ring& r = *ring_;
    r.makeBlocks();
    r.produced = r.consumed = 0;
    r.skipBelow = 0;
    r.cancel = r.done = false;
    for (int m = 0; m <= 12; ++m) {
        r.names[std::size_t(m)].clear();
        if (months & monthBit(m)) r.names[std::size_t(m)] = std::string(monthFileName(m).text());
    }
    static_cast<MonthReadState&>(*this) = MonthReadState();
    opened_ = -1;
    months_ = months;
    try {
        r.thread = std::thread([&r, months] { r.run(months); });
    } catch (const std::system_error&) {
        status = Status::readError;
        error = EAGAIN;
        return false;
    }
    running_ = true;
    return true;
}

void MonthStream::take(const Slot& slot) {
    at_ = slot.data;
    left_ = slot.records;
    if (slot.readError != 0) {
        status = Status::readError;
        error = slot.readError;
        recordCount = position + slot.records;
    }
}

// Gives back the held slot; the thread may fill it again.
void MonthStream::release() {
    left_ = 0;
    fresh_ = false;
    if (held_ == nullptr) return;
    std::unique_lock lock(ring_->mutex);
    ring_->giveBack(lock);
    held_ = nullptr;
}

bool MonthStream::open(int month) {
    close();
    static_cast<MonthReadState&>(*this) = MonthReadState();
    auto refuse = [this](int why) {
        status = Status::readError;
        error = why;
        return false;
    };
    if (!running_) return refuse(ECANCELED);
    Ring& r = *ring_;
    if ((months_ & monthBit(month)) == 0) return refuse(EINVAL);
    if (month <= opened_) {
        // Read again: the thread starts afresh from this month.
        const MonthMask all = months_;
        if (!start(MonthMask(all & ~(monthBit(month) - 1)))) return refuse(EAGAIN);
        months_ = all;
    }
    opened_ = month;
    std::unique_lock lock(r.mutex);
    if (r.skipBelow < month) r.skipBelow = month;
    if (r.producerWaits) r.freed.notify_one();  // it may be waiting in a skipped month
    Slot* slot;
    while ((slot = r.filledSlot(lock)) != nullptr && slot->month < month)
        r.giveBack(lock);
    if (slot == nullptr || slot->month != month || !slot->first) return refuse(EIO);
    status = slot->openStatus;
    error = slot->openError;
    recordCount = slot->recordCount;
    partialTail = slot->partialTail;
    if (status != Status::ok) {
        r.giveBack(lock);
        return false;
    }
    // Its records, and a read error among them, are taken by the first next(), as the reader does.
    held_ = slot;
    fresh_ = true;
    return true;
}

// The held slot is used up: the next one of the month, false at its end.
bool MonthStream::advance() {
    if (held_ == nullptr) return false;
    if (fresh_) {
        fresh_ = false;
        take(*held_);
        return left_ > 0;
    }
    if (held_->last) return false;
    Ring& r = *ring_;
    std::unique_lock lock(r.mutex);
    r.giveBack(lock);
    held_ = nullptr;
    const Slot* slot = r.filledSlot(lock);
    if (slot == nullptr || slot->month != opened_ || slot->first) {
        status = Status::readError;
        error = EIO;
        return false;
    }
    held_ = slot;
    lock.unlock();
    take(*slot);
    return left_ > 0;
}

Operation* MonthStream::next() {
    if (left_ == 0 && !advance()) return nullptr;
    --left_;
    ++position;
    Operation* op = at_++;
    clampLengths(*op);
    return op;
}

void MonthStream::close() {
    if (!running_ || opened_ < 0) return;
    release();
    std::unique_lock lock(ring_->mutex);
    if (ring_->skipBelow <= opened_) ring_->skipBelow = opened_ + 1;
    if (ring_->producerWaits) ring_->freed.notify_one();
}

void MonthStream::stop() {
    if (!running_) return;
    {
        std::lock_guard lock(ring_->mutex);
        ring_->cancel = true;
        ring_->freed.notify_all();
    }
    ring_->thread.join();
    running_ = false;
    held_ = nullptr;
    fresh_ = false;
    left_ = 0;
    at_ = nullptr;
}

}  // namespace kvl

// Loading and saving the month held in memory, and its compact store.
#include "journal/loaded_month.h"

#include <cstring>

#include "session/rebuild_marks.h"
#include "journal/operation_index.h"
#include "runtime/atomic_file.h"
#include "runtime/host.h"
#include "session/period.h"
#include "ui/messages.h"

namespace kvl {

// The single state that the functions here read and change. Code that keeps a pointer into its
// bytes must expect it to dangle after a store or a load; indexes from 1 are the lasting way to
// name an operation.
JournalState journal;

namespace {

constexpr int siteLoad = 8110;
constexpr int siteSave = 8111;
// Records expanded at a time while saving, so that a large month never stands in memory in full
// size. 600 operations go out as 256, 256 and 88.
constexpr int saveBlock = 256;

// Leaves usedDocument, dayIndex, monthCounts and confirm alone: the index and counts describe
// files of other months too, and loadMonth clears the used numbers itself.
void clearMonth() {
    journal.bytes.clear();
    journal.start.clear();
    journal.garbage = 0;
    journal.loadedMonth = 0;
    journal.currentIndex = 0;
    journal.firstDirty = journal.lastDirty = dirtyNone;
    journal.lowestChange = 1;
    journal.modified = false;
}

// Moves the live records together once the replaced ones take half the arena.
void squeezeArena() {
    // Both conditions must hold. With 70000 bytes of garbage in an arena of 200000 nothing moves,
    // since 140000 is less than 200000; at 100000 the arena is packed. The fixed minimum spares
    // small months frequent copying.
    if (journal.garbage < 65536 || journal.garbage * 2 < journal.bytes.size()) return;
    std::vector<uint8_t> packed;
    packed.reserve(journal.bytes.size() - journal.garbage);
    // Each old offset is used to find the record before it is overwritten with the new one. Only
    // records that start points at are copied, which is what drops the garbage.
    for (uint32_t& at : journal.start) {
        const uint8_t* c = journal.bytes.data() + at;
        at = uint32_t(packed.size());
        packed.insert(packed.end(), c, c + compactSize(c));
    }
    journal.bytes.swap(packed);
    journal.garbage = 0;
}

// Needs loadedMonth already set and the records in place, so loadMonth and saveMonth call it after
// both are settled.
void indexLoadedDays() {
    DayIndexBuilder days(journal.loadedMonth);
    for (int i = 1; i <= operationCount(); ++i)
        days.add(operationDay(i));
    days.finish();
}

}  // namespace

JournalState::JournalState() {
    for (auto& month : dayIndex)
        for (int& d : month)
            d = -1;
    confirm = askYesNo;
}

// Puts confirm back to askYesNo as well, so a replacement answer must be set again afterwards.
// Pending changes are dropped without a save.
void resetJournal() {
    journal = JournalState();
}

namespace detail {

// The arena may be reallocated here, which invalidates pointers from compactAt but not the offsets
// in start. The source must therefore lie outside the arena.
uint32_t appendCompact(const uint8_t* compact, int size) {
    const auto at = uint32_t(journal.bytes.size());
    journal.bytes.insert(journal.bytes.end(), compact, compact + size);
    return at;
}

const uint8_t* compactAt(int index) {
    if (index < 1 || index > operationCount()) return nullptr;
    return journal.bytes.data() + journal.start[std::size_t(index - 1)];
}

// Call this only after start points at the new copy. The squeeze keeps whatever start refers to,
// so a record still listed there would be counted as garbage and yet be copied.
void dropCompact(int size) {
    journal.garbage += std::size_t(size);
    squeezeArena();
}

}  // namespace detail

Operation operationAt(int index) {
    Operation op;
    if (const uint8_t* c = detail::compactAt(index)) unpack(c, compactSize(c), op);
    return op;
}

int operationDay(int index) {
    const uint8_t* c = detail::compactAt(index);
    return c ? c[compactDayAt] : 0;
}

// The position is stored as a signed byte: 255 in the arena reads back as -1.
int operationPosition(int index) {
    const uint8_t* c = detail::compactAt(index);
    return c ? int8_t(c[compactPositionAt]) : 0;
}

bool storeOperation(int index, const Operation& op) {
    const uint8_t* old = detail::compactAt(index);
    if (old == nullptr) return false;
    uint8_t compact[maxCompactSize];
    const int size = pack(op, compact);
    // Taken now because old may dangle once appendCompact has grown the arena.
    const int oldSize = compactSize(old);
    // Storing an unchanged operation succeeds without marking anything, so it causes neither a
    // save nor a rebuild of the balance.
    if (size == oldSize && std::memcmp(old, compact, std::size_t(size)) == 0) return true;
    uint32_t& at = journal.start[std::size_t(index - 1)];
    if (size == oldSize) {
        std::memcpy(journal.bytes.data() + at, compact, std::size_t(size));
    } else {
        // at refers to an element of start, not of bytes, so it stays valid while the arena grows.
        // The new offset is set before the old size is given up, as dropCompact requires.
        at = detail::appendCompact(compact, size);
        detail::dropCompact(oldSize);
    }
    markDirty(index, index);
    return true;
}

void markDirty(int first, int last) {
    // Kept apart from the dirty range because a save clears that range but not this mark, which
    // the balance still needs.
    if (first < journal.lowestChange) journal.lowestChange = first < 1 ? 1 : first;
    // In a saved month lastDirty also rests at dirtyNone, and raising it could never bring it down
    // to last, so both bounds are set afresh. After that the range only widens: 5..5 followed by
    // 2..3 gives 2..5.
    if (journal.firstDirty == dirtyNone) {
        journal.firstDirty = first;
        journal.lastDirty = last;
    } else {
        if (first < journal.firstDirty) journal.firstDirty = first;
        if (last > journal.lastDirty) journal.lastDirty = last;
    }
    markBalanceFrom(journal.loadedMonth);
}

bool loadMonth(int month) {
    if (month < 0 || month > 12) return false;
    if (month != 0 && month == journal.loadedMonth) return true;  // pending changes stay pending
    // Must stand before clearMonth, which discards the records and the dirty range. On failure
    // nothing has been touched yet.
    if (journal.loadedMonth != 0 && monthUnsaved() && !saveMonth()) return false;
    clearMonth();
    if (month == 0) return true;
    setWorkingMonth(month);  // the forms work in the month loaded
    std::memset(journal.usedDocument, 0, sizeof journal.usedDocument);
    const ShortString<10> name = monthFileName(month);
    showStatus(cp866(" Чтение ") + name + cp866(" ..."));

    MonthFileReader reader;
    // A missing file is an empty month and loading goes on. Any other error is handed to io.status
    // for checkIo to act on.
    if (!reader.open(month) && reader.status != MonthFileReader::Status::missing) {
        io.status = reader.error;
        checkIo(siteLoad);
    }
    // Comes before the reserves, so that an oversized file does not first claim memory for its
    // records.
    if (reader.recordCount > operationLimit) {
        constexpr auto text = cp866(" Не могу загpузить слишком большой файл");
        showMessageText(text);
        stopWithText(text, exitFatal);
    }
    // 64 bytes a record is only a starting size; the arena grows when the records need more.
    journal.bytes.reserve(std::size_t(reader.recordCount) * 64);
    journal.start.reserve(std::size_t(reader.recordCount));
    bool dayOutOfRange = false;
    uint8_t compact[maxCompactSize];
    while (const Operation* op = reader.next()) {
        journal.start.push_back(detail::appendCompact(compact, pack(*op, compact)));
        // A record with a bad day is still loaded, but its day must not be used as a row of
        // usedDocument, which has only 0..31.
        if (op->day < 1 || op->day > 31) {
            dayOutOfRange = true;
        } else {
            journal.usedDocument[op->day][op->documentNumber] = true;
        }
    }
    if (reader.status == MonthFileReader::Status::readError) {
        io.status = reader.error;
        checkIo(siteLoad);
    }
    reader.close();
    // Set only after the whole file has been read, and before indexLoadedDays, which builds the
    // index for this month.
    journal.loadedMonth = month;
    journal.currentIndex = operationCount() > 0 ? 1 : 0;
    journal.monthCounts[month] = operationCount();
    indexLoadedDays();
    showStatus(StrView());
    // Once per load, not once per record: a damaged file must not take a key press a record.
    if (reader.partialTail) showMessageText(cp866("Ошибка чтения файла ") + name);
    if (dayOutOfRange) showMessageText(cp866(" Дата опеpации выходит за диапазон 1..31"));
    return true;
}

bool saveMonth() {
    if (journal.loadedMonth == 0 || !monthUnsaved()) return true;
    const ShortString<10> name = monthFileName(journal.loadedMonth);
    showStatus(cp866(" Запись файла опеpаций ..."));
    // The month is written whole into a replacement, so that a save that fails at any step
    // leaves the previous file as it was; the dirty range only says whether to write.
    FileVar f;
    openReplacement(f, name, monthRecordSize, siteSave);
    // Nothing has been written yet, so returning here keeps the dirty range and the next save
    // tries again.
    if (ioResult() != 0) {
        showStatus(StrView());
        showMessageText(cp866(" Не могу создать файл ") + name);
        return false;
    }
    std::vector<Operation> block(saveBlock);
    const int n = operationCount();
    for (int first = 1; first <= n; first += saveBlock) {
        // The last block is usually short: 300 operations give 256 and then 44.
        const int count = n - first + 1 < saveBlock ? n - first + 1 : saveBlock;
        for (int k = 0; k < count; ++k) {
            const uint8_t* c = detail::compactAt(first + k);
            unpack(c, compactSize(c), block[std::size_t(k)]);
        }
        int written = 0;
        blockWrite(f, block.data(), count, &written);
        // The unfinished replacement is given up, and the dirty range stays for another attempt.
        if (ioResult() != 0) {
            abandonReplacement(f);
            showStatus(StrView());
            showMessageText(cp866(" Ошибка записи файла ") + name);
            return false;
        }
    }
    if (!commitReplacement(f)) {
        ioResult();
        showStatus(StrView());
        showMessageText(cp866(" Ошибка: не могу закpыть файл ") + name);
        return false;
    }
    // Reached only once the replacement is in place. Clearing the range earlier would make a
    // failed save look done, and loadMonth would then drop the changes.
    journal.firstDirty = journal.lastDirty = dirtyNone;
    journal.monthCounts[journal.loadedMonth] = n;
    // The day index counts records in the file, not in memory, so it is rebuilt when the file
    // changes and not at each edit.
    indexLoadedDays();
    showStatus(StrView());
    return true;
}

// Values outside the table are ignored without a message.
void markDocumentUsed(int day, int number) {
    if (day >= 1 && day <= 31 && number >= 0 && number <= 255) journal.usedDocument[day][number] = true;
}

// The bounds are tested first, so day 40 answers false without reading past the table.
bool documentUsed(int day, int number) {
    return day >= 1 && day <= 31 && number >= 0 && number <= 255 && journal.usedDocument[day][number];
}

}  // namespace kvl

// The one month held in memory: its operations in compact form, the current operation, the
// range not yet saved, the used document numbers and the day index; loading and saving.
#pragma once

#include <cstdint>
#include <vector>

#include "journal/month_file.h"
#include "journal/operation.h"

namespace kvl {

// firstDirty at this value: nothing to save; lastDirty at it: to the end of the month.
inline constexpr int dirtyNone = 512000;

struct JournalState {
    JournalState();  // the day index unknown, the toolkit's question

    int loadedMonth = 0;   // 0: none
    int currentIndex = 0;  // 1..operationCount(), 0 in an empty month
    int firstDirty = dirtyNone, lastDirty = dirtyNone;
    // The lowest operation changed since the balance last replayed the whole loaded month (1
    // after a load, dirtyNone when nothing changed): the operations before it are as that replay
    // saw them, and in order.
    int lowestChange = 1;
    bool modified = false;  // the last action changed the month

    // Operation i lives at bytes[start[i - 1]]; a record replaced by one of another size moves
    // to the end and leaves garbage behind, squeezed out once it is half the arena.
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> start;
    std::size_t garbage = 0;

    bool usedDocument[32][256] = {};  // day 1..31, number 0..255, of the loaded month
    // Per month 1..12 and day 1..31: the records of the month file before the first record of
    // that day or a later one; -1 when not known (the file is then read from its start).
    int dayIndex[13][32] = {};
    int monthCounts[13] = {};  // the operations of each month file, for the month menu

    // The yes/no question of deleting and exchanging (the toolkit's box; tests answer here).
    bool (*confirm)(StrView question) = nullptr;
};

extern JournalState journal;

// Empties the month and forgets the counts and the index.
void resetJournal();

inline int operationCount() {
    return int(journal.start.size());
}
// The operation at 1..operationCount(), expanded; a blank one outside.
Operation operationAt(int index);
// The day and position of operation index without expanding it (0 outside).
int operationDay(int index);
int operationPosition(int index);
// Replaces operation index; marks it unsaved when its bytes changed. False outside the month.
bool storeOperation(int index, const Operation& op);

// Lowers firstDirty to first and raises lastDirty to last (dirtyNone: to the end), and marks the
// balance of the month and the later ones for rebuilding.
void markDirty(int first, int last);
inline bool monthUnsaved() {
    return journal.firstDirty != dirtyNone;
}

// Makes month (1..12) the loaded month, or with 0 empties it. Unsaved changes of another month
// are saved first; when that save fails the old month stays loaded and the result is false. A
// month file over the limit, or one that cannot be read, stops the program.
bool loadMonth(int month);
// Writes the loaded month's file anew when anything is unsaved. A failure shows its message and
// leaves the old file and the unsaved mark as they were; the result says whether it is saved.
bool saveMonth();

void markDocumentUsed(int day, int number);
bool documentUsed(int day, int number);

namespace detail {
// Appends a compact record to the arena; returns its offset.
uint32_t appendCompact(const uint8_t* compact, int size);
const uint8_t* compactAt(int index);
// Counts size bytes of the arena as garbage, squeezing it when that is half of it.
void dropCompact(int size);
}  // namespace detail

}  // namespace kvl

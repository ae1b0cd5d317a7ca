// Correspondence entries: the cross turnover between a debited and a credited record. The list
// owns every entry; the designation index finds them by pair. Compiling the rules empties the
// list and makes an entry for every posting whose two accounts it knows; the balance makes the
// others on first use, with the entries of their ancestor pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "accounts/account_record.h"
#include "runtime/short_string.h"

namespace kvl {

inline constexpr int correspondenceLinkCount = 8;

struct CorrespondenceEntry {
    ShortString<10> debit;
    ShortString<10> credit;
    // The entries of the ancestor pairs that also receive every amount of this one; null where
    // not needed.
    CorrespondenceEntry* ancestors[correspondenceLinkCount] = {};
    uint16_t absentMonths = allMonthsBits;  // bit m set: no committed amount for month m
    CorrespondenceEntry* next = nullptr;    // the list, newest first
    int16_t runningMonth = 1;
    double runningAmount = 0;
    double startSnapshot = 0;
    double monthAmount[12] = {};  // months 1..12 at 0..11
};

struct CorrespondenceList {
    // The entries, in blocks that never move, filled in order of making.
    static constexpr std::size_t blockSize = 256;
    std::vector<std::unique_ptr<CorrespondenceEntry[]>> blocks;
    std::size_t count = 0;
    CorrespondenceEntry* head = nullptr;
    uint64_t clearings = 0;  // how often the list was emptied: pointers into it from before are gone
};

extern CorrespondenceList correspondences;

// Empties the list and the pair keys of the chart's index.
void clearCorrespondences();

// The entry of the pair, or null.
CorrespondenceEntry* findCorrespondence(StrView debit, StrView credit);

// A new entry at the head of the list, entered in the index: running month `month`, nothing
// accumulated, every month absent, no ancestor links. The pair must not have an entry yet.
CorrespondenceEntry& newCorrespondence(StrView debit, StrView credit, int month);

// The entry of the pair, made (as newCorrespondence with month 1) when there is none.
CorrespondenceEntry& correspondenceFor(StrView debit, StrView credit);

}  // namespace kvl

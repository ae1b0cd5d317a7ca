// The 1565-byte record of the chart of accounts, the same in memory and in ACNT.KCH, with its
// 127-byte parameter slots and the small rules every reader of a record follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "runtime/short_string.h"

namespace kvl {

// What every balance, turnover and parameter read gives for a designation that does not resolve.
inline constexpr double undefinedAmount = -9.999e23;

// Type letters of accounts (CP866). A new account gets the lower-case н, which every reader
// treats like any letter other than А, П and Д.
inline constexpr uint8_t typeActive = 0x80;         // А
inline constexpr uint8_t typePassive = 0x8F;        // П
inline constexpr uint8_t typeActivePassive = 0x84;  // Д
inline constexpr uint8_t typeOffBalance = 0x8D;     // Н
inline constexpr uint8_t typeNewAccount = 0xAD;     // н

inline constexpr int accountRecordSize = 1565;
inline constexpr int parameterSlotCount = 9;
inline constexpr int designationCapacity = 10;
inline constexpr int accountDesignationLength = 6;
inline constexpr int subaccountDesignationLength = 9;
// Bits 1..12 of a month set: every month absent.
inline constexpr uint16_t allMonthsBits = 0x1FFE;

struct Account;

// A node of a record's child list: memory only.
struct ChildLink {
    Account* record = nullptr;
    ChildLink* next = nullptr;
};

#pragma pack(push, 1)

struct ParameterSlot {
    double openingValue = 0;
    double startValue = 0;
    double monthChange[12] = {};  // months 1..12 at 0..11
    ShortString<14> parameterName;
};

struct Account {
    int32_t hasParentFlag = 0;
    // Bytes beyond the length are filler ("." in a new record); on an account, characters 8..10
    // of the field carry the bookmark.
    ShortString<10> designation;
    double openingBalance = 0;  // debit positive
    uint8_t typeLetter = 0;
    int32_t childCount = 0;
    int32_t hasChildrenFlag = 0;
    int32_t reserved32 = 0;
    int32_t reserved36 = 0;
    uint16_t debitAbsentMonths = 0;  // bit m set: month m has no committed turnover
    uint16_t creditAbsentMonths = 0;
    uint16_t parameterAbsentMonths[parameterSlotCount] = {};
    uint8_t runningMonth = 0;
    double runningDebit = 0;
    double runningCredit = 0;
    uint8_t nameLengthCopy = 0;
    uint8_t inFilter = 0;
    double startDebit = 0;
    double startCredit = 0;
    ShortString<100> name;  // from the first "@" on, a comment
    // Links, memory only: in the file these bytes are reserved and ignored.
    Account* parent = nullptr;  // the plan root's is itself
    ChildLink* children = nullptr;
    uint8_t reserved214[16] = {};
    double monthDebit[12] = {};  // months 1..12 at 0..11
    double monthCredit[12] = {};
    ParameterSlot parameters[parameterSlotCount];  // slot k at k - 1
};

#pragma pack(pop)

static_assert(sizeof(void*) == 8, "the link fields of Account hold 64-bit pointers");
static_assert(std::is_trivially_copyable_v<ParameterSlot> && std::is_standard_layout_v<ParameterSlot>);
static_assert(std::is_trivially_copyable_v<Account> && std::is_standard_layout_v<Account>);

static_assert(sizeof(ParameterSlot) == 127);
static_assert(offsetof(ParameterSlot, openingValue) == 0);
static_assert(offsetof(ParameterSlot, startValue) == 8);
static_assert(offsetof(ParameterSlot, monthChange) == 16);
static_assert(offsetof(ParameterSlot, parameterName) == 112);

static_assert(sizeof(Account) == accountRecordSize);
static_assert(offsetof(Account, hasParentFlag) == 0);
static_assert(offsetof(Account, designation) == 4);
static_assert(offsetof(Account, openingBalance) == 15);
static_assert(offsetof(Account, typeLetter) == 23);
static_assert(offsetof(Account, childCount) == 24);
static_assert(offsetof(Account, hasChildrenFlag) == 28);
static_assert(offsetof(Account, reserved32) == 32);
static_assert(offsetof(Account, reserved36) == 36);
static_assert(offsetof(Account, debitAbsentMonths) == 40);
static_assert(offsetof(Account, creditAbsentMonths) == 42);
static_assert(offsetof(Account, parameterAbsentMonths) == 44);
static_assert(offsetof(Account, runningMonth) == 62);
static_assert(offsetof(Account, runningDebit) == 63);
static_assert(offsetof(Account, runningCredit) == 71);
static_assert(offsetof(Account, nameLengthCopy) == 79);
static_assert(offsetof(Account, inFilter) == 80);
static_assert(offsetof(Account, startDebit) == 81);
static_assert(offsetof(Account, startCredit) == 89);
static_assert(offsetof(Account, name) == 97);
static_assert(offsetof(Account, parent) == 198);
static_assert(offsetof(Account, children) == 206);
static_assert(offsetof(Account, reserved214) == 214);
static_assert(offsetof(Account, monthDebit) == 230);
static_assert(offsetof(Account, monthCredit) == 326);
static_assert(offsetof(Account, parameters) == 422);

// --- Levels -----------------------------------------------------------------------------------

// The plan root is its own parent, so "the parent is the root" holds for the root as well; the
// tests for an account therefore also exclude the root.
inline bool isPlanRoot(const Account& a) {
    return a.parent == &a;
}
inline bool isAccount(const Account& a) {
    return a.parent != nullptr && a.parent != &a && isPlanRoot(*a.parent);
}
inline bool isSubaccount(const Account& a) {
    return a.parent != nullptr && !isPlanRoot(*a.parent);
}
// 0 the plan root, 1 an account, 2 a subaccount.
inline int levelOf(const Account& a) {
    return isPlanRoot(a) ? 0 : isAccount(a) ? 1 : 2;
}
inline bool hasChildren(const Account& a) {
    return a.children != nullptr;
}

// The children of a record in list order: for (Account* c : childrenOf(a)).
struct ChildRange {
    ChildLink* head;
    struct Iterator {
        ChildLink* link;
        Account* operator*() const { return link->record; }
        Iterator& operator++() {
            link = link->next;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return link != o.link; }
    };
    Iterator begin() const { return {head}; }
    Iterator end() const { return {nullptr}; }
};
inline ChildRange childrenOf(const Account& a) {
    return {a.children};
}

// --- Designations and names -------------------------------------------------------------------

// Designations the lookup never resolves: "@…" and "*…" are references the posting rules resolve
// themselves, "#", "$D", "$K" and "$P" placeholders of the form language.
bool isReservedDesignation(StrView d);
// True when the text has a blank: designations never do, so such a text names no record.
bool hasBlank(StrView s);
// Removes every blank inside the length; the bytes after the new length keep what they held.
void removeBlanks(ShortString<10>& d);

bool isBookmarked(const Account& a);
// Writes H, O, T or three "." into characters 8..10 of the designation field.
void writeBookmark(Account& a, bool on);

// The name up to its first "@", runs of blanks reduced to one and a trailing blank removed; a
// single blank when nothing is left. Messages, the turnovers screen and reports show this.
Str displayName(const Account& a);

// A record as a new one starts: filler designation, every month absent, running month 1,
// in the filter. The caller links it.
void initNewRecord(Account& a, StrView designation, StrView name);

// Bits 1..12 of every month set, running month 1 and zero running turnovers: the turnovers are
// then recomputed from the operations.
void markMonthsAbsent(Account& a);

}  // namespace kvl

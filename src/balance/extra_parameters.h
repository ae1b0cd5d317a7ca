// The extra parameters: named, dated values per account that forms and coefficient files set with
// SET and PLUS and read with GET. Each month keeps its own values, so that a month the balance
// rebuilds drops them and its replay sets them again; EXTRA.B gives the values at the start of the
// year and EXTRA.E the values at the end of the period.
//
// A key is the parameter's name, one blank and the account's designation (extraKey). EXTRA.B and
// EXTRA.E hold one value a line: the key, a blank, then "S=" and a text or "N=" and a number
// (EXTRA.E writes numbers as "%22.14E" with a three-digit exponent: 1000 is
// " 1.00000000000000E+003"), with LF line ends. EXTRA.E reads back as EXTRA.B exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/designation_index.h"
#include "runtime/short_string.h"

namespace kvl {

inline constexpr auto extraBeginName = cp866("EXTRA.B");
inline constexpr auto extraEndName = cp866("EXTRA.E");
// The account of the report forms' temporary values.
inline constexpr auto temporaryAccount = cp866("%");
inline constexpr auto plusMixText = cp866(" Несовместимые типы слагаемых в функции PLUS");

// Slot 0 holds the values of EXTRA.B and those set outside a dated context; 1..12 the months.
inline constexpr int extraSlotCount = 13;

// A value as the form language hands it over: a number with an empty text, or a text whose number
// is the string marker.
struct ExtraValue {
    double number = 0;
    Str text;
    bool isText() const;
};

// 16 bytes: a year of values set at every operation stays small.
struct ExtraEntry {
    double number = 0;
    uint32_t text = 0;  // 1 + the index of its text in the slot's texts; 0 for a number
    int16_t day = 0;
};

struct ExtraSlot {
    std::vector<ExtraEntry> entries;  // in order of storing: the newest last
    std::vector<std::string> texts;   // the texts of the entries that hold one
    std::string_view textOf(const ExtraEntry& e) const;
    void clear() {
        entries.clear();
        texts.clear();
    }
};

struct ExtraKey {
    Str key;
    ExtraSlot slots[extraSlotCount];
};

struct ExtraParameterState {
    std::vector<std::unique_ptr<ExtraKey>> keys;  // in order of creation, the order of EXTRA.E
    CharTrie<ExtraKey> index;
};

extern ExtraParameterState extraParameters;

// No keys at all.
void resetExtraParameters();

// The key of a parameter of an account: the name's blanks (and the tabs and line ends that would
// break a line of EXTRA.E) become "_"; a name too long for the key is cut.
Str extraKey(StrView name, StrView designation);

// Months are taken into 0..12; a day is stored within 0..31. A value set on the day of the newest
// entry of its month replaces that entry.
void setExtra(StrView key, StrView text, double number, int month, int day);
// The value as it stood on the day of the month: the newest entry of the month dated on or before
// the day, else the newest of the nearest earlier month. None gives 0 and an empty text.
ExtraValue getExtra(StrView key, int month, int day);
// PLUS: the value at the date plus the number, or joined with the text; with no value yet, the
// value given. False, changing nothing, when a number meets a text (plusMixText).
bool plusExtra(StrView key, StrView text, double number, int month, int day);

// The values of month m (1..12) of every key: the balance opens the month to replay it.
void dropMonth(int month);
// Every key of the account "%".
void dropTemporaries();

enum class ExtraLoad {
    loaded,   // read as it stands, or no file at all
    damaged,  // read, but some lines were bad: each gave its message and was left out
    failed,   // the file exists but could not be read through (a message); what was read stays
};

// The store emptied, then every value of the file stored in slot 0 with day 0.
ExtraLoad loadExtra(StrView fileName = extraBeginName);
// The same reading from bytes in memory; messages name fileName.
ExtraLoad readExtraText(std::string_view bytes, StrView fileName = extraBeginName);

// Every key with a value on the period's end day of its end month, with that value, through the
// atomic replacement. A failure is a message and leaves an old file as it was; true when the file
// was put in place.
bool saveFinalExtra(StrView fileName = extraEndName);
// What EXTRA.E holds for the values as they stood on that day.
std::string extraEndText(int month, int day);

// The bytes the store takes, its key tree counted at 25 bytes a node (the resources screen).
int64_t extraMemory();

}  // namespace kvl

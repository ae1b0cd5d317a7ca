// Labels: the name rule shared by the compile-time table of user labels and by jump
// resolution, and the table with its limit.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "forms/program.h"
#include "runtime/short_string.h"

namespace kvl {

// Two names match (namesMatch) exactly when their keys are equal and not empty: backslashes
// dropped, characters folded, trailing blanks cut.
std::string labelKey(StrView name);

// Generated labels of the structures hold a blank; user labels end at the first one.
bool isGeneratedLabel(StrView name);

inline constexpr auto labelTableFullText = cp866(" Пеpеполнение таблицы меток");
inline constexpr auto duplicateLabelText = cp866(" Неуникальная метка: ");
// The run-time message of a jump whose label does not exist, followed by the name.
inline constexpr auto labelNotFoundText = cp866(" Не найдена метка ");

struct LabelEntry {
    ShortString<10> name;
    SourcePosition at;
};

class LabelTable {
  public:
    static constexpr int capacity = 3000;
    enum class Result : uint8_t { added, full, duplicate };

    Result enter(StrView name, SourcePosition at);
    const LabelEntry* find(StrView name) const;
    int size() const { return int(entries_.size()); }
    void clear();

  private:
    std::vector<LabelEntry> entries_;
    std::unordered_map<std::string, int> byKey_;
};

// Enters the user labels of a program in order; stops at the first that fails. On failure
// *error is the message (with the name for a duplicate) and *failedAt the label instruction.
bool enterUserLabels(const Program& program, LabelTable& table, Str* error, uint32_t* failedAt);

}  // namespace kvl

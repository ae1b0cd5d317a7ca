// Label names and the table of user labels.
#include "forms/label_table.h"

namespace kvl {

// Both enter and find build their key here, so they agree on what counts as the same name; only
// trailing blanks go, while leading and inner ones stay in the key.
std::string labelKey(StrView name) {
    std::string key;
    key.reserve(std::size_t(name.len));
    for (int i = 0; i < name.len; ++i)
        if (name.data[i] != '\\') key.push_back(char(foldChar(name.data[i])));
    // Cut after the loop, so blanks in front of a dropped final backslash go too: "AB \" gets the
    // key of "AB".
    while (!key.empty() && key.back() == ' ')
        key.pop_back();
    return key;
}

bool isGeneratedLabel(StrView name) {
    for (int i = 0; i < name.len; ++i)
        if (name.data[i] == ' ') return true;
    return false;
}

LabelTable::Result LabelTable::enter(StrView name, SourcePosition at) {
    // Tested before the key, so a repeated name offered to a full table gives full, not duplicate.
    if (size() >= capacity) return Result::full;
    std::string key = labelKey(name);
    // An empty name matches nothing, so it cannot repeat either.
    if (!key.empty()) {
        if (byKey_.count(key)) return Result::duplicate;
        // size() is the index the push_back below will fill, so the key must go in first.
        byKey_.emplace(std::move(key), size());
    }
    entries_.push_back({ShortString<10>(name), at});
    return Result::added;
}

const LabelEntry* LabelTable::find(StrView name) const {
    const auto it = byKey_.find(labelKey(name));
    // The pointer leads into the vector, so a later enter or clear can invalidate it.
    return it == byKey_.end() ? nullptr : &entries_[std::size_t(it->second)];
}

void LabelTable::clear() {
    entries_.clear();
    byKey_.clear();
}

// The table is not cleared here, and on failure the labels entered before the failing one stay in
// it.
bool enterUserLabels(const Program& program, LabelTable& table, Str* error, uint32_t* failedAt) {
    for (uint32_t i = 0; i < program.size(); ++i) {
        const Instruction& ins = program[i];
        if (ins.opcode != opLabel) continue;
        const StrView name = program.label(ins);
        if (isGeneratedLabel(name)) continue;
        const auto result = table.enter(name, program.position(i));
        if (result == LabelTable::Result::added) continue;
        if (result == LabelTable::Result::full) {
            *error = labelTableFullText;
        } else {
            *error = duplicateLabelText;
            error->append(name);
        }
        *failedAt = i;
        return false;
    }
    return true;
}

}  // namespace kvl

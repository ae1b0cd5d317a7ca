/*
 * Walks the rules tree from its root and turns it into a flat list of key, text and number
 * entries. exportBranch writes a branch line and its note entry, then either hands the branch to
 * exportGroup, when it has postings, or goes down into its child branches. An Export object
 * collects the entries and numbers the lines by position, so the order of the calls decides the
 * keys. kindTreeEntries compiles the rules before the walk, and exportTree stores the finished
 * list.
 */
#include "shell/kind_tree_export.h"

#include "forms/form_value.h"
#include "rules/compiled_posting.h"
#include "rules/posting_line.h"
#include "rules/rules_compiler.h"
#include "rules/rules_state.h"
#include "runtime/number_text.h"
#include "shell/named_values.h"

namespace kvl {

namespace {

constexpr uint8_t levelMark = 17;  // one per level below the first
constexpr uint8_t groupMark = 16;
constexpr uint8_t descriptionMark = 0xFA;

struct Export {
    std::vector<TreeExportEntry> entries;
    void add(StrView key, StrView text, double number) { entries.push_back({Str(key), Str(text), number}); }
    void addLine(StrView text) {
        // Note entries share the vector but take no line number, hence the subtraction: with three
        // entries, one of them a note, the next key is "tf.3".
        const Str key = cp866("tf.") + intToText(int64_t(entries.size() + 1 - notes), 0);
        add(key, text, stringMarker);
    }
    int lines() const { return int(entries.size()) - notes; }
    int notes = 0;
};

// The value description of a note: from its first "·" up to a carriage return, the "·" kept.
Str valueDescription(const Str& note) {
    Str out;
    int i = 1;
    while (i <= note.length() && note.at(i) != descriptionMark)
        ++i;
    for (; i <= note.length() && note.at(i) != 13; ++i)
        out.push(note.at(i));
    return out;
}

bool atReference(StrView word) {
    return word.len > 1 && word.data[0] == '@';
}

void exportGroup(const RuleNode& group, const Str& prefix, Export& out) {
    bool usesAmount = false;
    // The group line comes before its accounts and already shows the '$', so the postings are
    // scanned once ahead for it. A posting without compiled data does not count.
    for (int s = 1; s <= ruleSlots; ++s)
        if (const RuleNode* p = group.child(s); p && p->isPosting() && p->compiled && p->compiled->usesAmount)
            usesAmount = true;
    Str line = prefix;
    line.push(groupMark);
    if (usesAmount) line.push('$');
    out.addLine(line);
    std::vector<Str> listed;  // @-accounts of this group already given
    auto notListed = [&listed](StrView code) {
        for (const Str& l : listed)
            if (equals(l, code)) return false;
        return true;
    };
    for (int s = 1; s <= ruleSlots; ++s) {
        const RuleNode* p = group.child(s);
        if (!p || !p->isPosting()) continue;
        const PostingLine words = splitPostingLine(p->text);
        if (words.kind == PostingLineKind::hotKey) {
            Str hot = prefix;
            hot.push(groupMark);
            hot.push(groupMark);
            hot.append(p->text);
            out.addLine(hot);
            continue;
        }
        const CompiledPosting* c = p->compiled.get();
        bool multilineGiven = false, debitGiven = false;
        for (int side = 0; side < 2; ++side) {
            const StrView word = side == 0 ? StrView(words.first) : StrView(words.second);
            if (!atReference(word)) continue;
            const StrView code(word.data + 1, word.len - 1);
            if (!notListed(code)) continue;
            listed.push_back(Str(code));
            Str entry = prefix;
            entry.push(groupMark);
            entry.append(code);
            if (c != nullptr) {
                // The debit gives the first number; the credit the second, or the first when
                // the debit was not given.
                const int32_t pragma = side == 0 || !debitGiven ? c->pragmaFirst : c->pragmaSecond;
                if (pragma > 0) {
                    entry.append(cp866(" ·"));
                    entry.append(intToText(pragma, 0));
                    entry.push(descriptionMark);
                }
                if (c->isMultiline && !multilineGiven) {
                    entry.append(StrView::of(" multiline"));
                    multilineGiven = true;
                }
            }
            if (side == 0) debitGiven = true;
            out.addLine(entry);
        }
    }
}

void exportBranch(const RuleNode& branch, int depth, Export& out) {
    const Str prefix = repeatChar(levelMark, depth - 1);
    Str line = prefix;
    line.append(branch.name);
    if (branch.note) line.append(valueDescription(*branch.note));
    out.addLine(line);
    // Read before the note is added: until ++out.notes, lines() would count the note as a line as
    // well.
    const Str noteKey = cp866("tfb.") + intToText(int64_t(out.lines()), 0);
    if (branch.note) {
        out.add(noteKey, *branch.note, stringMarker);
    } else {
        out.add(noteKey, StrView(), 0);
    }
    ++out.notes;
    // A branch with a posting child ends here; child branches beside the postings are not visited.
    if (branch.hasPostingChild()) {
        exportGroup(branch, repeatChar(levelMark, depth), out);
        return;
    }
    for (int s = 1; s <= ruleSlots; ++s)
        if (const RuleNode* c = branch.child(s); c && c->isBranch()) exportBranch(*c, depth + 1, out);
}

}  // namespace

std::vector<TreeExportEntry> kindTreeEntries() {
    compileRules();  // a tree that does not compile is exported without the compiler's fields
    Export out;
    exportBranch(*rules.rulesRoot, 1, out);
    out.add(cp866("tf.N"), StrView(), double(out.lines()));
    // entries is a member of out, so a plain return would copy it.
    return std::move(out.entries);
}

void exportTree() {
    // A false result ends the writing; "tf.N" is last, so the count is stored only after the lines
    // it counts.
    for (const TreeExportEntry& e : kindTreeEntries())
        if (!setNamedValue(e.key, e.text, e.number)) return;
}

}  // namespace kvl

// The command-line view of the rules tree.
#include "rules/rules_view.h"

#include <memory>
#include <string>

#include "rules/rule_node.h"
#include "rules/rules_state.h"
#include "runtime/host.h"

namespace kvl {

namespace {

// Builds the whole listing in one string and hands it to the stream in a single write.
// printRulesView starts at the root with depth and slot 0, appendRows recurses through the child
// slots, and appendField escapes the four bytes that would break a row or make its escapes
// ambiguous.
void appendField(std::string* out, StrView s) {
    for (int i = 0; i < s.len; ++i) {
        const uint8_t b = s.data[i];
        switch (b) {
            case '\\':
                *out += "\\\\";
                break;
            case '\t':
                *out += "\\t";
                break;
            case '\n':
                *out += "\\n";
                break;
            case '\r':
                *out += "\\r";
                break;
            default:
                appendUtf8(out, cp866Glyphs[b]);  // other control bytes as the console shows them
        }
    }
}

void appendRows(std::string* out, const RuleNode& n, int depth, int slot) {
    *out += std::to_string(depth);
    *out += '\t';
    *out += std::to_string(slot);
    *out += n.isBranch() ? "\tbranch\t" : "\tposting\t";
    appendField(out, n.isBranch() ? n.name.view() : n.text.view());
    *out += '\t';
    if (n.note) appendField(out, n.note->view());
    *out += '\n';
    // Empty slots print nothing but still count, so children in slots 1 and 3 keep the numbers 1
    // and 3.
    for (int s = 1; s <= ruleSlots; ++s)
        if (const RuleNode* c = n.child(s)) appendRows(out, *c, depth + 1, s);
}

}  // namespace

int printRulesView(std::FILE* out) {
    std::string text = "depth\tslot\tkind\ttext\tnote\n";
    appendRows(&text, *rules.rulesRoot, 0, 0);
    // The flush is checked too, because a buffered write may fail only there.
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) return 1;
    return 0;
}

}  // namespace kvl

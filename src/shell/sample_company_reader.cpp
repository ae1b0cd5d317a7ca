// Reading the sample company's sources: lines, fields, the chart, the tree and the operations.
#include "shell/sample_company_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "accounts/chart.h"
#include "rules/branch_kinds.h"
#include "rules/rule_node.h"
#include "rules/rules_edit.h"
#include "rules/rules_state.h"
#include "runtime/code_page.h"
#include "runtime/number_text.h"
#include "session/period.h"

namespace kvl {

namespace {

// A line of a source that is neither blank nor a comment.
struct SourceLine {
    int number = 0;  // from 1
    int indent = 0;  // leading blanks
    Str text;        // CP866, without the indent and the trailing blanks
};

// A source being read: its name for messages, its lines, and where the first fault goes.
struct Source {
    const char* name;
    // Points at the caller's text, so fail can be const and still record the reason. All four
    // sources share this one text: reading ends at the first fault, so a later message cannot
    // replace the first.
    std::string* error;
    std::vector<SourceLine> lines;

    // Always false, so that a check can end with return src.fail(...).
    bool fail(int line, const std::string& problem) const {
        *error = std::string("demo/") + name + (line > 0 ? ":" + std::to_string(line) : std::string()) +
                 ": " + problem;
        return false;
    }
};

// Fields are held in code page 866 while messages are built in UTF-8, hence the conversion before
// the quotes go on.
std::string quoted(StrView s) {
    return "\"" + toUtf8(s) + "\"";
}

// Moves both ends inwards over blanks. For a text of nothing but blanks the first loop brings
// start up to end, the second has nothing left to do, and the result is empty.
Str trimmed(StrView s) {
    int start = 0, end = s.len;
    while (start < end && s.data[start] == ' ')
        ++start;
    while (end > start && s.data[end - 1] == ' ')
        --end;
    return Str(StrView(s.data + start, end - start));
}

// The fields between separators, each trimmed; a text without separator is one field.
std::vector<Str> splitAt(StrView s, uint8_t separator) {
    std::vector<Str> out;
    int start = 0;
    // Runs one step past the last character so that the end of the text closes the last field.
    // "a|b|" therefore gives three fields, the third empty, and an empty text gives one empty
    // field.
    for (int i = 0; i <= s.len; ++i) {
        if (i < s.len && s.data[i] != separator) continue;
        out.push_back(trimmed(StrView(s.data + start, i - start)));
        start = i + 1;
    }
    return out;
}

// Neighbouring blanks make empty fields in splitAt, and dropping those lets words stand any number
// of blanks apart: "12  5" gives two words, and an empty text gives none.
std::vector<Str> wordsOf(StrView s) {
    std::vector<Str> out;
    for (const Str& w : splitAt(s, ' '))
        if (w.len > 0) out.push_back(w);
    return out;
}

// Leaves *out untouched when the text is refused. An empty text is refused here whatever
// textToReal reports for it, so callers for which a field is optional test its length first.
bool readNumber(StrView s, double* out) {
    const RealParse r = textToReal(s);
    if (s.len == 0 || r.error != 0) return false;
    *out = r.value;
    return true;
}

// Decimal digits only: the C reader would take "08" as a bad octal number.
bool readDigits(StrView s, int* out) {
    // Four digits keep the value at 9999 or less, so v cannot overflow. A sign, a blank or a point
    // is refused below, and *out is set only on success.
    if (s.len == 0 || s.len > 4) return false;
    int v = 0;
    for (int i = 1; i <= s.len; ++i) {
        if (s.at(i) < '0' || s.at(i) > '9') return false;
        v = v * 10 + (s.at(i) - '0');
    }
    *out = v;
    return true;
}

// Splits text into lines in code page 866, leaving out blank lines and comments. A character the
// code page lacks, a control character or a line longer than 255 characters is a fault.
bool readLines(std::string_view text, Source* src) {
    int number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // When the last line has no line feed, end is the size of the text, and this step past it
        // ends the loop. A text that ends in a line feed yields no extra empty line.
        at = end + 1;
        // Counts every line, the skipped ones too, so that the number in a message is the one an
        // editor shows.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string bytes;
        for (std::size_t i = 0; i < line.size();) {
            char32_t cp = 0;
            const std::size_t n = decodeUtf8(line, i, &cp);
            const int b = unicodeToCp866(cp);
            // Tests both the character and its code: a tab is refused as a control character,
            // which leaves the blank as the one way to indent. Comment lines go through this check
            // too, because they are recognised only after the conversion.
            if (cp < 0x20 || b < 0x20) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", unsigned(cp));
                return src->fail(number,
                                 std::string("character ") + code + " has no place in the program's text");
            }
            bytes.push_back(char(b));
            i += n;
        }
        // Measured after conversion, when each character is one byte, and before trimming, so that
        // the indent and trailing blanks count towards the 255.
        if (bytes.size() > 255) return src->fail(number, "a line holds at most 255 characters");
        const std::size_t first = bytes.find_first_not_of(' ');
        // The test looks at the first character after the indent, so an indented ";" also starts a
        // comment.
        if (first == std::string::npos || bytes[first] == ';') continue;
        const std::size_t last = bytes.find_last_not_of(' ');
        // The indent is kept apart from the text because it carries the level: "  ab " is stored
        // with indent 2 and text "ab".
        src->lines.push_back(
            {number, int(first), Str::fromBytes(std::string_view(bytes).substr(first, last - first + 1))});
    }
    return true;
}

// --- The chart of accounts -----------------------------------------------------------------------

// A name as the accounts screen enters it: lines of 20 characters padded with blanks, words kept
// whole with a blank left before the next line, so that the name reads the same run together.
bool layOutName(StrView name, Str* out) {
    constexpr int width = 20, maxLines = 5;
    std::vector<Str> lines(1);
    for (Str word : wordsOf(name)) {
        while (word.len > 0) {
            // Taken anew on every round, because emplace_back below may move the lines and leave
            // an older reference dangling.
            Str& line = lines.back();
            // One of the 20 places is held back for the closing blank, and one more for the blank
            // before a word that is not first. With 16 characters on the line the room is 19 - 16
            // - 1 = 2, so a word of 9 goes to the next line; an empty line takes 19.
            const int room = width - 1 - line.len - (line.len > 0 ? 1 : 0);
            if (word.len <= room) {
                if (line.len > 0) line.push(' ');
                line.append(word);
                break;
            }
            if (line.len == 0) {  // a word longer than a line is cut
                line.append(copySub(word, 1, room));
                word = copySub(word, room + 1, 255);
            }
            // Reached with the word, or the rest of a cut one, still to be placed. A long word
            // that meets a started line first moves to a fresh line and is cut there on the next
            // round.
            lines.emplace_back();
        }
    }
    // The last line is empty only when the name had no words at all. Removing it leaves no lines,
    // and the name is refused below.
    if (lines.back().len == 0) lines.pop_back();
    if (lines.empty() || int(lines.size()) > maxLines) return false;
    out->setLength(0);
    for (Str line : lines) {
        while (line.len < width)
            line.push(' ');
        out->append(line);
    }
    return true;
}

bool isTypeLetter(uint8_t c) {
    return c == typeActive || c == typePassive || c == typeActivePassive || c == typeOffBalance;
}

// On an account the items name its parameters, on a subaccount they are opening values matched to
// those names by position. The account's own line must therefore have been read before its
// subaccounts.
bool readParameters(const Source& src, int line, StrView field, bool subaccount, Account& record) {
    if (field.len == 0) return true;
    const std::vector<Str> items = splitAt(field, ';');
    if (int(items.size()) > parameterSlotCount) return src.fail(line, "a record has at most 9 parameters");
    for (int k = 0; k < int(items.size()); ++k) {
        const Str& item = items[std::size_t(k)];
        ParameterSlot& slot = record.parameters[k];
        if (!subaccount) {
            if (item.len > 14) return src.fail(line, "parameter name " + quoted(item) + " is longer than 14");
            slot.parameterName = item;
            continue;
        }
        // An empty item keeps the place of its parameter without giving a value: "10;;3" fills the
        // first and third slots and leaves the second as it was.
        if (item.len == 0) continue;
        if (record.parent->parameters[k].parameterName.empty())
            return src.fail(line, "parameter " + std::to_string(k + 1) + " has no name on the account");
        double value = 0;
        if (!readNumber(item, &value))
            return src.fail(line, "parameter value " + quoted(item) + " is no number");
        slot.openingValue = value;
    }
    return true;
}

bool readAccounts(const Source& src) {
    struct Opening {
        Account* record;
        double value;
        int line;
    };
    // Balances wait here until every record is in the chart. While an account's own line is being
    // read, its subaccounts have not been seen, so it could not yet be told that its balance must
    // come from them.
    std::vector<Opening> openings;
    Account* account = nullptr;
    for (const SourceLine& l : src.lines) {
        std::vector<Str> f = splitAt(l.text, '|');
        // The last separator may be left out along with the parameters. Adding the empty field
        // here lets the rest of the loop count on f[4].
        if (f.size() == 4) f.emplace_back();  // no parameters
        if (f.size() != 5) return src.fail(l.number, "a record has five fields separated by \"|\"");
        const bool subaccount = l.indent > 0;
        const Str& designation = f[0];
        const int longest = subaccount ? subaccountDesignationLength : accountDesignationLength;
        if (designation.len == 0 || designation.len > longest || hasBlank(designation))
            return src.fail(l.number, "designation " + quoted(designation) + " is not 1.." +
                                          std::to_string(longest) + " characters without blanks");
        if (!isDesignationFree(designation, nullptr))
            return src.fail(l.number, "designation " + quoted(designation) + " is taken or reserved");
        if (subaccount && account == nullptr)
            return src.fail(l.number, "a subaccount comes before any account");
        // The type letter belongs to the account alone: a subaccount must leave the field empty,
        // and an account must hold exactly one accepted letter.
        if (subaccount ? f[1].len != 0 : (f[1].len != 1 || !isTypeLetter(f[1].at(1))))
            return src.fail(l.number, subaccount ? "a subaccount has no type letter"
                                                 : "the type letter is one of А, П, Д and Н");
        Str name;
        if (!layOutName(f[3], &name))
            return src.fail(l.number, "name " + quoted(f[3]) + " does not fit five lines of 20 characters");
        Account* record = addChild(subaccount ? *account : *chart.planRoot, designation, name);
        if (record == nullptr) return src.fail(l.number, "the chart refused the record");
        if (!subaccount) {
            record->typeLetter = f[1].at(1);
            // Subaccount lines that follow are attached to this record until the next unindented
            // line.
            account = record;
        }
        double opening = 0;
        if (f[2].len > 0) {
            if (!readNumber(f[2], &opening))
                return src.fail(l.number, "opening balance " + quoted(f[2]) + " is no number");
            openings.push_back({record, opening, l.number});
        }
        if (!readParameters(src, l.number, f[4], subaccount, *record)) return false;
    }
    for (const Opening& o : openings)
        if (!setOpeningBalance(*o.record, o.value))
            return src.fail(o.line, "an account with subaccounts takes its opening balance from them");
    sortChildren();
    const double total = chart.planRoot->openingBalance;
    // Half a kopeck of tolerance absorbs the rounding of binary fractions: a remainder of 0.004
    // passes, one of 0.01 is reported.
    if (std::fabs(total) >= 0.005) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", total);
        return src.fail(0, std::string("the opening balances sum to ") + text + ", not to 0");
    }
    return true;
}

// --- The tree of operation kinds -----------------------------------------------------------------

bool isQuestionBranch(const RuleNode& n) {
    return branchKindOf(n) == BranchKind::question;
}
bool isCycleBranch(const RuleNode& n) {
    return branchKindOf(n) == BranchKind::cycle;
}
bool belowCycle(const RuleNode& n) {
    // Starts at the parent, so a cycle branch does not count as being below itself.
    for (const RuleNode* p = n.parent; p != nullptr; p = p->parent)
        if (isCycleBranch(*p)) return true;
    return false;
}

// The account a designation names when it has subaccounts, else null.
const Account* accountWithSubaccounts(StrView designation) {
    const Account* a = findAccount(designation);
    return a != nullptr && isAccount(*a) && hasChildren(*a) ? a : nullptr;
}

// Why a word of a posting names nothing that can take it; empty when it can.
std::string postingWordFault(StrView word, bool credit, bool inCycle) {
    if (word.len == 0) return "a posting names a debit and a credit";
    // The marked words are settled before the account lookup, since none of them is a plain
    // designation. "@" must still name an account with subaccounts, while "*", and "=" on the
    // credit side, are accepted by their first character alone.
    if (word.at(1) == '@') {
        if (accountWithSubaccounts(copySub(word, 2, 255)) == nullptr)
            return quoted(word) + " names no account with subaccounts";
        return std::string();
    }
    if (equals(word, cp866("#"))) return inCycle ? std::string() : "\"#\" stands only below a cycle branch";
    if (word.at(1) == '*' || (credit && word.at(1) == '=')) return std::string();
    const Account* a = findAccount(word);
    if (a == nullptr || isPlanRoot(*a)) return quoted(word) + " is no account";
    if (hasChildren(*a)) return quoted(word) + " has subaccounts: a posting takes one of them";
    return std::string();
}

// The accounts whose subaccounts the postings of a group ask for, in the order they ask: the debit
// then the credit of each posting, each account once.
std::vector<Str> choiceAccounts(const RuleNode& group) {
    std::vector<Str> out;
    for (int s = 1; s <= ruleSlots; ++s) {
        const RuleNode* p = group.child(s);
        if (p == nullptr || !p->isPosting()) continue;
        const std::vector<Str> words = wordsOf(p->text);
        // Only the first two words are the debit and the credit; later words of a posting are not
        // looked at. Postings "@60 @10" and "@60 51" together give 60, 10.
        for (std::size_t w = 0; w < 2 && w < words.size(); ++w) {
            if (words[w].at(1) != '@') continue;
            const Str code = copySub(words[w], 2, 255);
            bool seen = false;
            for (const Str& c : out)
                seen = seen || equals(c, code);
            if (!seen) out.push_back(code);
        }
    }
    return out;
}

struct NodeLine {
    const RuleNode* node;
    int line;
};

// Needs the finished tree and a filled chart: it counts children and siblings, and looks
// designations up among the accounts.
bool checkNode(const Source& src, const NodeLine& at) {
    const RuleNode& n = *at.node;
    if (n.isPosting()) {
        const std::vector<Str> words = wordsOf(n.text);
        // Always asks for two words. A posting with just a debit passes an empty word for the
        // credit, which postingWordFault reports.
        for (int w = 0; w < 2; ++w) {
            const std::string fault = postingWordFault(
                w < int(words.size()) ? StrView(words[std::size_t(w)]) : StrView(), w == 1, belowCycle(n));
            if (!fault.empty()) return src.fail(at.line, fault);
        }
        return true;
    }
    if (n.childCount() == 0) return src.fail(at.line, "branch " + quoted(n.name) + " has nothing below it");
    if (isQuestionBranch(n)) {
        if (n.parent->childCount() != 1)
            return src.fail(at.line, "a question branch is the only child of its parent");
        QuestionName q;
        Str problem;
        if (!parseQuestionName(n.name, &q, &problem)) return src.fail(at.line, toUtf8(trimmed(problem)));
    }
    if (isCycleBranch(n)) {
        if (belowCycle(n)) return src.fail(at.line, "a cycle branch below another");
        if (accountWithSubaccounts(cycleDesignation(n.name)) == nullptr)
            return src.fail(at.line, "a cycle branch is \"#\" and an account with subaccounts");
        if (n.hasBranchChild()) return src.fail(at.line, "a cycle branch holds the postings of its cycle");
        if (!choiceAccounts(n).empty())
            return src.fail(at.line, "the sample has no @-postings inside a cycle");
    }
    return true;
}

bool readRules(const Source& src) {
    std::vector<NodeLine> nodes;
    // path[0] is the root and path[n] the latest node of level n, so the parent of a node at level
    // n is path[n - 1].
    std::vector<RuleNode*> path{rules.rulesRoot.get()};  // the last node of each level
    RuleNode* last = nullptr;
    for (const SourceLine& l : src.lines) {
        // Notes are taken before the indent is checked, so a note line may be indented in any way.
        // It goes to the node read last, not to one chosen by its indent.
        if (l.text.at(1) == ':') {
            const Str note = trimmed(copySub(l.text, 2, 255));
            if (last == nullptr || last->note)
                return src.fail(l.number, "a note follows the node it belongs to, once");
            if (note.len == 0 || note.len > 200) return src.fail(l.number, "a note holds 1..200 characters");
            last->note = std::make_unique<Str>(note);
            continue;
        }
        if (l.indent % 2 != 0) return src.fail(l.number, "a level is indented by two blanks");
        // An indent of 4 gives level 3, whose parent is path[2]. The first node must have indent
        // 0, because path then holds only the root.
        const std::size_t level = std::size_t(l.indent / 2) + 1;
        if (level > path.size()) return src.fail(l.number, "a node is indented one level below its parent");
        RuleNode& parent = *path[level - 1];
        if (parent.isPosting()) return src.fail(l.number, "a posting has nothing below it");
        Str refusal;
        RuleNode* node = nullptr;
        // The "=" makes a posting only when it stands alone or a blank follows; "=x" is read as a
        // branch name.
        if (l.text.at(1) == '=' && (l.text.len == 1 || l.text.at(2) == ' ')) {
            const Str text = trimmed(copySub(l.text, 2, 255));
            if (text.len > 48) return src.fail(l.number, "a posting line holds at most 48 characters");
            node = addPosting(parent, text, &refusal);
        } else {
            if (l.text.len > 25) return src.fail(l.number, "a branch name holds at most 25 characters");
            node = addBranch(parent, l.text, &refusal);
        }
        if (node == nullptr) return src.fail(l.number, toUtf8(trimmed(refusal)));
        // Drops the earlier node of this level and everything deeper, so that later lines cannot
        // be attached below a branch that has ended.
        path.resize(level);
        path.push_back(node);
        last = node;
        nodes.push_back({node, l.number});
    }
    // Done after the whole tree is built: when a branch line is read, its children and later
    // siblings are still unknown.
    for (const NodeLine& at : nodes)
        if (!checkNode(src, at)) return false;
    return true;
}

// --- Operations ----------------------------------------------------------------------------------

// A question whose note describes a number ("·N") takes only numbers.
bool asksNumber(const RuleNode& question) {
    if (!question.note) return false;
    const Str& note = *question.note;
    // Only the first dot of the note is examined; pos counts from 1 and gives 0 when there is
    // none.
    const int dot = pos(charToString(0xFA), note);
    return dot > 0 && note.at(dot + 1) == 'N';
}

const RuleNode* onlyChild(const RuleNode& n) {
    if (n.childCount() != 1) return nullptr;
    // The one child may sit in any slot, so the slots are searched rather than the first one
    // taken.
    for (int s = 1; s <= ruleSlots; ++s)
        if (const RuleNode* c = n.child(s)) return c;
    return nullptr;
}

// Walks the tree by the kind's elements as entry would, filling the operation's path: branch
// names, question answers, then the subaccounts the postings of the group ask for.
bool followKind(const std::vector<Str>& elements, Operation* op, std::string* problem) {
    const RuleNode* node = rules.rulesRoot.get();
    std::size_t e = 0;
    int filled = 0;
    auto put = [&](const PathElement& element) {
        if (filled == pathLength) {
            *problem = "an operation has at most 12 path elements";
            return false;
        }
        op->path[filled++] = element;
        return true;
    };
    // Each round uses one element and goes one branch down, ending at a node without branches
    // below it, whose postings make the operation.
    while (node->hasBranchChild()) {
        if (e == elements.size()) {
            *problem = "the kind stops at branch " + quoted(node->name) + ", which has branches below it";
            return false;
        }
        const Str& element = elements[e++];
        const RuleNode* question = onlyChild(*node);
        if (question != nullptr && isQuestionBranch(*question)) {
            const Str answer = copySub(element, 2, 255);
            if (element.at(1) != '?' || answer.len == 0 || answer.len > questionAnswerLength) {
                *problem = quoted(question->name) + " takes \"?\" and an answer of 1..11 characters";
                return false;
            }
            double value = 0;
            if (asksNumber(*question) && !readNumber(answer, &value)) {
                *problem = quoted(question->name) + " takes a number, not " + quoted(answer);
                return false;
            }
            QuestionName q;
            Str ignored;
            // The result is not tested because checkNode has already parsed the name of every
            // question branch in the tree.
            parseQuestionName(question->name, &q, &ignored);
            const PathElement answered = questionElement(q, answer);
            if (!put(answered)) return false;
            node = childByElement(*node, answered);
            if (node == nullptr) {
                *problem = quoted(question->name) + " is no question";
                return false;
            }
            continue;
        }
        const RuleNode* child = childByElement(*node, PathElement(element));
        if (child == nullptr) {
            *problem = "no branch " + quoted(element) + " below " + quoted(node->name);
            return false;
        }
        // The branch name stored is the one in the tree, not the text written in the operation.
        if (!put(PathElement(child->name))) return false;
        node = child;
    }
    // The remaining elements must name subaccounts in the very order choiceAccounts gives, one for
    // each account, however many postings ask for it.
    for (const Str& code : choiceAccounts(*node)) {
        if (e == elements.size()) {
            *problem = "the postings ask for a subaccount of " + toUtf8(code);
            return false;
        }
        const Str& element = elements[e++];
        const Account* sub = element.at(1) == '@' ? findAccount(copySub(element, 2, 255)) : nullptr;
        if (sub == nullptr || !isSubaccount(*sub) || !equals(sub->parent->designation, code)) {
            *problem = quoted(element) + " is not \"@\" and a subaccount of " + toUtf8(code);
            return false;
        }
        Str choice;
        // The element is a zero byte, the subaccount's designation, a blank and its name.
        choice.push(0);
        choice.append(sub->designation);
        choice.push(' ');
        choice.append(sub->name);
        if (!put(PathElement(choice))) return false;
    }
    if (e < elements.size()) {
        *problem = "element " + quoted(elements[e]) + " is more than the kind uses";
        return false;
    }
    return true;
}

bool readOperations(const Source& src, std::vector<SampleOperation>* out) {
    for (const SourceLine& l : src.lines) {
        const std::vector<Str> f = splitAt(l.text, '|');
        // The comment may be empty but its separator may not be missing: two "|" are needed on
        // every line.
        if (f.size() != 3) return src.fail(l.number, "an operation has three fields separated by \"|\"");
        const std::vector<Str> head = wordsOf(f[0]);
        if (head.size() != 3) return src.fail(l.number, "an operation starts with month, day and amount");
        SampleOperation s;
        Operation& op = s.op;
        if (!readDigits(head[0], &s.month) || s.month < 1 || s.month > 12)
            return src.fail(l.number, "month " + quoted(head[0]) + " is not 1..12");
        Str day = head[1];
        const uint8_t mark = day.at(day.len);
        // One trailing mark is taken off: "31>" gives day 31 with position 1, "1<" day 1 with
        // position -1. A mark on its own leaves an empty day, which readDigits refuses.
        if (mark == '<' || mark == '>') {
            op.dayPosition = mark == '<' ? -1 : 1;
            day.setLength(day.len - 1);
        }
        int d = 0;
        // The length of February depends on period.workingYear, so that has to be set before the
        // sources are read, as writeSampleCompany does.
        if (!readDigits(day, &d) || d < 1 || d > daysInMonth(s.month, period.workingYear))
            return src.fail(l.number, "day " + quoted(head[1]) + " is not a day of the month");
        op.day = uint8_t(d);
        double amount = 0;
        if (!readNumber(head[2], &amount))
            return src.fail(l.number, "amount " + quoted(head[2]) + " is no number");
        op.amount = amount;
        if (f[2].len > commentLength) return src.fail(l.number, "a comment holds at most 56 characters");
        op.comment = f[2];
        // The separator is also honoured inside a question's answer, so an answer cannot contain
        // "/". An empty kind gives one empty element and is refused below.
        const std::vector<Str> elements = splitAt(f[1], '/');
        for (const Str& e : elements)
            if (e.len == 0) return src.fail(l.number, "a kind has no empty elements");
        std::string problem;
        if (!followKind(elements, &op, &problem)) return src.fail(l.number, problem);
        out->push_back(s);
    }
    return true;
}

bool readLabel(const Source& src, Str* label) {
    // Blank lines and comments are already gone, so a source made only of those counts as having
    // no name.
    if (src.lines.empty()) return src.fail(0, "the label has no company name");
    const SourceLine& l = src.lines.front();
    if (src.lines.size() > 1) return src.fail(src.lines[1].number, "the label is one line");
    if (l.text.len > 28) return src.fail(l.number, "the company name holds at most 28 characters");
    *label = l.text;
    return true;
}

}  // namespace

// Fills the global chart and rules as it goes and puts just the operations and the label into
// *books, so the caller must start from fresh state and discard it on failure. The order matters:
// postings are checked against the chart, and operations are walked through the finished tree. The
// chain stops at the first source that fails.
bool readSampleCompany(const SampleSources& sources, SampleBooks* books, std::string* error) {
    Source accounts{"accounts.txt", error, {}};
    Source tree{"rules.txt", error, {}};
    Source operations{"operations.txt", error, {}};
    Source label{"label.txt", error, {}};
    return readLines(sources.accounts, &accounts) && readAccounts(accounts) &&
           readLines(sources.rules, &tree) && readRules(tree) && readLines(sources.operations, &operations) &&
           readOperations(operations, &books->operations) && readLines(sources.label, &label) &&
           readLabel(label, &books->label);
}

}  // namespace kvl

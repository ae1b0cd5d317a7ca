// The journal query with its text as the input, over a small fixed year of month files: two
// months with every kind of path element, stamps, a group, and a kind tree to resolve paths in.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "journal/journal_query.h"
#include "journal/loaded_month.h"
#include "journal/month_file.h"
#include "journal/operation_codes.h"
#include "journal/operation_index.h"
#include "rules/kind_path_lookup.h"
#include "rules/rules_edit.h"
#include "rules/rules_state.h"
#include "session/options.h"
#include "session/period.h"

using namespace kvl;

namespace {

Operation op(int day, double amount, const char* comment, std::initializer_list<const char*> path) {
    Operation o;
    o.day = uint8_t(day);
    o.amount = amount;
    o.comment = stampComment(fromUtf8(comment), 1, 1);
    int i = 0;
    for (const char* e : path) {
        o.path[i] = PathElement(fromUtf8(e));
        if (e[0] == '@') o.path[i].set(1, 0);  // a subaccount choice begins with the character 0
        ++i;
    }
    return o;
}

void putMonth(const char* name, std::initializer_list<Operation> ops) {
    std::string bytes;
    for (const Operation& o : ops)
        bytes.append(reinterpret_cast<const char*>(&o), sizeof o);
    fuzz::putFile(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void buildTree() {
    resetRules();
    Str refusal;
    RuleNode* cash = addBranch(*rules.rulesRoot, fromUtf8("Касса"), &refusal);
    addBranch(*cash, fromUtf8("Приход"), &refusal);
    addBranch(*cash, fromUtf8("Прочее"), &refusal);
    RuleNode* bank = addBranch(*rules.rulesRoot, fromUtf8("Банк"), &refusal);
    addBranch(*addBranch(*bank, fromUtf8("<01.31 лето"), &refusal), fromUtf8("?S Сумма"), &refusal);
    installKindPathLookup();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input input;
    static const bool treeBuilt = (buildTree(), true);
    (void)treeBuilt;
    period.workingYear = 2031;
    workingDate = WorkingDate{5, 1, 2031};
    options.userName = cp866("FUZZ");
    resetOperationCodes();
    Operation answer = op(5, 70, "проезд", {"Банк", "<01.31 "});
    uint8_t* q = reinterpret_cast<uint8_t*>(&answer.path[2]);
    std::memcpy(q, "\x05?\x91\xe3\xac\xac\0\0\0\0\0S?\x02" "12", 16);
    putMonth("203101.KOM", {op(3, 100, "аванс", {"Касса", "Приход"}), op(5, 250.5, "бумага", {"Касса", "Прочее", "@60 Бумага"}),
                            answer, op(5, 1, "", {"null"}), op(20, 1e6, "", {"Банк"})});
    putMonth("203103.KOM", {op(1, 0, "", {"{"}), op(2, 10, "первая", {"Касса", "Приход"}), op(3, 0, "", {"}"}),
                            op(4, 0, "", {"}"}), op(5, 0, "", {"{"}), op(6, 5, "", {"Касса"})});
    resetOperationCodes();
    // The first byte chooses whether the day index is known, as with stamps in use at start.
    if (size > 0 && data[0] & 1) fuzz::guarded([] { indexOperationFiles(); });
    const std::size_t n = size > 255 ? 255 : size;
    fuzz::guarded([&] { writeJournalQuery(StrView(data, int(n)), fuzz::nullOutput()); });
    resetJournal();
    resetOperationCodes();
    resetOptions();
    resetPeriod();
    return 0;
}

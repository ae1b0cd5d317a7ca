// Rules file throughput on a tree of 16000 nodes, the most the tree holds: reading CAS.RUL into
// the tree, and saving it (the atomic replacement with its flush to disk and the backup refresh).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>

#include "rules/rule_node.h"
#include "rules/rules_file.h"

namespace kvl {
namespace {

// The root, three levels of 15 branches, and postings spread over the third level's groups.
std::unique_ptr<RuleNode> fullTree() {
    auto top = freshRulesRoot();
    // The root counts as the first node, so the limit below covers the whole tree. The count
    // before an addition also serves as the new node's number.
    int count = 1;
    // Slots are numbered from 1. The parent takes ownership of the node, and the plain pointer
    // given back stays valid as long as the tree keeps it there.
    auto add = [&count](RuleNode& parent, int slot, uint8_t kind, int number) {
        auto n = std::make_unique<RuleNode>();
        n->kind = kind;
        const Str text = fromUtf8((kind == ruleBranch ? "ветвь " : "62 90 КОЭФ ") + std::to_string(number));
        if (kind == ruleBranch) {
            n->name = text;
        } else {
            n->text = text;
        }
        if (number % 7 == 0) n->note = std::make_unique<Str>(fromUtf8("баллонная подсказка к узлу"));
        n->parent = &parent;
        RuleNode* placed = n.get();
        parent.children[std::size_t(slot - 1)] = std::move(n);
        ++count;
        return placed;
    };
    std::vector<RuleNode*> groups;
    // This makes 15 + 225 + 3375 = 3615 branches, which brings the count to 3616 with the root.
    for (int i = 1; i <= 15; ++i) {
        RuleNode* a = add(*top, i, ruleBranch, count);
        for (int j = 1; j <= 15; ++j) {
            RuleNode* b = add(*a, j, ruleBranch, count);
            for (int k = 1; k <= 15; ++k)
                groups.push_back(add(*b, k, ruleBranch, count));
        }
    }
    // The slot is the outer loop, so each group gets its first posting before any gets a second.
    // The 12384 nodes left fill three slots in all 3375 groups and a fourth in the first 2259.
    for (int slot = 1; slot <= 15 && count < maxRuleNodes; ++slot)
        for (std::size_t g = 0; g < groups.size() && count < maxRuleNodes; ++g)
            add(*groups[g], slot, rulePosting, count);
    return top;
}

// Runs in a temporary working directory, removed afterwards.
class WorkDir {
  public:
    WorkDir() {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) != nullptr) home_ = cwd;
        std::string pattern = (std::filesystem::temp_directory_path() / "kvl-bench-XXXXXX").string();
        // The folder's name is kept only if it was both made and entered, which is what ok()
        // reports.
        if (::mkdtemp(pattern.data()) != nullptr && ::chdir(pattern.c_str()) == 0) dir_ = pattern;
    }
    ~WorkDir() {
        // The process must leave the folder before it is removed. If the way back fails, the
        // folder stays on disk.
        if (!home_.empty() && ::chdir(home_.c_str()) != 0) return;
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    bool ok() const { return !dir_.empty(); }

  private:
    std::string home_, dir_;
};

void rulesLoad16000(benchmark::State& state) {
    WorkDir dir;
    const auto tree = fullTree();
    Str message;
    if (!dir.ok() || !writeRuleFile(cp866("CAS.RUL"), StrView(), *tree, 1, &message)) {
        state.SkipWithError("cannot write the rules file");
        return;
    }
    for (auto _ : state) {
        // Declared inside the loop, so freeing the tree just read is part of the measured time.
        std::unique_ptr<RuleNode> top;
        if (readRuleFile(cp866("CAS.RUL"), 0, 1, &top, &message) != RuleFileStatus::read) {
            state.SkipWithError("cannot read the rules file");
            return;
        }
        benchmark::DoNotOptimize(top.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * maxRuleNodes);
    state.SetBytesProcessed(int64_t(state.iterations()) * fileSizeOf(*tree));
}
BENCHMARK(rulesLoad16000)->Unit(benchmark::kMillisecond);

void rulesSave16000(benchmark::State& state) {
    WorkDir dir;
    const auto tree = fullTree();
    Str message;
    for (auto _ : state) {
        // Each iteration saves over the file left by the one before, so from the second on there
        // is an existing file to replace.
        if (!dir.ok() || !writeRuleFile(cp866("CAS.RUL"), cp866("CAS.BAK"), *tree, 1, &message)) {
            state.SkipWithError("cannot save the rules file");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * maxRuleNodes);
    state.SetBytesProcessed(int64_t(state.iterations()) * fileSizeOf(*tree));
}
// Waiting for the disk uses little processor time, so the rates are based on elapsed time.
BENCHMARK(rulesSave16000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kvl

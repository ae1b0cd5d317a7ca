// The table of batch commands.
#include "app/batch_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <string>

#include "accounts/accounts_view.h"
#include "journal/journal_view.h"
#include "rules/rules_view.h"
#include "runtime/host.h"
#include "shell/books_opening.h"
#include "shell/form_statement_hooks.h"
#include "shell/sample_company.h"

namespace kvl {

namespace {

// Batch commands have no screen, so the pauses that let a person read the status line are skipped;
// the time they would have taken still passes on the clock, so a wait for a moment ends at once.
class BatchClock final : public Clock {
  public:
    uint64_t monotonicMs() override { return systemClock().monotonicMs() + skippedMs_; }
    void sleepMs(uint32_t ms) override { skippedMs_ += ms; }
    CivilTime localNow() override { return systemClock().localNow(); }

  private:
    uint64_t skippedMs_ = 0;
};

void enterBatchMode() {
    static BatchClock batchClock;
    host.clock = &batchClock;
    installFormStatementHooks();
}

// A path as the shell reads it back: kept bare when it holds only safe characters.
std::string shellQuoted(const std::string& path) {
    if (!path.empty() && path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789/._-+,:@") == std::string::npos)
        return path;
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string absolutePath(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(path, ignored);
    return full.empty() ? path : full.lexically_normal().string();
}

// The running program as a command that works from any folder: "kvelano" when that name on
// PATH is this very program, else its full path.
std::string startCommand() {
    std::error_code ignored;
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ignored);
    if (self.empty()) return "kvelano";
    if (const char* pathList = std::getenv("PATH")) {
        std::string_view rest = pathList;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string folder(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            if (folder.empty() || folder[0] != '/') continue;
            const std::filesystem::path found = std::filesystem::canonical(folder + "/kvelano", ignored);
            if (!found.empty()) return found == self ? "kvelano" : shellQuoted(self.string());
        }
    }
    return shellQuoted(self.string());
}

int noArguments(const char* name, int argc) {
    if (argc == 0) return 0;
    std::fprintf(stderr, "kvelano: %s takes no arguments (try %s --help)\n", name, name);
    return 2;
}

int runAccounts(int argc, char**) {
    if (const int bad = noArguments("accounts", argc)) return bad;
    enterBatchMode();
    return printFromBooks(printAccountsView, stdout);
}

int runRules(int argc, char**) {
    if (const int bad = noArguments("rules", argc)) return bad;
    enterBatchMode();
    return printFromBooks(printRulesView, stdout);
}

int runJournal(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "kvelano: journal takes at most one month (try journal --help)\n");
        return 2;
    }
    int month = 0;
    if (argc == 1) {
        const char* mm = argv[0];
        const bool digits =
            mm[0] >= '0' && mm[0] <= '9' && (mm[1] == 0 || (mm[1] >= '0' && mm[1] <= '9' && mm[2] == 0));
        month = digits ? std::atoi(mm) : -1;
        if (month < 1 || month > 12) {
            std::fprintf(stderr, "kvelano: the month must be 1..12 (01..12), not %s\n", mm);
            return 2;
        }
    }
    enterBatchMode();
    return printFromBooks([month](std::FILE* out) { return printJournalView(out, month); }, stdout);
}

int runDemo(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "kvelano: demo needs one directory (try demo --help)\n");
        return 2;
    }
    enterBatchMode();
    std::string error;
    if (writeSampleCompany(argv[0], &error) != 0) {
        std::fprintf(stderr, "kvelano: %s\n", error.c_str());
        return 1;
    }
    std::printf("The sample company is in %s; start it with: %s -C %s\n", argv[0], startCommand().c_str(),
                shellQuoted(absolutePath(argv[0])).c_str());
    return 0;
}

const BatchCommand commands[] = {
    {"accounts", "the chart of accounts, one line per record", "accounts",
     "Prints ACNT.KCH in file order: level (0 plan, 1 account, 2 subaccount), designation, type,\n"
     "opening balance, bookmark, name, p1..p9 (an account's parameter names, a subaccount's\n"
     "opening values). Exits 1 with the program's message when the file is damaged.",
     runAccounts},
    {"rules", "the tree of operation kinds, one line per node", "rules",
     "Prints CAS.RUL in pre-order: depth (0 the root), slot (1..15, 0 the root), kind (branch or\n"
     "posting), text (branch name or posting line), note. Exits 1 with the program's message\n"
     "when the file is damaged.",
     runRules},
    {"journal", "the operations of a month, or of the whole working year", "journal [MM]",
     "Prints the operations of month MM (01..12) of the working year, or of all twelve months:\n"
     "month, n, day, position, document, amount, comment, e1..e12 (a branch as its text, an\n"
     "answer as ?key=answer, a subaccount as @designation). Exits 1 with the program's message\n"
     "when a month file is damaged.",
     runJournal},
    {"demo", "writes the sample company into a directory", "demo DIR",
     "Writes the books of a small sample trading firm into DIR (created when missing): the chart\n"
     "of accounts, the tree of operation kinds, three months of operations, the label and the\n"
     "options. A DIR that already holds books is refused and left untouched.",
     runDemo},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr int commandCount = int(sizeof commands / sizeof commands[0]) - 1;

}  // namespace

int batchCommandCount() {
    return commandCount;
}

const BatchCommand& batchCommand(int i) {
    return commands[i];
}

const BatchCommand* findBatchCommand(const char* name) {
    for (int i = 0; i < commandCount; ++i)
        if (std::strcmp(commands[i].name, name) == 0) return &commands[i];
    return nullptr;
}

}  // namespace kvl

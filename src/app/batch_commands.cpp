// The table of batch commands.
#include "app/batch_commands.h"

#include <cstdio>
#include <cstring>

#include "accounts/accounts_view.h"
#include "rules/rules_view.h"

namespace kvl {

namespace {

int noArguments(const char* name, int argc) {
    if (argc == 0) return 0;
    std::fprintf(stderr, "kvelano: %s takes no arguments (try %s --help)\n", name, name);
    return 2;
}

int runAccounts(int argc, char**) {
    if (const int bad = noArguments("accounts", argc)) return bad;
    return printAccountsView(stdout);
}

int runRules(int argc, char**) {
    if (const int bad = noArguments("rules", argc)) return bad;
    return printRulesView(stdout);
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
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr int commandCount = int(sizeof commands / sizeof commands[0]) - 1;

}  // namespace

int batchCommandCount() { return commandCount; }

const BatchCommand& batchCommand(int i) { return commands[i]; }

const BatchCommand* findBatchCommand(const char* name) {
    for (int i = 0; i < commandCount; ++i)
        if (std::strcmp(commands[i].name, name) == 0) return &commands[i];
    return nullptr;
}

}  // namespace kvl

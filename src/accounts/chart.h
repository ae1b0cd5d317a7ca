// The chart of accounts in memory: the records and their links, the current account, the
// designation index, and the model operations the accounts screens and the postings use.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "accounts/account_record.h"
#include "accounts/designation_index.h"

namespace kvl {

// One record with the list node that links it into its parent's child list. The chart owns
// every node; the links inside records never own.
struct AccountNode {
    Account record;
    ChildLink link;
    std::size_t slot = 0;  // its place in ChartState::nodes
};

struct ChartState {
    ChartState();  // the plan root alone: "План", "счетов"
    ChartState(ChartState&&) = default;
    ChartState& operator=(ChartState&&) = default;

    std::vector<std::unique_ptr<AccountNode>> nodes;  // every record, in no particular order
    Account* planRoot = nullptr;
    Account* currentAccount = nullptr;  // the record the screens act on
    DesignationIndex index;
    bool changesPending = false;
    // ACNT.KCH exists but could not be read: the chart is the plan root alone, and saving it
    // over the unread file is refused.
    bool fileUnread = false;
    // The cursor line of the accounts list; the saved state may keep it across runs.
    int accountsListLine = 1;
    // A new number at every change of the tree's shape or of a designation, and at every reload:
    // whatever keeps an Account* (compiled operands, loop orders, compiled rules) compares it
    // before use and looks the record up again by its designation.
    uint64_t generation = 1;
};

extern ChartState chart;

// The plan root alone, nothing pending.
void resetChart();

// Puts next in place of the chart (a reset or a reload): the generation moves on and the
// correspondence pairs, which belong to the balance, are kept.
void replaceChart(ChartState&& next);

// The records moved, went or changed designation: pointers kept from before must be looked up
// again.
void newChartGeneration();

// A zeroed record owned by state and not yet linked; the loader and addChild link it.
AccountNode& newNode(ChartState& state);

// Calls into the subsystems that keep data beside the chart. Each is installed by its owner and
// skipped while null.
struct ChartHooks {
    void (*loadExtras)() = nullptr;             // extra parameters, fact prototypes and facts
    void (*loadStartUpState)() = nullptr;       // state defaults, and KVL.KSV when keepMode is on
    void (*saveEndOfPeriodExtras)() = nullptr;  // EXTRA.E and FACTS.E after ACNT.E
    void (*markRulesOutdated)() = nullptr;      // the compiled rules must be compiled again
};

extern ChartHooks chartHooks;
void resetChartHooks();

// Every record in file order: the plan root, then each account followed by its subaccounts.
template <typename Visit>
void forEachRecord(Visit&& visit) {
    Account& root = *chart.planRoot;
    visit(root);
    for (Account* account : childrenOf(root)) {
        visit(*account);
        for (Account* sub : childrenOf(*account))
            visit(*sub);
    }
}

int recordCount();
int countChildren(const Account& a);

// --- Lookup -----------------------------------------------------------------------------------

// The record of a designation, or null: reserved designations, the empty text and texts with a
// blank find none. A miss in the index falls back to a walk of the tree.
Account* findAccount(StrView designation);
// True when no record other than editing has this designation and the designation is one a
// record may take (not empty, no blank, not reserved).
bool isDesignationFree(StrView designation, const Account* editing);
// Clears the designations of the index and enters every record in file order; where two
// records share a designation the first is found.
void rebuildIndex();

// --- Changes ----------------------------------------------------------------------------------

// Sets changesPending, marks the compiled rules outdated and every month for rebuilding.
void markChartChanged();

// A new record at the head of parent's list (parent is the plan root or an account). Refused,
// giving null, while the rules are protected or under a subaccount.
Account* addChild(Account& parent, StrView designation, StrView name);

// Deletes a record without children, asking first unless confirmed. A record with children
// is refused with its text in runErrorText. True when the record was deleted; the current
// account is then its neighbour.
bool deleteAccount(Account& record, bool confirmed);

// Every child list in the unsigned byte order of designations; equal designations keep their
// order.
void sortChildren();

// Renames a record (blanks removed) and re-indexes. The bookmark of an account is kept.
void renameAccount(Account& record, StrView designation);
void setAccountName(Account& record, StrView name);
// Accounts only; false on the root and on subaccounts.
bool setBookmark(Account& record, bool on);
// The opening balance of a record without children; the difference goes to its parent and,
// for a subaccount, to the plan root as well. False for the root and for records with children.
bool setOpeningBalance(Account& record, double value);

}  // namespace kvl

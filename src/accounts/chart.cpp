// The tree of records: ownership, lookup and the model operations.
#include "accounts/chart.h"

#include <algorithm>

#include "session/rebuild_marks.h"
#include "session/run_error.h"
#include "session/options.h"
#include "ui/messages.h"

namespace kvl {

// Holds the tree of records in one global chart and changes it. Lookups go through the designation
// index and fall back to walking the tree. Edits relink the child lists and carry opening-balance
// differences up to the ancestors; they then mark the chart changed and, where shape or
// designations moved, raise the generation. The nodes vector owns the records and the links only
// point at them, so a record has to be unlinked before its node is released.
ChartState chart;
ChartHooks chartHooks;

namespace {

AccountNode& nodeOf(Account& record) {
    // The cast holds only while record is the first member of a standard-layout AccountNode, and
    // only for an Account that lives inside such a node.
    static_assert(std::is_standard_layout_v<AccountNode> && offsetof(AccountNode, record) == 0);
    return *reinterpret_cast<AccountNode*>(&record);
}

void releaseNode(ChartState& state, Account& record) {
    const std::size_t slot = nodeOf(record).slot;
    if (slot + 1 != state.nodes.size()) {
        // Filling the gap with the last node avoids shifting the rest: releasing slot 1 of 5 moves
        // node 4 to place 1, and its slot must follow. Only the owning pointers move, so the
        // records keep their addresses.
        std::swap(state.nodes[slot], state.nodes.back());
        state.nodes[slot]->slot = slot;
    }
    state.nodes.pop_back();
}

// Compares the designations as they are now, in file order, so it finds what the index has missed.
// The plan root is left to the caller.
Account* walkFor(StrView designation) {
    for (Account* account : childrenOf(*chart.planRoot)) {
        if (account->designation.view() == designation) return account;
        for (Account* sub : childrenOf(*account))
            if (sub->designation.view() == designation) return sub;
    }
    return nullptr;
}

bool isUsableDesignation(StrView d) {
    return d.len > 0 && !hasBlank(d) && !isReservedDesignation(d);
}

}  // namespace

AccountNode& newNode(ChartState& state) {
    // Each node has its own allocation, so pointers to records survive growth of the vector.
    state.nodes.push_back(std::make_unique<AccountNode>());
    AccountNode& node = *state.nodes.back();
    node.slot = state.nodes.size() - 1;
    node.link.record = &node.record;
    return node;
}

ChartState::ChartState() {
    AccountNode& root = newNode(*this);
    initNewRecord(root.record, cp866("План"), cp866("счетов"));
    // The root is its own parent. A null parent therefore marks a record outside the tree, which
    // addChild, deleteAccount and setOpeningBalance refuse.
    root.record.parent = &root.record;
    root.record.hasParentFlag = 1;
    planRoot = &root.record;
    currentAccount = planRoot;
    index.enter(planRoot->designation, planRoot);
}

void resetChart() {
    replaceChart(ChartState());
}

void replaceChart(ChartState&& next) {
    // A fresh ChartState starts at generation 1, so the number must continue from the old chart or
    // kept pointers could seem current. Both this and the pairs are taken before the move
    // overwrites the old chart.
    next.generation = chart.generation + 1;
    next.index.takePairsFrom(chart.index);
    chart = std::move(next);
}

void newChartGeneration() {
    ++chart.generation;
}

void resetChartHooks() {
    chartHooks = ChartHooks();
}

int recordCount() {
    return int(chart.nodes.size());
}

int countChildren(const Account& a) {
    int n = 0;
    for (ChildLink* link = a.children; link != nullptr; link = link->next)
        ++n;
    return n;
}

Account* findAccount(StrView designation) {
    if (!isUsableDesignation(designation)) return nullptr;
    // A hit is checked against the record's present text. If 51 was overwritten with 50, asking
    // for 51 still hits, the texts differ and the rebuild drops the old key. Such a lookup also
    // raises the generation.
    if (Account* hit = chart.index.find(designation)) {
        if (hit->designation.view() == designation) return hit;
        rebuildIndex();  // a designation was changed behind the index's back
        if (Account* again = chart.index.find(designation)) return again;
    }
    if (chart.planRoot->designation.view() == designation) return chart.planRoot;
    Account* found = walkFor(designation);
    if (found != nullptr) chart.index.enter(designation, found);
    return found;
}

// Walks the tree instead of asking the index, which gives one record per designation and could
// return editing itself while another record has the same text.
bool isDesignationFree(StrView designation, const Account* editing) {
    if (!isUsableDesignation(designation)) return false;
    if (editing != chart.planRoot && chart.planRoot->designation.view() == designation) return false;
    for (Account* account : childrenOf(*chart.planRoot)) {
        if (account != editing && account->designation.view() == designation) return false;
        for (Account* sub : childrenOf(*account))
            if (sub != editing && sub->designation.view() == designation) return false;
    }
    return true;
}

void rebuildIndex() {
    newChartGeneration();
    chart.index.clearDesignations();
    forEachRecord([](Account& record) { chart.index.enter(record.designation, &record); });
}

void markChartChanged() {
    chart.changesPending = true;
    if (chartHooks.markRulesOutdated != nullptr) chartHooks.markRulesOutdated();
    markBalanceFrom(1);
}

Account* addChild(Account& parent, StrView designation, StrView name) {
    if (options.rulesProtected || isSubaccount(parent) || parent.parent == nullptr) return nullptr;
    AccountNode& node = newNode(chart);
    Account& record = node.record;
    initNewRecord(record, designation, name);
    record.parent = &parent;
    record.hasParentFlag = 1;
    if (isPlanRoot(parent)) record.typeLetter = typeNewAccount;
    node.link.next = parent.children;
    parent.children = &node.link;
    parent.childCount += 1;
    parent.hasChildrenFlag = 1;
    // The new record heads its list, so it may now come first among records of its designation.
    if (!record.designation.empty() && chart.index.enter(record.designation, &record) != &record)
        rebuildIndex();
    newChartGeneration();
    markChartChanged();
    return &record;
}

bool deleteAccount(Account& record, bool confirmed) {
    if (options.rulesProtected || record.parent == nullptr || isPlanRoot(record)) return false;
    if (hasChildren(record)) {
        runError.runErrorText = cp866(" Не могу удалить счет пока существуют его субсчета");
        return false;
    }
    Account& parent = *record.parent;
    // The predecessor is needed twice: to unlink the record and to choose the next current
    // account.
    ChildLink* before = nullptr;
    ChildLink* link = parent.children;
    while (link != nullptr && link->record != &record) {
        before = link;
        link = link->next;
    }
    if (link == nullptr) return false;  // not in the tree
    if (!confirmed && !askYesNo(cp866(" Удаление. Вы увеpены?  "))) return false;
    showStatus(cp866(" Удаление счета..."));
    if (before == nullptr) {
        parent.children = link->next;
    } else {
        before->next = link->next;
    }
    // Previous neighbour first, then the next, then the parent: from 0101, 0102, 0103, deleting
    // 0102 selects 0101, and deleting 0101 selects 0102.
    chart.currentAccount = before != nullptr       ? before->record
                           : link->next != nullptr ? link->next->record
                                                   : &parent;
    parent.childCount -= 1;
    if (parent.children == nullptr) parent.hasChildrenFlag = 0;
    const double opening = record.openingBalance;
    parent.openingBalance -= opening;
    // For an account the parent is the root, already lowered above; the test prevents subtracting
    // twice.
    if (!isPlanRoot(parent)) chart.planRoot->openingBalance -= opening;
    // Destroys the node holding both record and link, so neither may be used below.
    releaseNode(chart, record);
    markChartChanged();
    rebuildIndex();
    showStatus(StrView());
    return true;
}

namespace {
void sortList(Account& parent, std::vector<ChildLink*>& links) {
    links.clear();
    for (ChildLink* link = parent.children; link != nullptr; link = link->next)
        links.push_back(link);
    std::stable_sort(links.begin(), links.end(), [](const ChildLink* a, const ChildLink* b) {
        return compareBytes(a->record->designation, b->record->designation) < 0;
    });
    // The link fields of a packed record are never addressed, only assigned.
    ChildLink* last = nullptr;
    for (ChildLink* link : links) {
        if (last == nullptr) {
            parent.children = link;
        } else {
            last->next = link;
        }
        last = link;
    }
    // The last link may still point at a record now placed earlier; sorting 2, 1 would otherwise
    // leave a loop 1, 2, 1.
    if (last != nullptr) last->next = nullptr;
}
}  // namespace

void sortChildren() {
    std::vector<ChildLink*> links;
    sortList(*chart.planRoot, links);
    for (Account* account : childrenOf(*chart.planRoot))
        sortList(*account, links);
    newChartGeneration();
}

void renameAccount(Account& record, StrView designation) {
    record.designation.assign(designation);
    // Must precede the rebuild, which indexes the stored text: "5 2" is entered as "52".
    removeBlanks(record.designation);
    rebuildIndex();
    markChartChanged();
}

void setAccountName(Account& record, StrView name) {
    record.name = name;
    record.nameLengthCopy = uint8_t(record.name.length());
    markChartChanged();
}

bool setBookmark(Account& record, bool on) {
    if (!isAccount(record)) return false;
    writeBookmark(record, on);
    chart.changesPending = true;
    return true;
}

bool setOpeningBalance(Account& record, double value) {
    if (record.parent == nullptr || isPlanRoot(record) || hasChildren(record)) return false;
    // Ancestors move by the difference: taking 0102 from 250.5 to 50.5 lowers 01 from 1250.5 to
    // 1050.5.
    const double change = value - record.openingBalance;
    record.openingBalance = value;
    record.parent->openingBalance += change;
    if (!isPlanRoot(*record.parent)) chart.planRoot->openingBalance += change;
    markChartChanged();
    return true;
}

}  // namespace kvl

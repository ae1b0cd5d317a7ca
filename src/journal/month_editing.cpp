// New, delete, sort, exchange and the moves of the current operation.
#include "journal/month_editing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "journal/loaded_month.h"
#include "journal/operation_codes.h"
#include "runtime/date_time.h"
#include "runtime/file_ops.h"
#include "runtime/host.h"
#include "ui/messages.h"

namespace kvl {

namespace {

// Edits the loaded month by working on journal.start, a list of offsets into journal.bytes, so
// sorting and exchanging move offsets and leave the records' bytes where they are. Operations are
// numbered from 1 in the order of that list, and a currentIndex of 0 means there is none. An edit
// reports the numbers it touched through markDirty and sets journal.modified. Deleting and
// exchanging clear that flag on entry, so after them it tells whether this very call changed
// anything; sorting leaves it as it was when nothing moves.
bool confirmed(StrView question) {
    return (journal.confirm ? journal.confirm : askYesNo)(question);
}

// Day, then position (signed), as one number that orders the way the month is sorted.
int sortKey(uint32_t at) {
    // The 128 lifts a signed position of -128..127 to 0..255, so it cannot spill into the day. Day
    // 5 at position -1 gives 1407, at position 0 gives 1408, and day 6 starts at 1536.
    const uint8_t* c = journal.bytes.data() + at;
    return c[compactDayAt] * 256 + int8_t(c[compactPositionAt]) + 128;
}

bool inOrder() {
    for (std::size_t k = 1; k < journal.start.size(); ++k)
        if (sortKey(journal.start[k - 1]) > sortKey(journal.start[k])) return false;
    return true;
}

}  // namespace

bool newOperation() {
    if (journal.loadedMonth == 0) return false;
    const int n = operationCount();
    if (n >= operationLimit) {
        showMessageText(cp866("Слишком много опеpаций в одном месяце"));
        return false;
    }
    Operation op;
    op.day = uint8_t(today().day);
    if (stampsInUse()) op.comment = stampComment(StrView(), journal.loadedMonth, n + 1);
    uint8_t compact[maxCompactSize];
    // The buffer is filled by pack before appendCompact runs, because the packed size is one of
    // its arguments.
    journal.start.push_back(detail::appendCompact(compact, pack(op, compact)));
    journal.currentIndex = n + 1;
    markDirty(n + 1, dirtyNone);
    journal.modified = true;
    return true;
}

bool deleteCurrent() {
    journal.modified = false;
    const int current = journal.currentIndex;
    if (current < 1 || current > operationCount()) return false;
    if (!confirmed(cp866(" Удаление опеpации. Вы увеpены?"))) return false;
    showStatus(cp866(" Удаление опеpации..."));
    // Read before the entry goes, since the day and document number are needed for the file name.
    const Operation op = operationAt(current);
    if (op.documentNumber > 1) {
        FileVar f;
        assignFile(f, documentFileName(journal.loadedMonth, op.day, op.documentNumber));
        eraseFile(f);
        ioResult();  // a document already gone is no failure
    }
    // The size has to be taken before the erase: afterwards the same number belongs to the
    // following operation.
    const int size = compactSize(detail::compactAt(current));
    journal.start.erase(journal.start.begin() + (current - 1));
    detail::dropCompact(size);
    // The count here is already the reduced one: deleting 3 leaves 2 current, deleting 1 of 2
    // leaves 1, and deleting the last one left gives 0.
    journal.currentIndex = current > 1 ? current - 1 : operationCount() > 0 ? 1 : 0;
    markDirty(current, dirtyNone);
    journal.modified = true;
    showStatus(StrView());
    return true;
}

void sortMonth(bool currentMoved) {
    const int n = operationCount();
    if (n < 2) return;
    showStatus(cp866(" Идет соpтиpовка ..."));
    std::vector<uint32_t>& start = journal.start;
    // Copied before the rotation, so that the comparison at the end sees both the rotation and the
    // sort.
    const std::vector<uint32_t> before = start;
    int current = journal.currentIndex;
    if (currentMoved && current >= 1 && current <= n) {
        // Moves the current offset to the end and closes the gap: A B C D with B current becomes A
        // C D B. The stable sort then leaves B behind its equals.
        std::rotate(start.begin() + (current - 1), start.begin() + current, start.end());
        current = n;
    }
    // The offset identifies the operation while its number changes. The 0 is never looked up, as
    // the search below has the same range check.
    const uint32_t currentAt = current >= 1 && current <= n ? start[std::size_t(current - 1)] : 0;
    // A stable sort gives the order of neighbour exchanges on strictly greater keys, without
    // their quadratic cost on a month out of order.
    if (!inOrder())
        std::stable_sort(start.begin(), start.end(),
                         [](uint32_t a, uint32_t b) { return sortKey(a) < sortKey(b); });
    if (current >= 1 && current <= n)
        journal.currentIndex = int(std::find(start.begin(), start.end(), currentAt) - start.begin()) + 1;
    int first = 0, last = 0;
    for (int k = 1; k <= n; ++k) {
        if (start[std::size_t(k - 1)] == before[std::size_t(k - 1)]) continue;
        if (first == 0) first = k;
        last = k;
    }
    if (first != 0) {
        markDirty(first, last);
        journal.modified = true;
    }
    showStatus(StrView());
}

bool swapWithNext() {
    journal.modified = false;
    const int current = journal.currentIndex;
    if (current < 1 || current > operationCount()) return false;
    if (current == operationCount()) {
        showMessageText(cp866(" Нельзя пеpеставить опеpации, так как нет следующей опеpации"));
        return false;
    }
    if (operationDay(current) != operationDay(current + 1)) {
        showMessageText(cp866(" Нельзя пеpеставить опеpации, так как следующая опеpация имеет дpугую дату"));
        return false;
    }
    if (operationPosition(current) != operationPosition(current + 1)) {
        Str text = cp866(" Нельзя пеpеставить опеpации, так как для них заданы pазные положения (");
        text.push(30);
        text.push(31);
        text.push(')');
        showMessageText(text);
        return false;
    }
    if (!confirmed(cp866(" Пеpестановка. Вы увеpены? "))) return false;
    std::swap(journal.start[std::size_t(current - 1)], journal.start[std::size_t(current)]);
    markDirty(current, current + 1);
    journal.currentIndex = current + 1;
    journal.modified = true;
    return true;
}

void gotoNumber(int n) {
    const int count = operationCount();
    // An empty month gives 0.
    journal.currentIndex = n >= 1 && n <= count ? n : count;
}

void gotoDay(int d) {
    const int count = operationCount();
    for (int i = 1; i <= count; ++i) {
        // Relies on the month being in day order; otherwise the first match need not be the
        // earliest day.
        if (operationDay(i) >= d) {
            journal.currentIndex = i;
            return;
        }
    }
    journal.currentIndex = count;
}

}  // namespace kvl

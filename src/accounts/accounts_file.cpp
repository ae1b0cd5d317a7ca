// Loading and saving the accounts file.
#include "accounts/accounts_file.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "accounts/chart.h"
#include "accounts/balance_read.h"
#include "runtime/atomic_file.h"
#include "runtime/file_var.h"
#include "runtime/host.h"
#include "session/period.h"
#include "ui/messages.h"

namespace kvl {

namespace {

// Turns the flat run of fixed-size records in ACNT.KCH into the linked chart and writes the chart
// back in the same order. On a load readInto checks the size, readTree builds a staged ChartState
// through a RecordReader, and replaceChart puts it in place only when no damage was found.
// Otherwise unreadChart leaves the plan root alone and sets chart.fileUnread, which makes
// saveAccounts refuse the year file. A save copies each record through prepareForWrite into a
// replacement file, which is committed at the end or abandoned at the first failed write.
constexpr int siteOpenAccounts = 501, siteCloseAccounts = 502, siteSaveAccounts = 503;
constexpr int bufferRecords = 40;

enum class Damage { none, unreadable, empty, partialRecord, wrongCounts, tooDeep };

void showDamage(Damage damage) {
    switch (damage) {
        case Damage::none:
            return;
        case Damage::unreadable:
            showMessageText(cp866("Ошибка чтения файла ACNT.KCH"));
            return;
        case Damage::empty:
            showMessageText(cp866(" Файл счетов ACNT.KCH повpежден: в нем нет ни одной записи"));
            return;
        case Damage::partialRecord:
            showMessageText(cp866(" Файл счетов ACNT.KCH повpежден: неполная запись"));
            return;
        case Damage::wrongCounts:
            showMessageText(cp866(" Файл счетов ACNT.KCH повpежден: невеpное число записей"));
            return;
        case Damage::tooDeep:
            showMessageText(cp866(" Файл счетов ACNT.KCH повpежден: больше тpех уpовней"));
            return;
    }
}

// Reads the file's records in blocks of 40, never more than it was told the file holds.
class RecordReader {
  public:
    // records has to be the number the file really holds: a larger one makes the last block come
    // back short, which counts as a failed read.
    RecordReader(FileVar& f, int64_t records)
        : f_(f), left_(records), buffer_(std::make_unique<Account[]>(bufferRecords)) {}

    // False when the records are used up or a read came back short (failed() then).
    bool next(Account& out) {
        // Both are 0 at the start, so the first call fills the buffer. With 95 records the blocks
        // are 40, 40 and 15.
        if (at_ == have_) {
            if (left_ == 0) return false;
            const int want = int(std::min<int64_t>(left_, bufferRecords));
            int got = 0;
            blockRead(f_, buffer_.get(), want * accountRecordSize, &got);  // f_ counts bytes
            if (got != want * accountRecordSize) {
                failed_ = true;
                // With at_ still equal to have_, a zero here makes every later call return false
                // without reading again.
                left_ = 0;
                return false;
            }
            have_ = want;
            at_ = 0;
            left_ -= want;
        }
        out = buffer_[at_++];
        return true;
    }
    bool failed() const { return failed_; }

  private:
    FileVar& f_;
    int64_t left_;
    std::unique_ptr<Account[]> buffer_;
    int have_ = 0, at_ = 0;
    bool failed_ = false;
};

// A length byte can say up to 255 whatever the size of its field. The flag is set but never
// cleared here, so one flag gathers the whole load.
template <int N>
void clampField(ShortString<N>& s, bool* clamped) {
    if (s.len > N) {
        s.clampLength();
        *clamped = true;
    }
}

// The resets every record gets on load; links are rebuilt from the record order.
void resetOnLoad(Account& a, bool* clamped) {
    clampField(a.designation, clamped);
    clampField(a.name, clamped);
    for (int k = 0; k < parameterSlotCount; ++k)
        clampField(a.parameters[k].parameterName, clamped);
    removeBlanks(a.designation);
    a.runningDebit = 0;
    a.runningCredit = 0;
    a.reserved32 = 0;
    a.runningMonth = 0;
    // Taken after the clamp: a stored length of 200 in the 100-character name gives 100.
    a.nameLengthCopy = uint8_t(a.name.length());
    a.parent = nullptr;
    a.children = nullptr;
}

// Appends to parent's list after last; the packed link fields are assigned, never addressed.
void append(Account& parent, ChildLink*& last, AccountNode& node) {
    // last is the caller's cursor and must start as nullptr for each parent. It keeps file order
    // without walking the list.
    if (last == nullptr) {
        parent.children = &node.link;
    } else {
        last->next = &node.link;
    }
    last = &node.link;
}

// What the load mended in records it kept.
struct Repairs {
    bool lengths = false;         // length bytes beyond their fields
    bool subaccountCount = false;  // a subaccount that said it had children of its own
};

// Builds the tree from records already known to fit the file: every count is checked against
// the records left before any of them is read. A subaccount's own child count is forced to 0:
// only when the records then do not add up did it really stand for a fourth level.
Damage readTree(RecordReader& in, int64_t total, ChartState& out, Repairs* repairs) {
    bool* clamped = &repairs->lengths;
    Account& root = *out.planRoot;
    if (!in.next(root)) return Damage::unreadable;
    resetOnLoad(root, clamped);
    // The stored total is dropped and summed anew: accounts of 1250.5, 80 and -325.75 give 1004.75
    // whatever the file said.
    root.openingBalance = 0;
    root.parent = &root;
    int64_t left = total - 1;
    const int32_t accounts = root.childCount;
    if (accounts < 0 || accounts > left) return Damage::wrongCounts;
    ChildLink* lastAccount = nullptr;
    for (int32_t i = 0; i < accounts; ++i) {
        // Subaccounts may have used up what the root's count was checked against. With 3 records,
        // a root count of 2 and a first account claiming 1 subaccount, nothing is left for the
        // second account.
        if (left == 0) return Damage::wrongCounts;
        AccountNode& accountNode = newNode(out);
        Account& account = accountNode.record;
        if (!in.next(account)) return Damage::unreadable;
        --left;
        resetOnLoad(account, clamped);
        const int32_t subaccounts = account.childCount;
        if (subaccounts < 0 || subaccounts > left) return Damage::wrongCounts;
        // Cleared because the loop below adds up the subaccounts; an account without any keeps its
        // stored balance.
        if (subaccounts != 0) account.openingBalance = 0;
        ChildLink* lastSub = nullptr;
        for (int32_t j = 0; j < subaccounts; ++j) {
            AccountNode& subNode = newNode(out);
            Account& sub = subNode.record;
            if (!in.next(sub)) return Damage::unreadable;
            --left;
            resetOnLoad(sub, clamped);
            if (sub.childCount != 0) {
                sub.childCount = 0;
                sub.hasChildrenFlag = 0;
                repairs->subaccountCount = true;
            }
            account.openingBalance += sub.openingBalance;
            sub.parent = &account;
            append(account, lastSub, subNode);
        }
        account.parent = &root;
        // Has to follow the inner loop, when the account's own sum is complete.
        root.openingBalance += account.openingBalance;
        append(root, lastAccount, accountNode);
    }
    if (left == 0) return Damage::none;
    // Records are left over here. If a subaccount had claimed children, they are taken for its
    // fourth level; if none had, the counts are simply too small.
    return repairs->subaccountCount ? Damage::tooDeep : Damage::wrongCounts;
}

Damage readInto(FileVar& f, ChartState& staged, Repairs* repairs) {
    // The size comes in bytes because the file was opened with a record size of 1; that is what
    // lets a partial record show as a remainder.
    const int64_t bytes = fileSize(f);
    if (ioResult() != 0) return Damage::unreadable;
    if (bytes == 0) return Damage::empty;
    if (bytes % accountRecordSize != 0) return Damage::partialRecord;
    const int64_t total = bytes / accountRecordSize;
    if (total > INT32_MAX) return Damage::wrongCounts;
    // total includes the root, so the container does not have to grow while readTree links its
    // nodes together.
    staged.nodes.reserve(std::size_t(total));
    RecordReader in(f, total);
    return readTree(in, total, staged, repairs);
}

ChartLoad unreadChart(Damage damage) {
    showDamage(damage);
    replaceChart(ChartState());
    chart.fileUnread = true;
    return ChartLoad::failed;
}

}  // namespace

ChartLoad readAccountsFile() {
    FileVar f;
    assignFile(f, accountsFileName);
    openFile(f, "rb", 1, siteOpenAccounts);
    const int opened = ioResult();
    // Any other error means that something stands under this name, so it must not pass for a
    // missing file, after which saving is allowed.
    if (opened == ENOENT) {
        replaceChart(ChartState());
        return ChartLoad::missing;
    }
    if (opened != 0) return unreadChart(Damage::unreadable);

    ChartState staged;
    Repairs repairs;
    Damage damage = readInto(f, staged, &repairs);
    closeFile(f, siteCloseAccounts);
    // ioResult is the first operand so that it is called even when damage is already known; the
    // earlier damage then keeps its own message.
    if (ioResult() != 0 && damage == Damage::none) damage = Damage::unreadable;
    if (damage != Damage::none) return unreadChart(damage);

    replaceChart(std::move(staged));
    rebuildIndex();
    if (repairs.lengths)
        showMessageText(cp866(" Файл счетов ACNT.KCH повpежден: длины полей испpавлены"));
    if (repairs.subaccountCount)
        showMessageText(cp866(" Файл счетов ACNT.KCH повpежден: число субсчетов субсчета испpавлено"));
    return repairs.lengths || repairs.subaccountCount ? ChartLoad::repaired : ChartLoad::loaded;
}

ChartLoad loadAccounts() {
    showStatus(cp866(" Загpузка файла счетов ..."));
    const ChartLoad result = readAccountsFile();
    if (chartHooks.loadExtras != nullptr) chartHooks.loadExtras();
    showStatus(StrView());
    if (chartHooks.loadStartUpState != nullptr) chartHooks.loadStartUpState();
    // Runs after a missing or failed file too, so the lone plan root gets the same marks as a
    // loaded record.
    forEachRecord(markMonthsAbsent);
    chart.currentAccount = chart.planRoot;
    return result;
}

namespace {

// The record as the file holds it: links as flags, counts from the lists, no addresses.
void prepareForWrite(const Account& record, Account* out) {
    *out = record;
    out->designation.clampLength();
    out->name.clampLength();
    for (int k = 0; k < parameterSlotCount; ++k)
        out->parameters[k].parameterName.clampLength();
    out->nameLengthCopy = uint8_t(out->name.length());
    // The flags and the count are read from record, whose links are intact; those of the copy are
    // cleared below, so the bytes written do not depend on where the nodes lie in memory.
    out->hasParentFlag = record.parent != nullptr ? 1 : 0;
    out->hasChildrenFlag = record.children != nullptr ? 1 : 0;
    out->childCount = countChildren(record);
    out->parent = nullptr;
    out->children = nullptr;
}

// out must already hold prepareForWrite's copy, which would otherwise overwrite these values.
// Parameters are numbered from 1 for parameterValueAt but stored from index 0.
void endOfPeriodValues(const Account& record, int endMonth, Account* out) {
    out->openingBalance = balanceAt(record, endMonth);
    for (int k = 1; k <= parameterSlotCount; ++k)
        out->parameters[k - 1].openingValue = parameterValueAt(record, k, endMonth);
}

bool saveFailed(StrView text, StrView name) {
    showStatus(StrView());
    showMessageText(text + name);
    return false;
}

}  // namespace

bool saveAccounts(bool yearFile) {
    const StrView name = yearFile ? StrView(accountsFileName) : StrView(endOfPeriodAccountsName);
    // ACNT.E is not held back: it is another file, so writing it cannot destroy the accounts that
    // were not read.
    if (yearFile && chart.fileUnread) {
        showMessageText(cp866(" Файл счетов ACNT.KCH не был пpочитан, запись отменена"));
        return false;
    }
    showStatus(cp866(" Запись файла счетов..."));
    FileVar f;
    openReplacement(f, name, accountRecordSize, siteSaveAccounts);
    if (ioResult() != 0) return saveFailed(cp866("Не могу создать файл "), name);

    // A month out of range goes to the nearer end: 0 becomes 1 and 13 becomes 12.
    const int endMonth = std::clamp(period.periodEndMonth, 1, 12);
    Account out;
    bool written = true;
    forEachRecord([&](Account& record) {
        // A return leaves only this call of the lambda, so after a failure the remaining records
        // are passed over one by one.
        if (!written) return;
        if (yearFile) record.nameLengthCopy = uint8_t(record.name.length());
        prepareForWrite(record, &out);
        if (!yearFile) endOfPeriodValues(record, endMonth, &out);
        writeRecord(f, &out);
        if (ioResult() != 0) written = false;
    });
    if (!written) {
        abandonReplacement(f);
        return saveFailed(cp866("Ошибка записи в файл "), name);
    }
    if (!commitReplacement(f, yearFile ? StrView(accountsBackupName) : StrView())) {
        ioResult();
        return saveFailed(cp866("Ошибка записи в файл "), name);
    }
    // Reached only with the new file in place. ACNT.E does not clear the mark, since the year file
    // still lacks the changes.
    if (yearFile) {
        chart.changesPending = false;
    } else if (chartHooks.saveEndOfPeriodExtras != nullptr) {
        chartHooks.saveEndOfPeriodExtras();
    }
    showStatus(StrView());
    return true;
}

}  // namespace kvl

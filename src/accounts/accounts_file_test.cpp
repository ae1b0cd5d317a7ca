// Loading and saving ACNT.KCH and ACNT.E: round trips, the load rules, damaged files and failed
// saves.
#include "accounts/accounts_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <functional>

#include "accounts/chart.h"
#include "accounts/chart_fixture.h"
#include "accounts/balance_read.h"
#include "tests/support/save_faults.h"

namespace kvl {
namespace {

// Checks loading and saving against real files, mostly on a small chart of seven records: the
// root, 01 with 0101 and 0102, 51, and 60 with 6001, at indexes 0 to 6 in file order. A typical
// test saves that chart, edits the stored records or makes a step fail, resets the chart, loads or
// saves again, and compares the result, the captured messages and the bytes on disk. Messages
// gather in capture and injected faults stay in io.faults, so tests that loop over cases clear
// both between rounds.
class AccountsFile : public test::ChartTest {};

// The first save gives the reference bytes. After a reset and a load, the second save has to
// reproduce them exactly, so a byte changed on either way shows up.
TEST_F(AccountsFile, WrittenAndReadBackKeepsEveryByteAndTheOrder) {
    buildSmallChart();
    // Bytes that carry no meaning to the program must come back as they were.
    Account& building = at("0101");
    building.reserved36 = 0x12345678;
    std::memset(building.reserved214, 0xA5, sizeof building.reserved214);
    // Fills the unused tail of the 100-character name field, so that a save or load copying only
    // the used length would be noticed.
    std::memset(building.name.chars + building.name.length(), 'x', 100 - building.name.length());
    building.parameters[0].parameterName.chars[13] = 0x7E;  // beyond its length
    building.parameters[2].startValue = 3.5;
    building.parameters[2].monthChange[4] = -2;
    building.monthDebit[6] = 42;
    building.startCredit = 8;
    building.inFilter = 0;
    at("60").typeLetter = 0xAD;
    ASSERT_TRUE(saveAccounts(true));
    const std::string first = get("ACNT.KCH");
    ASSERT_EQ(first.size(), 7u * accountRecordSize);

    resetChart();
    EXPECT_EQ(loadAccounts(), ChartLoad::loaded);
    EXPECT_EQ(designationsInFileOrder(),
              (std::vector<std::string>{"План", "01", "0101", "0102", "51", "60", "6001"}));
    EXPECT_TRUE(isBookmarked(at("51")));
    EXPECT_FALSE(isBookmarked(at("60")));
    ASSERT_TRUE(saveAccounts(true));
    EXPECT_EQ(get("ACNT.KCH"), first);
    // The second save turned the first file into the backup, so both names hold the same bytes.
    EXPECT_EQ(get("ACNT.BAK"), first);

    const std::vector<Account> recs = records("ACNT.KCH");
    // The unary plus passes a copy: the macros take references, which packed fields cannot give,
    // and a byte is then printed as a number.
    EXPECT_EQ(+recs[0].hasParentFlag, 1);  // the root is its own parent
    EXPECT_EQ(+recs[0].hasChildrenFlag, 1);
    EXPECT_EQ(+recs[0].childCount, 3);
    EXPECT_EQ(+recs[2].hasChildrenFlag, 0);
    EXPECT_EQ(+recs[2].parent, nullptr);  // no addresses on disk
    EXPECT_TRUE(capture.messages.empty());
}

// The blanks are put straight into the stored records. The lookups then have to succeed under the
// joined forms, and the form with a blank must be unknown to the index.
TEST_F(AccountsFile, BlanksInStoredDesignationsAreRemovedAtEveryLevel) {
    buildSmallChart();
    ASSERT_TRUE(saveAccounts(true));
    std::vector<Account> recs = records("ACNT.KCH");
    recs[0].designation = fromUtf8("Пл ан");
    recs[1].designation = fromUtf8("0 1");
    recs[3].designation = fromUtf8(" 01 02 ");
    putRecords("ACNT.KCH", recs);

    resetChart();
    EXPECT_EQ(loadAccounts(), ChartLoad::loaded);
    EXPECT_EQ(findAccount(fromUtf8("План")), chart.planRoot);
    EXPECT_EQ(levelOf(at("01")), 1);
    EXPECT_EQ(levelOf(at("0102")), 2);
    EXPECT_EQ(findAccount(fromUtf8("0 1")), nullptr);
}

TEST_F(AccountsFile, OpeningBalancesAreSummedUpTheTreeAndRunningValuesReset) {
    buildSmallChart();
    ASSERT_TRUE(saveAccounts(true));
    std::vector<Account> recs = records("ACNT.KCH");
    recs[0].openingBalance = 12345;  // the root
    recs[1].openingBalance = 999;    // 01, whose subaccounts hold 1000 and 250.5
    recs[4].openingBalance = 80;     // 51, a leaf: kept as stored
    recs[2].runningMonth = 7;
    recs[2].runningDebit = 5;
    recs[2].reserved32 = 9;
    // Marks every month as present, with a January debit of 17 below. Unless the load marks them
    // absent again, balanceAt would give 1017 instead of 1000.
    recs[2].debitAbsentMonths = 0;
    recs[2].monthDebit[0] = 17;
    recs[2].nameLengthCopy = 99;
    putRecords("ACNT.KCH", recs);

    resetChart();
    ASSERT_EQ(loadAccounts(), ChartLoad::loaded);
    EXPECT_EQ(+at("01").openingBalance, 1250.5);
    EXPECT_EQ(+at("51").openingBalance, 80);
    // 60 contributes -325.75, the balance of its only subaccount 6001, so the root comes to
    // 1004.75 and not the stored 12345.
    EXPECT_EQ(+root().openingBalance, 1250.5 + 80 - 325.75);
    const Account& building = at("0101");
    // resetOnLoad sets 0; the 1 comes from a later step of loadAccounts.
    EXPECT_EQ(building.runningMonth, 1);
    EXPECT_EQ(+building.runningDebit, 0);
    EXPECT_EQ(+building.reserved32, 0);
    EXPECT_EQ(building.debitAbsentMonths & allMonthsBits, allMonthsBits);  // turnovers are recomputed
    EXPECT_EQ(balanceAt(building, 12), 1000);
    EXPECT_EQ(building.nameLengthCopy, building.name.length());
}

TEST_F(AccountsFile, NamesOfEveryLengthComeBack) {
    buildSmallChart();
    // The two ends of the range are tried, a name that fills the field and an empty one, then one
    // with blanks on both sides.
    const std::string full(100, 'N');
    setAccountName(at("0101"), fromUtf8(full));
    setAccountName(at("0102"), fromUtf8(""));
    setAccountName(at("6001"), fromUtf8("  Лес   @ заметка  "));
    ASSERT_TRUE(saveAccounts(true));
    resetChart();
    ASSERT_EQ(loadAccounts(), ChartLoad::loaded);
    EXPECT_EQ(toUtf8(at("0101").name), full);
    EXPECT_EQ(at("0102").name.length(), 0);
    EXPECT_EQ(toUtf8(at("6001").name), "  Лес   @ заметка  ");  // trailing blanks are part of it
    EXPECT_EQ(toUtf8(displayName(at("6001"))), " Лес");
}

TEST_F(AccountsFile, LengthBytesBeyondTheirFieldsAreCutBackWithAMessage) {
    buildSmallChart();
    ASSERT_TRUE(saveAccounts(true));
    std::vector<Account> recs = records("ACNT.KCH");
    // The fields hold 100, 10 and 14 characters, so 200, 11 and 255 are all too long, the second
    // by just one. Index 8 is the last parameter slot, which takes the clamping loop to its end.
    recs[2].name.len = 200;
    recs[5].designation.len = 11;
    recs[5].parameters[8].parameterName.len = 255;
    putRecords("ACNT.KCH", recs);

    resetChart();
    EXPECT_EQ(loadAccounts(), ChartLoad::repaired);
    // Three bad lengths in two records give one message, because the load gathers them in a single
    // flag.
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0], " Файл счетов ACNT.KCH повpежден: длины полей испpавлены");
    EXPECT_EQ(at("0101").name.len, 100);
    EXPECT_EQ(at("0101").nameLengthCopy, 100);
    EXPECT_EQ(chart.nodes.size(), 7u);
    // Account 60 is reached through the links: its designation now runs to 10 characters, so a
    // lookup by "60" would not find it.
    const Account& suppliers = *root().children->next->next->record;
    EXPECT_EQ(suppliers.designation.len, 10);
    EXPECT_EQ(suppliers.parameters[8].parameterName.len, 14);
    EXPECT_FALSE(chart.fileUnread);
}

TEST_F(AccountsFile, NoFileGivesThePlanRootAloneSilently) {
    EXPECT_EQ(loadAccounts(), ChartLoad::missing);
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(recordCount(), 1);
    EXPECT_EQ(toUtf8(root().name), "счетов");
    EXPECT_EQ(findAccount(fromUtf8("План")), chart.planRoot);
    EXPECT_EQ(root().debitAbsentMonths & allMonthsBits, allMonthsBits);
    EXPECT_EQ(root().runningMonth, 1);
    // A missing file does not set fileUnread, so this save goes ahead and writes the root's single
    // record.
    ASSERT_TRUE(saveAccounts(true));
    EXPECT_EQ(get("ACNT.KCH").size(), std::size_t(accountRecordSize));
    EXPECT_FALSE(present("ACNT.BAK"));
}

TEST_F(AccountsFile, ANameInOtherCaseIsTheSameFile) {
    buildSmallChart();
    ASSERT_TRUE(saveAccounts(true));
    ASSERT_EQ(std::rename("ACNT.KCH", "acnt.kch"), 0);
    resetChart();
    EXPECT_EQ(loadAccounts(), ChartLoad::loaded);
    EXPECT_EQ(recordCount(), 7);
    ASSERT_TRUE(saveAccounts(true));
    // The save has to replace the file under the name it already has, not put a second one beside
    // it.
    EXPECT_TRUE(present("acnt.kch"));
    EXPECT_FALSE(present("ACNT.KCH"));
}

// Every damage is the program's message and the plan root alone, and the unread file is never
// saved over.
TEST_F(AccountsFile, DamagedFilesAreReportedAndNeverReplaced) {
    using Records = std::vector<Account>;
    // Each case sets one of the two functions: damageRecords edits whole records, while
    // damageBytes cuts the raw bytes to a size that records alone could not give or to nothing.
    struct Case {
        const char* what;
        std::function<void(Records&)> damageRecords;
        std::function<void(std::string&)> damageBytes;
        std::string message;
    };
    const std::string counts = " Файл счетов ACNT.KCH повpежден: невеpное число записей";
    // The count cases stop readTree at different checks. A root count of 4 finds no record left
    // for the fourth account, INT32_MAX and -1 fail the range checks, and 60 claiming 2
    // subaccounts has only 1 record left. A doubled last record is left over at the end, and with
    // the last one missing 60 claims 1 where 0 remain.
    const std::vector<Case> cases = {
        {"truncated", nullptr, [](std::string& b) { b.resize(b.size() - 100); },
         " Файл счетов ACNT.KCH повpежден: неполная запись"},
        {"empty", nullptr, [](std::string& b) { b.clear(); },
         " Файл счетов ACNT.KCH повpежден: в нем нет ни одной записи"},
        {"root counts one more", [](Records& r) { r[0].childCount += 1; }, nullptr, counts},
        {"root counts huge", [](Records& r) { r[0].childCount = INT32_MAX; }, nullptr, counts},
        {"negative count", [](Records& r) { r[1].childCount = -1; }, nullptr, counts},
        {"account counts beyond the file", [](Records& r) { r[5].childCount = 2; }, nullptr, counts},
        {"a record too many", [](Records& r) { r.push_back(r.back()); }, nullptr, counts},
        {"a record too few", [](Records& r) { r.pop_back(); }, nullptr, counts},
        {"fourth level",
         [](Records& r) {
             // 6001 claims a child and the added record stands for it. readTree forces the claim
             // to 0 and ends with one record left, which makes it tooDeep and not wrongCounts. The
             // copy is taken with the 1 already set, so its own count is cleared afterwards.
             r[6].childCount = 1;
             r.push_back(r[6]);
             r.back().childCount = 0;
         },
         nullptr, " Файл счетов ACNT.KCH повpежден: больше тpех уpовней"},
    };
    buildSmallChart();
    ASSERT_TRUE(saveAccounts(true));
    const Records good = records("ACNT.KCH");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Records recs = good;
        // A std::function made from nullptr is empty and tests as false, so only the case's own
        // kind of damage is applied.
        if (c.damageRecords) c.damageRecords(recs);
        std::string bytes(reinterpret_cast<const char*>(recs.data()), recs.size() * sizeof(Account));
        if (c.damageBytes) c.damageBytes(bytes);
        put("ACNT.KCH", bytes);
        capture.messages.clear();
        resetChart();

        EXPECT_EQ(loadAccounts(), ChartLoad::failed);
        EXPECT_EQ(capture.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(recordCount(), 1);
        EXPECT_EQ(chart.currentAccount, chart.planRoot);
        EXPECT_EQ(findAccount(fromUtf8("01")), nullptr);

        // Makes a change pending, so that the refused save can be seen to leave both the damaged
        // bytes and the mark as they were.
        add(root(), "99", "Новый");
        EXPECT_FALSE(saveAccounts(true));
        EXPECT_EQ(get("ACNT.KCH"), bytes);
        EXPECT_TRUE(chart.changesPending);
    }
}

TEST_F(AccountsFile, ASubaccountThatSaysItHasChildrenIsRepaired) {
    buildSmallChart();
    ASSERT_TRUE(saveAccounts(true));
    std::vector<Account> recs = records("ACNT.KCH");
    ASSERT_EQ(toUtf8(recs[2].designation), "0101");
    recs[2].childCount = 3;  // the records still add up without any children of its own
    recs[2].hasChildrenFlag = 1;
    put("ACNT.KCH", std::string(reinterpret_cast<const char*>(recs.data()), recs.size() * sizeof(Account)));
    resetChart();
    // All seven records find their place without the claimed 3, so none is left over and the load
    // counts as a repair, unlike the fourth-level case above.
    EXPECT_EQ(loadAccounts(), ChartLoad::repaired);
    EXPECT_EQ(capture.messages,
              std::vector<std::string>{" Файл счетов ACNT.KCH повpежден: число субсчетов субсчета испpавлено"});
    EXPECT_EQ(recordCount(), 7);
    // Packed fields are copied out: a reference to them would be misaligned.
    const int32_t childCount = at("0101").childCount;
    const ChildLink* children = at("0101").children;
    const double opening = at("01").openingBalance;
    EXPECT_EQ(childCount, 0);
    EXPECT_EQ(children, nullptr);
    EXPECT_EQ(opening, 1250.5);
    chart.changesPending = true;
    // The load mends only the chart in memory; the corrected count reaches the file through this
    // save.
    ASSERT_TRUE(saveAccounts(true));
    const int32_t saved = records("ACNT.KCH")[2].childCount;
    EXPECT_EQ(saved, 0);
}

TEST_F(AccountsFile, AFileThatCannotBeOpenedIsAMessage) {
    // A directory under the file's name gives an error other than ENOENT, so the result is failed
    // and not missing, and saving is refused.
    ASSERT_EQ(::mkdir("ACNT.KCH", 0755), 0);
    EXPECT_EQ(loadAccounts(), ChartLoad::failed);
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Ошибка чтения файла ACNT.KCH"});
    EXPECT_TRUE(chart.fileUnread);
    EXPECT_FALSE(saveAccounts(true));
}

TEST_F(AccountsFile, AReadOnlyFileLoadsAndASaveOverItIsAMessage) {
    if (runningAsRoot()) GTEST_SKIP() << "permissions do not bind root";
    buildSmallChart();
    ASSERT_TRUE(saveAccounts(true));
    // POSIX lets a rename replace a read-only file when the directory is writable, so the refusal
    // has to come earlier, from openReplacement, as the message about creating the file shows.
    ASSERT_EQ(::chmod("ACNT.KCH", 0444), 0);
    resetChart();
    EXPECT_EQ(loadAccounts(), ChartLoad::loaded);
    setAccountName(at("51"), fromUtf8("Касса рублевая"));
    EXPECT_FALSE(saveAccounts(true));
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Не могу создать файл ACNT.KCH"});
    EXPECT_TRUE(chart.changesPending);
}

TEST_F(AccountsFile, ASaveThatCannotStartIsAMessage) {
    buildSmallChart();
    // The directory stands in the way of the replacement before any record is written, hence the
    // message about creating and not the one about writing.
    ASSERT_EQ(::mkdir("ACNT.E", 0755), 0);
    EXPECT_FALSE(saveAccounts(false));
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Не могу создать файл ACNT.E"});
}

// A save that fails at any step leaves both files byte for byte, the chart in memory and the
// change unsaved.
TEST_F(AccountsFile, AFailedSaveLeavesTheFilesAndKeepsTheChangePending) {
    struct Case {
        const char* what;
        IoFaults faults;
    };
    std::vector<Case> cases = {{"first write", {}}, {"a later write", {}}, {"sync", {}},
                               {"close", {}},       {"backup rename", {}}, {"final rename", {}}};
    // The faults are assigned by position, so a case added or moved in the list above needs its
    // index changed here.
    cases[0].faults.failWrite = 1;
    cases[1].faults.failWrite = 4;
    cases[2].faults.failSync = 1;
    cases[3].faults.failClose = 1;
    cases[4].faults.failRename = 1;
    cases[5].faults.failRename = 2;

    buildSmallChart();
    ASSERT_TRUE(saveAccounts(true));
    // Changing a name between the two saves makes the year file and its backup differ; were they
    // equal, a mix-up of the two would go unnoticed.
    setAccountName(at("51"), fromUtf8("Касса, рубли"));
    ASSERT_TRUE(saveAccounts(true));
    const std::string kch = get("ACNT.KCH"), bak = get("ACNT.BAK");
    ASSERT_NE(kch, bak);
    const std::vector<std::string> files = listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capture.messages.clear();
        setAccountName(at("60"), fromUtf8(c.what));
        io.faults = c.faults;
        EXPECT_FALSE(saveAccounts(true));
        // Taken away at once, so that the checks below and the next round's setup run without a
        // fault.
        io.faults = IoFaults();
        EXPECT_EQ(capture.messages, std::vector<std::string>{"Ошибка записи в файл ACNT.KCH"});
        EXPECT_EQ(get("ACNT.KCH"), kch);
        EXPECT_EQ(get("ACNT.BAK"), bak);
        EXPECT_EQ(listing(), files);  // no temporary left behind
        EXPECT_TRUE(chart.changesPending);
        EXPECT_EQ(toUtf8(at("60").name), c.what);
    }
    EXPECT_TRUE(saveAccounts(true));
    EXPECT_FALSE(chart.changesPending);
    // The save that succeeds makes a backup of the last good year file, not of anything from the
    // failed attempts.
    EXPECT_EQ(get("ACNT.BAK"), kch);
}

// The end-of-period file is saved as atomically as the year file: at a failure of any step the
// old ACNT.E stays byte for byte, with the message.
TEST_F(AccountsFile, AFailedEndOfPeriodSaveLeavesTheOldFile) {
    buildSmallChart();
    ASSERT_TRUE(saveAccounts(false));
    const std::string old = get("ACNT.E");
    const std::vector<std::string> files = listing();
    for (const test::SaveFault& c : test::everySaveStep) {
        SCOPED_TRACE(c.what);
        capture.messages.clear();
        // The new balance would change the bytes of ACNT.E if a save got through; with an
        // unchanged chart the comparison with the old file would prove nothing.
        setOpeningBalance(at("51"), 99);
        test::injectFault(c);
        EXPECT_FALSE(saveAccounts(false));
        // Makes sure that the save failed at the step meant, and that no case passes without its
        // fault having been met.
        EXPECT_TRUE(test::faultReached(c));
        io.faults = IoFaults();
        EXPECT_EQ(capture.messages, std::vector<std::string>{"Ошибка записи в файл ACNT.E"});
        EXPECT_EQ(get("ACNT.E"), old);
        EXPECT_EQ(listing(), files);
    }
    EXPECT_TRUE(saveAccounts(false));
    EXPECT_NE(get("ACNT.E"), old);
}

TEST_F(AccountsFile, EndOfPeriodFileHoldsEndMonthValuesByRecord) {
    buildSmallChart();
    // Two subaccounts of one designation, as an old file may hold: each keeps its own balance.
    Account& other = at("6001");
    renameAccount(other, fromUtf8("0101"));
    // Found through the list of 01, since the designation 0101 now belongs to two records.
    Account& building = *at("01").children->record;
    ASSERT_EQ(toUtf8(building.name), "Здание");
    // Bit m stands for month m, and a cleared bit means that the month is present: January and
    // April here, February for the credit below.
    building.debitAbsentMonths = uint16_t(0xFFFF & ~(1 << 1) & ~(1 << 4));
    building.creditAbsentMonths = uint16_t(0xFFFF & ~(1 << 2));
    building.monthDebit[0] = 100;  // January
    building.monthDebit[3] = 999;  // April: after the period
    building.monthDebit[1] = 7;    // February, absent
    building.monthCredit[1] = 30;  // February
    building.runningMonth = 3;
    building.runningDebit = 5;
    building.parameterAbsentMonths[1] = uint16_t(0xFFFF & ~(1 << 2) & ~(1 << 5));
    building.parameters[1].monthChange[1] = 20;  // February
    building.parameters[1].monthChange[4] = 50;  // May
    other.creditAbsentMonths = uint16_t(0xFFFF & ~(1 << 3));
    other.monthCredit[2] = 4;  // March
    period.periodEndMonth = 3;
    int extrasWritten = 0;
    // A static can be used in a lambda without captures, the kind that converts to a plain
    // function pointer.
    static int* written;
    written = &extrasWritten;
    chartHooks.saveEndOfPeriodExtras = [] { ++*written; };
    ASSERT_TRUE(saveAccounts(true));
    const std::string kch = get("ACNT.KCH");
    // Set again because the year save has just cleared it; the end-of-period save has to leave it
    // set.
    chart.changesPending = true;

    ASSERT_TRUE(saveAccounts(false));
    EXPECT_EQ(extrasWritten, 1);
    EXPECT_EQ(get("ACNT.KCH"), kch);
    EXPECT_FALSE(present("ACNT.BAK"));
    EXPECT_TRUE(chart.changesPending);
    // The end-of-period values went into the copy being written, so the record in memory keeps its
    // opening values.
    EXPECT_EQ(+building.openingBalance, 1000);
    EXPECT_EQ(+building.parameters[1].openingValue, 1000);

    const std::vector<Account> e = records("ACNT.E"), year = records("ACNT.KCH");
    ASSERT_EQ(e.size(), year.size());
    // January's 100 less February's credit of 30, plus the running debit of 5, gives 1075.
    // February's debit of 7 is marked absent and April's 999 lies after March, so neither counts.
    EXPECT_EQ(+e[2].openingBalance, 1000 + 100 - 30 + 5);
    EXPECT_EQ(+e[2].parameters[0].openingValue, 1);
    // February's 20 is added to the opening 1000; May's 50 lies beyond the period.
    EXPECT_EQ(+e[2].parameters[1].openingValue, 1020);
    // Only this record's own March credit of 4 is taken off, though it shares its designation with
    // the other.
    EXPECT_EQ(+e[6].openingBalance, -325.75 - 4);
    for (std::size_t i = 0; i < e.size(); ++i) {
        Account expected = year[i];
        // The opening values are copied over from ACNT.E, so that the byte comparison below covers
        // everything else in the record, which must match the year file.
        expected.openingBalance = e[i].openingBalance;
        for (int k = 0; k < parameterSlotCount; ++k)
            expected.parameters[k].openingValue = e[i].parameters[k].openingValue;
        EXPECT_EQ(std::memcmp(&expected, &e[i], sizeof(Account)), 0) << "record " << i;
    }
}

}  // namespace
}  // namespace kvl

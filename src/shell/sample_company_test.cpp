// The sample company: the books it writes read back through the program's loaders and follow the
// tree, a directory with books is refused untouched, and a fault in the sources writes nothing.
#include "shell/sample_company.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/accounts_file.h"
#include "accounts/chart.h"
#include "session/rebuild_marks.h"
#include "forms/form_files.h"
#include "journal/loaded_month.h"
#include "journal/month_file.h"
#include "rules/rules_file.h"
#include "rules/rules_state.h"
#include "shell/main_loop.h"
#include "session/options.h"
#include "shell/options_file.h"
#include "session/period.h"
#include "tests/support/file_test_dir.h"
#include "tests/support/save_faults.h"

namespace kvl {
namespace {

// Writes the sample company to disk, then checks it through the loaders a session uses. Chart,
// rules, period, journal and options are globals, so the fixture resets them around each test, and
// tests that need the books enter the new directory first, since the loaders take no path. The
// chart is read before the rules tree and the tree before the months, as an operation's path is
// checked against both. The other tests look only at the disk and the error text: refused
// directories, failing saves, altered sources and forms.
constexpr int sampleYear = 2031;  // the virtual clock's year, so the month files are 2031MM.KOM

class SampleCompany : public test::FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        // The year is set before any books are written, because later checks compare the year
        // found from the files and the days of each month with sampleYear.
        capture.clock.civil.year = sampleYear;
        resetBooks();
    }
    void TearDown() override {
        resetBooks();
        FileTest::TearDown();
    }
    // Runs before and after each test, so neither accounts left by an earlier test nor those of
    // this one can change a record count or a lookup elsewhere.
    static void resetBooks() {
        resetOptions();
        resetPeriod();
        resetRebuildMarks();
        resetChartHooks();
        resetChart();
        resetRules();
        resetJournal();
    }

    // Writes the embedded sample into dir and makes dir the working directory, for the loaders.
    void writeAndEnter(const std::string& dir) {
        // The write comes before the chdir because dir may be relative to the present directory.
        // Afterwards a test names the files without dir, as in get("BALANCE.RPT"). The ASSERT
        // macros return from the function they stand in, which is why this one is void.
        std::string error;
        ASSERT_EQ(writeSampleCompany(dir, &error), 0) << error;
        ASSERT_EQ(::chdir(dir.c_str()), 0);
    }

    static std::string cwd() {
        char buf[PATH_MAX];
        return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
    }

    // The words of a posting line.
    static std::vector<std::string> words(const RuleNode& posting) {
        std::vector<std::string> out;
        std::string word;
        // The added space ends the last word, which would otherwise stay in word and be lost. "90
        // @41" gives "90" and "@41"; a run of spaces adds no empty words, so w[k][0] in
        // choiceAccounts always has a character to read.
        for (char c : toUtf8(posting.text) + " ") {
            if (c != ' ') {
                word += c;
            } else if (!word.empty()) {
                out.push_back(word);
                word.clear();
            }
        }
        return out;
    }

    // False for an unknown designation as well, so callers may pass text cut from a branch name or
    // a posting without looking it up first.
    static bool isAccountWithSubaccounts(const std::string& designation) {
        const Account* a = findAccount(fromUtf8(designation));
        return a != nullptr && isAccount(*a) && hasChildren(*a);
    }

    // Every node of the tree in pre-order.
    static void collect(const RuleNode& n, std::vector<const RuleNode*>* out) {
        // The list holds pointers into the tree and owns nothing, so it is good only until the
        // rules are loaded again or reset.
        out->push_back(&n);
        for (int s = 1; s <= ruleSlots; ++s)
            if (const RuleNode* c = n.child(s)) collect(*c, out);
    }

    // The accounts whose subaccounts the postings of a group choose: "@code" as debit or credit,
    // each account once, since a later posting takes the subaccount already chosen.
    static std::vector<std::string> choiceAccounts(const RuleNode& group) {
        // The order of first use matters: pathFault matches the accounts one by one with the path
        // elements after the walk. Postings "90 @41" and "@41 60" give just "41", so the path
        // needs one subaccount for the group. Only the first two words are looked at, as an "@"
        // further on chooses nothing.
        std::vector<std::string> out;
        for (int s = 1; s <= ruleSlots; ++s) {
            const RuleNode* p = group.child(s);
            if (p == nullptr) continue;
            const std::vector<std::string> w = words(*p);
            for (std::size_t k = 0; k < 2 && k < w.size(); ++k)
                if (w[k][0] == '@' && std::find(out.begin(), out.end(), w[k].substr(1)) == out.end())
                    out.push_back(w[k].substr(1));
        }
        return out;
    }

    // Why op's path does not follow the loaded tree, or empty when it does: each branch element
    // names a child of the node reached, a question answers the question branch there, and the
    // elements after the walk choose subaccounts of the @-accounts of the posting group.
    static std::string pathFault(const Operation& op) {
        // Needs the chart and the rules loaded. The index i stands at the next unread element and
        // is raised as soon as one is taken, so messages built after that count elements from 1.
        const RuleNode* node = rules.rulesRoot.get();
        int i = 0;
        while (node->hasBranchChild()) {
            if (i == pathLength) return "the path ends inside the tree";
            const PathElement& e = op.path[i++];
            const std::string where = " at element " + std::to_string(i);
            if (elementKind(e) == ElementKind::question) {
                const RuleNode* q = nullptr;
                // The loop keeps the last child it meets, which is the question only when there is
                // a single child. childCount() is therefore tested first, before q is used.
                for (int s = 1; s <= ruleSlots; ++s)
                    if (node->child(s) != nullptr) q = node->child(s);
                if (node->childCount() != 1 || q->name.at(1) != '?')
                    return "an answer without a question" + where;
                // The key is "?" and the first nine characters of the text after the name's first
                // space: "?A Warehouse stock" gives "?Warehouse". The cut is made on the code page
                // 866 string, where a Cyrillic letter is one byte; nine bytes of UTF-8 would hold
                // only four such letters and a half.
                const std::string name = toUtf8(q->name), key = toUtf8(questionKey(e));
                const std::string text = name.substr(name.find(' ') + 1);
                if (key != "?" + toUtf8(copySub(fromUtf8(text), 1, 9)))
                    return "the key " + key + " is not" + where;
                // Two questions can share their first nine characters, so the variable letter,
                // third in line after the position count starts at 1 with "?", is compared
                // separately.
                if (elementBytes(e)[questionLetterAt] != q->name.at(2)) return "another variable" + where;
                if (questionAnswer(e).empty()) return "an empty answer" + where;
                node = q;
                continue;
            }
            if (elementKind(e) != ElementKind::branch) return "no branch" + where;
            const RuleNode* child = findChild(*node, e);
            if (child == nullptr)
                return "no branch \"" + toUtf8(e) + "\" below \"" + toUtf8(node->name) + "\"";
            // Going down one level per element makes the loop end at the first node without branch
            // children, which must then hold the postings.
            node = child;
        }
        if (!node->hasPostingChild()) return "the path ends at a branch without postings";
        for (const std::string& account : choiceAccounts(*node)) {
            // The length is tested before op.path[i] is read, since the walk may have used up the
            // whole path. The subaccount must belong to exactly the account the posting names, so
            // one of 60 does not serve for "@70".
            if (i == pathLength || elementKind(op.path[i]) != ElementKind::subaccount)
                return "no subaccount of " + account;
            const Account* sub = findAccount(subaccountDesignation(op.path[i++]));
            if (sub == nullptr || !isSubaccount(*sub) || toUtf8(sub->parent->designation) != account)
                return "element " + std::to_string(i) + " is no subaccount of " + account;
        }
        // Whatever the walk and the choices did not use must be empty. Here i has not been raised
        // past the element, hence the i + 1 in the message.
        for (; i < pathLength; ++i)
            if (elementKind(op.path[i]) != ElementKind::empty)
                return "element " + std::to_string(i + 1) + " is left over";
        return std::string();
    }
};

TEST_F(SampleCompany, WritesBooksThatTheLoadersReadWithoutAMessage) {
    // A session's own chart must come through unchanged, and so must the working directory.
    addChild(*chart.planRoot, fromUtf8("51"), fromUtf8("Касса сеанса"));
    // Cleared after the account is added, so that the check below speaks only of what the writing
    // did.
    chart.changesPending = false;
    const std::string home = cwd();

    writeAndEnter("new/books");  // a directory that does not exist yet, two levels deep
    // Two records are the plan root and the account 51 added above. A sample built in the
    // session's own chart would raise the count.
    EXPECT_EQ(recordCount(), 2);
    EXPECT_FALSE(chart.changesPending);
    EXPECT_EQ(rules.rulesRoot->childCount(), 0);
    EXPECT_EQ(home + "/new/books", cwd());

    EXPECT_EQ(readAccountsFile(), ChartLoad::loaded);
    EXPECT_EQ(loadRules(), RuleFileStatus::read);
    EXPECT_EQ(findWorkingYear(), sampleYear);
    // loadMonth is given only a month, so the year must be in period before the loop.
    period.workingYear = findWorkingYear();
    std::vector<int> months;
    // The first nine months must load as well, with no operations; that is what leaves just 10, 11
    // and 12 in the list.
    for (int m = 1; m <= 12; ++m) {
        ASSERT_TRUE(loadMonth(m));
        if (operationCount() > 0) months.push_back(m);
    }
    EXPECT_EQ(months, (std::vector<int>{10, 11, 12}));
    loadOptions();
    EXPECT_EQ(toUtf8(options.userName), "NOSTAMP");  // the comments carry no stamps
    readCompanyLabel();
    const std::string label = toUtf8(mainLoop.companyLabel);
    const std::string_view source = embeddedSampleSources().label;  // its first line that is no comment
    std::string expected;
    // An empty line leaves expected empty and the search goes on. For a last line without a line
    // feed, find gives npos, which min turns into the end of the text, and the next at ends the
    // loop.
    for (std::size_t at = 0; expected.empty() && at < source.size();) {
        const std::size_t end = std::min(source.find('\n', at), source.size());
        if (source[at] != ';') expected = source.substr(at, end - at);
        at = end + 1;
    }
    EXPECT_EQ(label, expected + " ");
    EXPECT_TRUE(capture.messages.empty()) << capture.messages.front();
}

TEST_F(SampleCompany, OpeningBalancesOfThePlanSumToZero) {
    writeAndEnter("books");
    ASSERT_EQ(readAccountsFile(), ChartLoad::loaded);
    double total = 0;
    int nonZero = 0, withSubaccounts = 0;
    forEachRecord([&](const Account& a) {
        if (isPlanRoot(a)) return;
        if (hasChildren(a)) ++withSubaccounts;
        // Only accounts without subaccounts are added, so an amount shown both on an account and
        // on its subaccounts cannot count twice.
        if (hasChildren(a) || a.openingBalance == 0) return;
        total += a.openingBalance;
        ++nonZero;
    });
    // The balances are doubles, so the sum may miss zero by a rounding error. Half of 0.01 is the
    // limit: a difference of a single hundredth still fails.
    EXPECT_LT(std::fabs(total), 0.005);
    EXPECT_GE(nonZero, 10);
    EXPECT_GE(withSubaccounts, 5);
}

TEST_F(SampleCompany, TreeHasAQuestionACycleAndAtPostings) {
    writeAndEnter("books");
    ASSERT_EQ(readAccountsFile(), ChartLoad::loaded);
    ASSERT_EQ(loadRules(), RuleFileStatus::read);
    std::vector<const RuleNode*> nodes;
    collect(*rules.rulesRoot, &nodes);
    int questions = 0, cycles = 0, atPostings = 0;
    for (const RuleNode* n : nodes) {
        // Counted only as its parent's sole child, the same condition pathFault sets for an
        // answer.
        if (n->isBranch() && n->name.at(1) == '?' && n->parent->childCount() == 1) ++questions;
        // Positions in a name count from 1, so the copy from 2 drops the "#": "#70" gives "70",
        // which must have subaccounts for the cycle to run over.
        if (n->isBranch() && n->name.at(1) == '#' && n->hasPostingChild() &&
            isAccountWithSubaccounts(toUtf8(copySub(n->name, 2, 10))))
            ++cycles;
        if (n->isPosting())
            for (const std::string& account : choiceAccounts(*n->parent))
                if (isAccountWithSubaccounts(account)) {
                    ++atPostings;
                    // Counts a posting once even if its group chooses from several accounts.
                    break;
                }
    }
    EXPECT_GE(questions, 1);
    EXPECT_GE(cycles, 1);
    EXPECT_GE(atPostings, 1);
}

TEST_F(SampleCompany, EveryOperationFollowsTheTree) {
    writeAndEnter("books");
    ASSERT_EQ(readAccountsFile(), ChartLoad::loaded);
    ASSERT_EQ(loadRules(), RuleFileStatus::read);
    period.workingYear = sampleYear;
    int operations = 0, withChoices = 0, withAnswers = 0;
    for (int m = 10; m <= 12; ++m) {
        ASSERT_TRUE(loadMonth(m));
        for (int i = 1; i <= operationCount(); ++i) {
            const Operation op = operationAt(i);
            ++operations;
            EXPECT_GE(op.day, 1);
            EXPECT_LE(op.day, daysInMonth(m, sampleYear));
            // For the first operation this asks for operationDay(0), which must give a day no
            // later than any real one. Equal days are allowed.
            EXPECT_GE(op.day, operationDay(i - 1)) << "month " << m << " is not sorted";
            EXPECT_EQ(pathFault(op), "") << "month " << m << ", operation " << i << " " << toUtf8(op.comment);
            for (const PathElement& e : op.path) {
                withChoices += elementKind(e) == ElementKind::subaccount;
                withAnswers += elementKind(e) == ElementKind::question;
            }
        }
    }
    EXPECT_GE(operations, 30);
    EXPECT_LE(operations, 60);
    EXPECT_GT(withChoices, 0);
    EXPECT_GT(withAnswers, 0);
    EXPECT_TRUE(capture.messages.empty()) << capture.messages.front();
}

TEST_F(SampleCompany, DirectoryWithBooksIsRefusedAndLeftUntouched) {
    // The mixed letter cases show that the names are recognised whatever their case, as "cas.rul"
    // stands for CAS.RUL. The text file is the counterexample: it does not stop the writing and
    // must survive it.
    const struct {
        const char* file;
        bool refused;
    } cases[] = {
        {"ACNT.KCH", true}, {"cas.rul", true}, {"203110.kom", true},
        {"OLD.Kom", true},  {"Kvl.Opt", true}, {"notes.txt", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string dir = "held" + std::to_string(++n);
        ASSERT_TRUE(std::filesystem::create_directory(dir));
        put(dir + "/" + c.file, "keep");
        std::string error;
        const int status = writeSampleCompany(dir, &error);
        EXPECT_EQ(get(dir + "/" + c.file), "keep") << c.file;
        if (!c.refused) {
            EXPECT_EQ(status, 0) << c.file << ": " << error;
            EXPECT_TRUE(present(dir + "/ACNT.KCH")) << c.file;
            continue;
        }
        EXPECT_EQ(status, 1) << c.file;
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
        EXPECT_NE(error.find(dir), std::string::npos) << error;
        // The kept contents alone would not show files added beside the old one, so the directory
        // is counted too.
        std::size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            EXPECT_EQ(entry.path().filename().string(), c.file);
            ++entries;
        }
        EXPECT_EQ(entries, 1u) << c.file;
    }
}

// The company appears whole or not at all: a failure at any save leaves neither a part of it nor
// its staging folder, and the next demo goes through.
TEST_F(SampleCompany, AFailureHalfWayLeavesNoPartOfTheCompany) {
    struct Case {
        const char* what;
        // A pointer to the counter the case sets. With failRename at 2 the first rename passes and
        // the second fails, so the numbers depend on the order in which the sample is saved: a
        // save added ahead of them moves a case to another file.
        int IoFaults::*fault;
        int nth;
    };
    const Case cases[] = {
        {"the first write", &IoFaults::failWrite, 1},
        {"the rules file put in place", &IoFaults::failRename, 2},
        {"a month file flushed", &IoFaults::failSync, 4},
        {"the options put in place, last", &IoFaults::failRename, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        io.faults = IoFaults();
        io.faults.*c.fault = c.nth;
        std::string error;
        EXPECT_EQ(writeSampleCompany("co", &error), 1);
        // The counter runs down to 0 when the fault strikes. Anything left means the write failed
        // for another reason, or that there were fewer such calls than nth.
        EXPECT_EQ(io.faults.*c.fault, 0) << "the fault was not reached";
        EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
        EXPECT_EQ(listing(), std::vector<std::string>{});
    }
    io.faults = IoFaults();
    std::string error;
    ASSERT_EQ(writeSampleCompany("co", &error), 0) << error;
    EXPECT_EQ(listing(), std::vector<std::string>{"co"});
    EXPECT_TRUE(present("co/ACNT.KCH"));
    EXPECT_TRUE(present("co/KVL.OPT"));
}

// An empty folder is replaced whole, keeping its permissions; one with other files gets the books
// beside them.
TEST_F(SampleCompany, AnExistingFolderGetsTheCompanyWithNothingLeftBeside) {
    ASSERT_TRUE(std::filesystem::create_directory("empty"));
    // The mode is set explicitly because the one given by create_directory depends on the umask.
    // 0750 differs from the usual 0755, so a folder made anew with default permissions would be
    // noticed.
    ASSERT_EQ(::chmod("empty", 0750), 0);
    ASSERT_TRUE(std::filesystem::create_directory("notes"));
    put("notes/read.me", "keep");
    std::string error;
    // The trailing slash is deliberate: the path must lead to the same folder as "empty".
    ASSERT_EQ(writeSampleCompany("empty/", &error), 0) << error;
    ASSERT_EQ(writeSampleCompany("notes", &error), 0) << error;
    EXPECT_EQ(listing(), (std::vector<std::string>{"empty", "notes"}));
    struct stat st;
    ASSERT_EQ(::stat("empty", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    for (const char* dir : {"empty", "notes"}) {
        EXPECT_TRUE(present(std::string(dir) + "/ACNT.KCH")) << dir;
        EXPECT_TRUE(present(std::string(dir) + "/CAS.RUL")) << dir;
    }
    EXPECT_EQ(get("notes/read.me"), "keep");
}

TEST_F(SampleCompany, AFailedLabelSaveLeavesTheOldLabel) {
    put("KVL.LBL", "ООО Старое\r\n");
    for (const test::SaveFault& c : test::everySaveStep) {
        SCOPED_TRACE(c.what);
        test::injectFault(c);
        EXPECT_FALSE(writeCompanyLabel(fromUtf8("ООО Новое")));
        EXPECT_TRUE(test::faultReached(c));
        EXPECT_EQ(get("KVL.LBL"), "ООО Старое\r\n");
        // The listing also catches a temporary file left beside the label after the failed step.
        EXPECT_EQ(listing(), std::vector<std::string>{"KVL.LBL"});
    }
    io.faults = IoFaults();
    EXPECT_TRUE(writeCompanyLabel(fromUtf8("ООО Новое")));
    const Str written = fromUtf8("ООО Новое\r\n");  // the file holds code page 866
    EXPECT_EQ(get("KVL.LBL"), std::string(reinterpret_cast<const char*>(written.chars), written.len));
}

TEST_F(SampleCompany, FaultInTheSourcesNamesItsLineAndWritesNothing) {
    const SampleSources good = embeddedSampleSources();
    const struct {
        std::string_view SampleSources::*source;
        const char* file;
        const char* from;
        const char* to;
        const char* problem;  // after "demo/<file>:<line>: ", or "demo/<file>: " for the whole file
        // Set when no single line is at fault. Raising one balance from -2461450.00 to -2461449.00
        // moves the total from 0 to 1.00, and the message names just the file.
        bool wholeFile = false;
    } cases[] = {
        {&SampleSources::accounts, "accounts.txt", "-2461450.00", "-2461449.00",
         "the opening balances sum to 1.00, not to 0", true},
        {&SampleSources::accounts, "accounts.txt", "  6203 |   |", "  62 |   |",
         "designation \"62\" is taken"},
        {&SampleSources::rules, "rules.txt", "= 90 @41 (C)", "= 90 @44 (C)",
         "\"@44\" names no account with subaccounts"},
        {&SampleSources::rules, "rules.txt", "#70", "#44",
         "a cycle branch is \"#\" and an account with subaccounts"},
        {&SampleSources::operations, "operations.txt", "Касса / Получено из банка",
         "Касса / Получено из кассы", "no branch \"Получено из кассы\" below \"Касса\""},
        {&SampleSources::operations, "operations.txt", "Выплата из кассы / @7001", "Выплата из кассы / @6001",
         "\"@6001\" is not \"@\" and a subaccount of 70"},
        {&SampleSources::operations, "operations.txt", "| Банк / Комиссия банка |", "| Банк |",
         "the kind stops at branch \"Банк\""},
    };
    for (const auto& c : cases) {
        const std::string_view text = good.*c.source;
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string_view::npos) << c.from;
        // The sources hold string views, so this string must live until writeSampleCompany has
        // returned.
        const std::string changed =
            std::string(text.substr(0, at)) + c.to + std::string(text.substr(at + std::strlen(c.from)));
        SampleSources sources = good;
        sources.*c.source = changed;
        const std::string line = std::to_string(1 + std::count(text.begin(), text.begin() + long(at), '\n'));
        const std::string prefix = "demo/" + std::string(c.file) + (c.wholeFile ? "" : ":" + line) + ": ";

        std::string error;
        EXPECT_EQ(writeSampleCompany("out", sources, &error), 1) << c.to;
        // Only the beginning is compared, so the message may go on after the problem.
        EXPECT_EQ(error.substr(0, prefix.size() + std::strlen(c.problem)), prefix + c.problem);
        EXPECT_FALSE(present("out")) << c.to;
        // The one record is the plan root. It must stay alone even when the fault lies in the
        // operations, which are checked against accounts already read.
        EXPECT_EQ(recordCount(), 1) << "the chart of the session changed";
    }
}

// The sample's own forms: the balance sheet, the turnover sheet and the invoice, in code page 866
// with CR LF, each compiling as the forms screen compiles it; a form of the user's own under
// one of their names is kept.
TEST_F(SampleCompany, WritesItsFormsThatCompile) {
    writeAndEnter("books");
    // Twenty bytes are the 18 characters of the heading with CR and LF. In UTF-8 its 14 Cyrillic
    // letters would take two bytes each and the comparison would fail.
    const std::string first = get("BALANCE.RPT").substr(0, 20);
    EXPECT_EQ(first, std::string(StrView(cp866("* Баланс за период")).text()) + "\r\n");
    // The compiler looks the forms' account codes up in the chart.
    ASSERT_EQ(readAccountsFile(), ChartLoad::loaded);
    for (const char* name : {"BALANCE", "OBOROT", "INVOICE"}) {
        Form form;
        EXPECT_TRUE(compileForm(Str::fromBytes(name), true, &form)) << name << ": " << toUtf8(formError.errorText)
                                                                     << " at line " << formError.errorLine;
    }
}

TEST_F(SampleCompany, KeepsAFormOfTheUsersOwn) {
    ASSERT_TRUE(std::filesystem::create_directory("books"));
    // A form does not count as books, so the directory is accepted; the sample's form of that name
    // is left out while the others are still added.
    put("books/BALANCE.RPT", "* mine\r\n");
    writeAndEnter("books");
    EXPECT_EQ(get("BALANCE.RPT"), "* mine\r\n");
    EXPECT_TRUE(present("INVOICE.RPT"));
}

}  // namespace
}  // namespace kvl

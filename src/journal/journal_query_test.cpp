// The journal query on a fixture year: every selector, the key query, grouping, the O-form, the
// error lines, and month files that are short, missing or newer than the day index.
#include "journal/journal_query.h"

#include <filesystem>
#include <string>
#include <vector>

#include "journal/operation_index.h"
#include "journal/test_operations.h"

namespace kvl {
namespace {

using test::branch;
using test::JournalTest;
using test::operation;
using test::question;
using test::subaccount;

// The lines as UTF-8 with the middle dot shown as "·".
std::vector<std::string> query(const char* utf8) {
    std::vector<std::string> out;
    // Text is converted on the way in and on the way out, so the tests can hold queries and
    // expected lines in UTF-8 on both sides.
    for (const std::string& line : journalQueryLines(fromUtf8(utf8)))
        out.push_back(cp866ToUtf8(line, false));
    return out;
}

// Each test starts from a freshly saved year, with IVAN as the current user and 5 January as the
// working day. The expected codes and record numbers follow the order in which SetUp stamps and
// saves, so an operation inserted or moved there shifts A001, C011 and the rest throughout the
// tests.
class JournalQueryTest : public JournalTest {
  protected:
    void SetUp() override {
        JournalTest::SetUp();
        period.workingYear = 2008;
        // An operation fills exactly this many lines in the long form. With 3, a short path takes
        // one row, the comment the next, and a blank line makes up the third.
        options.linesPerOperation = 3;
        workingDate = WorkingDate{5, 1, 2008};
        // January: three users' operations over four days; March: a group.
        saveMonthOf(1, {by("IVAN", 1, operation(3, 0, 100, "аванс", {branch("Касса"), branch("Приход")})),
                        by("IVAN", 1, operation(5, -1, 250.5, "за бумагу",
                                                {branch("Касса"), branch("Расход"), subaccount("60.1", "Бумага ООО")})),
                        by("PETR", 1, operation(5, 0, 70, "проезд",
                                                {branch("Банк"), question("?Сумма кре", 'S', '?', "долг 5")})),
                        by("IVAN", 1, operation(5, 1, 30, "", {branch("null")})),
                        by("ANNA", 1, operation(20, 0, 1e6, "большая", {branch("<01.08"), branch("Банк")}))});
        // The marks { and } carry zero amounts and enclose two real operations, so a total of 25
        // can only come from 10 + 15.
        saveMonthOf(3, {by("IVAN", 3, operation(1, 0, 0, "начало", {branch("{")})),
                        by("IVAN", 3, operation(2, 0, 10, "первая", {branch("Касса"), branch("Приход")})),
                        by("IVAN", 3, operation(3, 0, 15, "вторая",
                                                {branch("Касса"), branch("Расход"), subaccount("60.1", "Бумага")})),
                        by("IVAN", 3, operation(4, 0, 0, "конец", {branch("}")}))});
        // by() leaves its last user in the options, so the name is set again here. Queries with
        // neither USER nor ALL depend on it.
        options.userName = cp866("IVAN");
        // A query falls back on this date for what it leaves out: "10,5" is checked against
        // January, and the blank query lists day 5.
        workingDate = WorkingDate{5, 1, 2008};
    }
    // op stamped by user in month as a new operation would be.
    Operation by(const char* user, int month, Operation op) {
        // The name has to be in place before the comment is stamped, because the stamp carries it,
        // as in "·PETR·1503102030·AAAA-003".
        options.userName = fromUtf8(user);
        op.comment = stampComment(op.comment, month, ++stamped_);
        return op;
    }
    // Runs on through all months of one test, so no two operations are stamped with the same
    // number. The braced lists passed to saveMonthOf are evaluated left to right, which keeps the
    // numbers in record order.
    int stamped_ = 0;
};

// The codes of the operations an O-form query writes, in order ("A001" for AAA-001 of January).
std::vector<std::string> codes(const char* utf8) {
    std::vector<std::string> out;
    for (const std::string& line : query(utf8)) {
        // rfind with position 0 is a test for the beginning of the line, not a search.
        if (line.rfind("O ", 0) != 0) {
            out.push_back(line);  // a heading, a footer or an error, shown as it is
            continue;
        }
        // The search runs from the end because the stamp comes last, after the path and the
        // comment. In "·CAAA-012·" it finds the second letter of the code, so at - 1 gives the
        // month letter C and at + 4 the digits 012. The line begins with "O ", so at - 1 can't
        // fall before its start.
        const std::size_t at = line.rfind("AAA-");
        out.push_back(at == std::string::npos ? line : line.substr(at - 1, 1) + line.substr(at + 4, 3));
    }
    // Only an O-form heading is dropped. An error stands alone without a heading and so stays in
    // the result.
    if (!out.empty() && out.front().find("(O-фоpма)") != std::string::npos) out.erase(out.begin());
    return out;
}

// The small "p" in the expected messages and month names is the Latin letter, while fixture names
// such as "Приход" have the Cyrillic one. Retyped with the other letter, a string looks the same
// but no longer matches.
const char* const none = "                     Нет опеpаций в указанном интеpвале";

TEST_F(JournalQueryTest, EachErrorIsOneLine) {
    const char* const syntax = "E-29: ошибка синтаксиса команды J";
    const char* const dates = "E-30: ошибка интеpвала дат в команде J";
    const char* const combined = "E-29: сочетание KEY с дpугими уточнениями или повтоpное KEY";
    // Each pair is a query and the only line it may give, with no heading before it. "MC=2 30"
    // fails because February 2008 has 29 days, KEY=C5 because March holds four records, and KEY=B1
    // because February has no file. "10,5" is refused inside one month, though "MC=1,3 ALL 5,2" is
    // valid below, its second day belonging to March.
    const char* const cases[][2] = {
        {"O O", syntax},
        {"O {", syntax},
        {"} O", syntax},
        {"USER=IVAN ALL", syntax},
        {"ALL USER=IVAN", syntax},
        {"SUM=1,2 SUM=3", syntax},
        {"MC=1 MC=2", syntax},
        {"FOO", syntax},
        {"MC=", syntax},
        {"5,", syntax},
        {"1.5", syntax},
        {"WORD=\xc2\xb7за", syntax},  // no closing dot
        {"PATH=", syntax},
        {"PATH=a·b·c·d·e·f·g·h·i·j·k·l·m", syntax},
        {"MC=1 KEY=A1", combined},
        {"KEY=A1 MC=1", combined},
        {"KEY=A1 KEY=A2", combined},
        {"USER=IVAN,PETR,ivan", "E-32: имя пользователя в команде J указано более одного pаза"},
        {"KEY=", "E-17: непpавильно указан ключ"},
        {"KEY=5", "E-17: непpавильно указан ключ"},
        {"KEY=M1", "E-18: ошибочный ключ M1"},
        {"KEY=A1234567", "E-18: ошибочный ключ A1234567"},
        {"KEY=AAB-12", "E-18: ошибочный ключ AAB-12"},
        {"KEY=C5", "E-25: номеp записи 5 выходит за гpаницы файла"},
        {"KEY=A0", "E-25: номеp записи 0 выходит за гpаницы файла"},
        {"KEY=B1", "E-25: нет опеpации с ключом B1"},
        {"KEY=AZZZ-999", "E-25: нет опеpации с ключом AZZZ-999"},
        {"MC=13", dates},
        {"MC=0", dates},
        {"MC=3,2", dates},
        {"MC=2 30", dates},
        {"10,5", dates},
        {"0", dates},
        {"MC=1,3 5,32", dates},  // the second day is checked against March
        {"MC=1,2 32,5", dates},  // and the first against January
    };
    for (const auto& c : cases)
        EXPECT_EQ(query(c[0]), std::vector<std::string>{c[1]}) << c[0];
}

TEST_F(JournalQueryTest, SelectorsChooseTheOperations) {
    using V = std::vector<std::string>;
    // Selectors narrow each other, and ranges include their ends: SUM=100,300 takes both 100 and
    // 250.50. Days apply only to the outer months, so "MC=1,3 ALL 5,2" runs from 5 January to 2
    // March and leaves out A001, C013 and C014.
    const struct {
        const char* query;
        V found;
    } cases[] = {
        {"MC=1 ALL O", {"A001", "A002", "A003", "A005"}},  // the "null" kind is never listed
        {"MC=1 O", {"A001", "A002"}},                      // the current user's
        {"MC=1 USER=PETR, anna O", {"A003", "A005"}},
        {"5 MC=1 ALL O", {"A002", "A003"}},
        {"MC=1 4,20 ALL O", {"A002", "A003", "A005"}},
        {"MC=1,3 ALL 5,2 O", {"A002", "A003", "A005", "C011", "C012"}},
        {"MC=1 SUM=70 ALL O", {"A003"}},
        {"MC=1 SUM=100,300 ALL O", {"A001", "A002"}},
        {"MC=1 SUM=-5,-1 ALL O", {none}},
        {"MC=1 ALL WORD=бумагу O", {"A002"}},
        {"MC=1 ALL WORD=\xc2\xb7за бум\xc2\xb7 O", {"A002"}},
        {"MC=1 ALL WORD=ООО O", {"A002"}},    // a subaccount's name
        {"MC=1 ALL WORD=долг O", {"A003"}},   // a question's answer
        {"MC=1 ALL WORD=Сумма O", {"A003"}},  // and its key
        {"MC=1 ALL WORD=60.1 O", {"A002"}},
        {"MC=1 ALL O PATH=Кас", {"A001", "A002"}},  // without a tree the elements are prefixes
        {"MC=1 ALL O PATH=касса · рас", {"A002"}},
        {"MC=1,3 O PATH=Касса·Приход", {"A001", "C012"}},
        {"MC=2 ALL O", {none}},  // no file for February
    };
    for (const auto& c : cases)
        EXPECT_EQ(codes(c.query), c.found) << c.query;
}

// Day 5 holds three operations, but one is PETR's and one has the "null" kind, which leaves a
// count of 1.
TEST_F(JournalQueryTest, TheBlankQueryListsTheCurrentUsersWorkingDay) {
    EXPECT_EQ(query(""), (std::vector<std::string>{
                             "·3 Дата          Сумма Опеpации пользователя IVAN 5 янваpя",
                             " 5.01         250.50 Касса Расход 60.1 Бумага ООО ",
                             "·                     за бумагу                      ·IVAN·1503102030·AAAA-002",
                             "",
                             "■ Найдено опеpаций: 1",
                         }));
}

TEST_F(JournalQueryTest, HeadingsNameTheUsersAndThePeriod) {
    // Only the first line is compared, and the heading is written even when nothing is found, so
    // February needs no file.
    const struct {
        int year;
        const char* query;
        const char* heading;
    } cases[] = {
        {2008, "MC=2 ALL", "·3 Дата          Сумма Опеpации всех пользователей с 1 по 29 февpаля"},
        {2006, "MC=2 ALL", "·3 Дата          Сумма Опеpации всех пользователей с 1 по 28 февpаля"},
        {2008, "MC=1,3 USER=PETR,ANNA 7,2",
         "·3 Дата          Сумма Опеpации пользователей PETR, ANNA с 7 янваpя по 2 маpта"},
        {2008, "MC=3 }", "·3 Дата          Сумма Опеpации пользователя {} IVAN с 1 по 31 маpта"},
        {2008, "9 O ALL", "  Опеpации всех пользователей 9 янваpя (O-фоpма)"},
    };
    for (const auto& c : cases) {
        // Set for every case, since an earlier one leaves 2006 behind. This year, not the one in
        // workingDate, decides between 28 and 29 days.
        period.workingYear = c.year;
        EXPECT_EQ(query(c.query).front(), c.heading) << c.query;
    }
}

// The second argument of operation() appears as PD only when it is not zero: -1 gives "PD=-1
// DC=5", while 0 gives "DC=5" alone. The mark ■ precedes a subaccount in the path.
TEST_F(JournalQueryTest, OFormWritesOneLinePerOperation) {
    EXPECT_EQ(query("MC=1 5 ALL O"),
              (std::vector<std::string>{
                  "  Опеpации всех пользователей 5 янваpя (O-фоpма)",
                  "O MC=1 PD=-1 DC=5 250.50 ·Касса·Расход·■60.1 Бумага ООО···за бумагу·IVAN·1503102030·AAAA-002·",
                  "O MC=1 DC=5 70.00 ·Банк·?Сумма кре=долг 5···проезд·PETR·1503102030·AAAA-003·",
              }));
}

TEST_F(JournalQueryTest, KeysFindOneRecordByNumberOrCode) {
    // A2 is the second record of January, counted from 1, and the letter may be small. A key query
    // has no line with the count at its end.
    EXPECT_EQ(query("KEY=a2"), (std::vector<std::string>{
                                   "·3 Дата          Сумма Опеpация A2 в янваpе",
                                   " 5.01         250.50 Касса Расход 60.1 Бумага ООО ",
                                   "·                     за бумагу                      ·IVAN·1503102030·AAAA-002",
                                   "",
                               }));
    // This operation is PETR's while IVAN is the current user: a key finds its record whoever
    // entered it.
    EXPECT_EQ(codes("KEY=AAAA-003 O"), std::vector<std::string>{"A003"});
    EXPECT_EQ(codes("O KEY=CAAA-012"), std::vector<std::string>{"C012"});
    EXPECT_EQ(query("KEY=CAAA-003"), std::vector<std::string>{"E-25: нет опеpации с ключом CAAA-003"});
}

// The line takes its day from the closing mark (4.03), its amount from the sum of the members, and
// its path and comment from the last member. The two codes are those of the opening and closing
// marks. The count of 2 covers the members and not the marks.
TEST_F(JournalQueryTest, AGroupIsWrittenAsItsClosingOperation) {
    EXPECT_EQ(query("MC=3 {"), (std::vector<std::string>{
                                   "·3 Дата          Сумма Опеpации пользователя {} IVAN с 1 по 31 маpта",
                                   " 4.03          25.00 Касса Расход  - ГРУППА { 2 оп. фиг. ск ",
                                   "·                     вторая               ·IVAN·1503102030·CAAA-011··CAAA-014",
                                   "",
                                   "■ Найдено опеpаций: 2",
                               }));
    // Without grouping the marks are ordinary operations.
    EXPECT_EQ(codes("MC=3 O"), (std::vector<std::string>{"C011", "C012", "C013", "C014"}));
}

// The } has no opening before it and the { is never closed, so nothing is folded. Here the marks
// count as operations too, which makes 3.
TEST_F(JournalQueryTest, ALoneCloseAndAnOpenGroupAreWrittenAsTheyAre) {
    saveMonthOf(5, {by("IVAN", 5, operation(1, 0, 1, "", {branch("}")})),
                    by("IVAN", 5, operation(2, 0, 2, "", {branch("{")})),
                    by("IVAN", 5, operation(3, 0, 3, "", {branch("Касса")}))});
    std::vector<std::string> days;
    for (const std::string& line : query("MC=5 {"))
        if (line.size() > 5 && line[2] == '.') days.push_back(line.substr(0, 20));
    EXPECT_EQ(days, (std::vector<std::string>{" 1.05           1.00", " 2.05           2.00", " 3.05           3.00"}));
    EXPECT_EQ(query("MC=5 {").back(), "■ Найдено опеpаций: 3");
}

TEST_F(JournalQueryTest, LongPathsWrapWithinTheOperationsLines) {
    std::vector<PathElement> path;
    std::vector<std::string> names;
    for (int i = 1; i <= 5; ++i) {
        // Each name is 25 characters long, 26 with its space. Two fill 52 of the 55 columns, so a
        // third goes to the next row, or is cut to 3 letters when no row is left.
        names.push_back("Двадцать пять знаков тут" + std::to_string(i));
        path.push_back(branch(names.back().c_str()));
    }
    saveMonthOf(4, {by("IVAN", 4, operation(1, 0, 1, "к", path))});
    // Both strings are 21 columns wide, which puts the continuation rows under the start of the
    // path.
    const std::string head = " 1.04           1.00 ", indent(21, ' ');
    options.linesPerOperation = 5;  // four rows for the path, three used
    const std::vector<std::string> five = query("MC=4");
    // Five lines for the operation plus the heading and the count. The check must stop the test,
    // as the lines below index into the result.
    ASSERT_EQ(five.size(), 7u);
    EXPECT_EQ(five[1], head + names[0] + " " + names[1] + " ");
    EXPECT_EQ(five[2], indent + names[2] + " " + names[3] + " ");
    EXPECT_EQ(five[3], indent + names[4] + " ");
    EXPECT_EQ(five[4].rfind("·" + indent + "к  ", 0), 0u);
    EXPECT_EQ(five[5], "");
    options.linesPerOperation = 3;  // two rows: the fifth element is cut at the 55th column
    const std::vector<std::string> three = query("MC=4");
    ASSERT_EQ(three.size(), 5u);
    EXPECT_EQ(three[2], indent + names[2] + " " + names[3] + " " + "Два");
    EXPECT_EQ(three[3].rfind("·" + indent + "к", 0), 0u);
}

TEST_F(JournalQueryTest, TheDayIndexIsClampedToTheFile) {
    // Taken before the index is altered, as the list that a correct start must reproduce.
    const std::vector<std::string> plain = codes("MC=1 5,20 ALL O");
    journal.dayIndex[1][5] = 1;  // one record before day 5
    EXPECT_EQ(codes("MC=1 5,20 ALL O"), plain);
    // January has five records, so a start clamped to the end leaves nothing to read, and the
    // query reports an empty result instead of stopping.
    journal.dayIndex[1][5] = 9999;  // stale: past the end
    EXPECT_EQ(codes("MC=1 5,20 ALL O"), std::vector<std::string>{none});
}

TEST_F(JournalQueryTest, ATornFileEndsItsMonthAndAnUnreadableOneStops) {
    // The 100 extra bytes at the end are passed over without an error, and the records before them
    // are listed as usual.
    put("200801.KOM", get("200801.KOM") + std::string(100, 'x'));
    EXPECT_EQ(codes("MC=1 ALL O"), (std::vector<std::string>{"A001", "A002", "A003", "A005"}));
    std::filesystem::remove("200803.KOM");
    // A directory under the file's name is present but can't be read. Removing the file alone
    // would not do, since a month without a file just adds no operations.
    std::filesystem::create_directory("200803.KOM");
    KVL_EXPECT_STOP(query("MC=1,3 ALL"), stop);
    EXPECT_EQ(stop.text, "не могу читать 200803.KOM");
}

TEST_F(JournalQueryTest, AFileVariableGetsLinesWithCrLf) {
    FileVar out;
    assignFile(out, cp866("jf.tmp"));
    openFile(out, "w", 1, 0);
    ASSERT_EQ(ioResult(), 0);
    // The result is true although the query ends in an error line: it tells only whether the
    // writing succeeded.
    EXPECT_TRUE(writeJournalQuery(cp866("KEY=C5"), out));
    closeFile(out, 0);
    EXPECT_EQ(cp866ToUtf8(get("jf.tmp"), false), "E-25: номеp записи 5 выходит за гpаницы файла\r\n");
}

}  // namespace
}  // namespace kvl

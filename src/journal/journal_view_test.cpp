// The command-line journal view on a small company's year, and on damaged files; the working
// year it reads them for.
#include "journal/journal_view.h"

#include <cstdio>

#include "journal/month_file.h"
#include "journal/test_operations.h"
#include "tests/support/captured_output.h"

namespace kvl {
namespace {

using test::branch;
using test::JournalTest;
using test::monthFileBytes;
using test::operation;
using test::question;
using test::subaccount;

// Each test puts month files in place, runs the view through view() and compares the whole text
// and the status together. Messages of the program do not appear in that text; they are checked in
// capture.messages.
class JournalView : public JournalTest {
  protected:
    // The view's output and status.
    std::pair<std::string, int> view(int month) {
        int status = 0;
        std::string text =
            test::capturedOutput([month](std::FILE* out) { return printJournalView(out, month); }, &status);
        return {text, status};
    }
    // Written out with its twelve element columns instead of being built from pathLength, so a
    // change in the number of columns makes the tests fail.
    static constexpr const char* header =
        "month\tn\tday\tposition\tdocument\tamount\tcomment\t"
        "e1\te2\te3\te4\te5\te6\te7\te8\te9\te10\te11\te12\n";
};

TEST_F(JournalView, ShowsEveryOperationOfTheYearAsTabSeparatedText) {
    // Files of another year are not the working year's.
    put("200512.KOM", monthFileBytes({operation(1, 0, 1, "прошлый год")}));
    // This one record covers the text rules: a tab inside the comment, trailing blanks in the
    // comment, the branch and the answer, a negative position, and each non-empty kind of path
    // element.
    Operation withDocument = operation(15, -1, 1234.5, "оплата\tсчёта   ",
                                       {branch("Касса  "), question("?Количеств", 'K', '?', "12.5  "),
                                        subaccount("01.2", "Иванов И.И."), branch("<01.06")});
    withDocument.documentNumber = 2;
    saveMonthOf(3, {withDocument, operation(20, 1, -7, "")});
    saveMonthOf(11, {operation(30, 0, 0.004, "ноябрь", {branch("Банк")})});
    period.workingYear = 1999;  // the view finds the year itself

    // The first row fills four elements, so eight tabs follow <01.06. In the second, thirteen tabs
    // follow -7.00: one before the empty comment and twelve before the empty elements.
    const std::string march =
        "3\t1\t15\t-1\t2\t1234.50\tоплата○счёта\tКасса\t?Количеств=12.5\t@01.2\t<01.06\t\t\t\t\t\t\t\t\n"
        "3\t2\t20\t1\t0\t-7.00\t\t\t\t\t\t\t\t\t\t\t\t\t\n";
    // 0.004 rounds to 0.00 at two decimals.
    const std::string november = "11\t1\t30\t0\t0\t0.00\tноябрь\tБанк\t\t\t\t\t\t\t\t\t\t\t\n";
    EXPECT_EQ(view(0), std::make_pair(header + march + november, 0));
    EXPECT_EQ(view(3), std::make_pair(header + march, 0));
    // April has no file, which gives the header alone and status 0.
    EXPECT_EQ(view(4), std::make_pair(std::string(header), 0));
    EXPECT_EQ(period.workingYear, 2006);
    EXPECT_TRUE(capture.messages.empty());
}

// An amount of any size comes out whole, as C's "%.2f" writes it, in its own column.
TEST_F(JournalView, AHugeAmountIsPrintedWhole) {
    const double huge = -1.7976931348623157e308;
    saveMonthOf(5, {operation(1, 0, huge, "x")});
    char c[400];  // C's own text, as the oracle
    std::snprintf(c, sizeof c, "%.2f", huge);
    const std::string expected = c;
    // A minus sign, 309 digits, the point and two decimals make 313 characters, more than a Str of
    // 255 can hold.
    ASSERT_EQ(expected.size(), 313u);
    const std::string row = "5\t1\t1\t0\t0\t" + expected + "\tx" + std::string(12, '\t') + "\n";
    EXPECT_EQ(view(5), std::make_pair(header + row, 0));
}

// One February file gathers several kinds of damage, to show that the view keeps printing after
// each of them and reports them in a fixed order.
TEST_F(JournalView, DamagedFilesGiveTheProgramsMessagesAndStatusOne) {
    Operation stampedInJanuary = operation(2, 0, 1, "");
    options.userName = cp866("Петров");
    // Stamped for month 1 but stored in February's file, so the code is reported as met in the
    // wrong month.
    stampedInJanuary.comment = stampComment(StrView(), 1, 1);
    Operation longLengths = operation(4, 0, 1, "x", {branch("Касса")});
    // Both lengths exceed their fields. The record must still give exactly one row and no message.
    longLengths.comment.len = 255;
    longLengths.path[0].len = 200;
    put("200602.KOM", monthFileBytes({operation(0, 0, 1, "a"), operation(45, 0, 1, "b"), stampedInJanuary,
                                      stampedInJanuary, longLengths}) +
                          "torn");
    // Month 13 lies outside the loop over 1..12, so this file adds neither a row nor a message.
    put("200613.KOM", "not a month");
    const auto [text, status] = view(0);
    EXPECT_EQ(status, 1);
    // One header and five whole records make six line ends; the four torn bytes give no row.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);  // the header and every whole record
    // Stamp messages come while the records are read, so they stand before the two that follow the
    // loop. The repeated January code is reported twice as misplaced and not as a duplicate.
    EXPECT_EQ(capture.messages,
              (std::vector<std::string>{
                  "Опеpация AAAA-001 встpетилась в февpале", "Опеpация AAAA-001 встpетилась в февpале",
                  "Ошибка чтения файла 200602.KOM", " Дата опеpации выходит за диапазон 1..31"}));
}

// The stamp suits February, so the first record passes and only the second, with the same code,
// gives a message.
TEST_F(JournalView, RepeatedCodesAreReported) {
    options.userName = cp866("Петров");
    Operation op = operation(2, 0, 1, "");
    op.comment = stampComment(StrView(), 2, 1);
    put("200602.KOM", monthFileBytes({op, op}));
    EXPECT_EQ(view(2).second, 1);
    EXPECT_EQ(capture.messages,
              std::vector<std::string>{"Код опеpации BAAA-001 (AAA-001 не является уникальным"});
}

// In the first case 2007 does not count, having another extension. In the second no name starts
// with four digits, so the clock's 2010 is taken. With no files and a clock at 1990 the result is
// 1993. The last case shows that a lower-case extension counts too.
TEST_F(JournalView, TheWorkingYearIsTheLargestFourDigitPrefixOfTheMonthFiles) {
    struct Case {
        std::vector<const char*> files;
        int clockYear, year;
    } cases[] = {
        {{"200501.KOM", "200612.KOM", "200703.TXT"}, 2010, 2006},
        {{"20a601.KOM", "KVL.KOM", "20.KOM"}, 2010, 2010},
        {{}, 1990, 1993},
        {{"9999.kom", "0000.KOM"}, 2010, 9999},
    };
    for (const Case& c : cases) {
        // The cases share one directory, so the files of the previous case must go first or their
        // years would count again.
        for (const std::string& name : listing())
            std::remove(name.c_str());
        for (const char* name : c.files)
            put(name, "");
        capture.clock.civil.year = c.clockYear;
        EXPECT_EQ(findWorkingYear(), c.year) << c.files.size();
    }
}

}  // namespace
}  // namespace kvl

// The command-line view of the rules tree, on a small tree saved by the program.
#include "rules/rules_view.h"

#include <cstdio>

#include "rules/rules_file.h"
#include "rules/rules_test_fixture.h"
#include "tests/support/captured_output.h"

namespace kvl {
namespace {

using test::RulesTest;

class RulesViewTest : public RulesTest {
  protected:
    // The view's output and exit status.
    // Reads the rules as the opening of the books does, then runs the view.
    static std::string view(int* status) {
        EXPECT_NE(loadRules(), RuleFileStatus::failed);
        return test::capturedOutput(printRulesView, status);
    }
};

TEST_F(RulesViewTest, OneLinePerNodeInPreOrder) {
    RuleNode& sale = branch(root(), "\\Продажа");
    setNote(sale, "Первая\r\nвторая\tтретья\x01");
    RuleNode& cash = branch(root(), "Касса");
    posting(sale, "62 90");
    RuleNode& gap = posting(sale, "пропуск");
    setNote(posting(sale, "90 41 (-$)*0.5"), "  ");  // blank: dropped when read
    detachSubtree(gap);
    posting(branch(cash, "#50"), "50 51");
    ASSERT_TRUE(saveRules());

    int status = -1;
    EXPECT_EQ(view(&status),
              "depth\tslot\tkind\ttext\tnote\n"
              "0\t0\tbranch\tДеpево видов опеpаций\t\n"
              "1\t1\tbranch\t\\\\Продажа\tПервая\\r\\nвторая\\tтретья☺\n"
              "2\t1\tposting\t62 90\t\n"
              "2\t3\tposting\t90 41 (-$)*0.5\t\n"
              "1\t2\tbranch\tКасса\t\n"
              "2\t1\tbranch\t#50\t\n"
              "3\t1\tposting\t50 51\t\n");
    EXPECT_EQ(status, 0);
}

TEST_F(RulesViewTest, WithoutAFileItShowsTheFreshTree) {
    int status = -1;
    EXPECT_EQ(view(&status), "depth\tslot\tkind\ttext\tnote\n0\t0\tbranch\tДеpево видов опеpаций\t\n");
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace kvl

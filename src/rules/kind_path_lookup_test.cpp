// Kind paths of the journal query resolved in the rules tree: prefixes, whole names, ambiguity,
// period branches by their first 7 characters and question branches by their key.
#include "rules/kind_path_lookup.h"

#include "journal/journal_query.h"
#include "journal/test_operations.h"
#include "rules/rules_test_fixture.h"
#include "session/period.h"

namespace kvl {
namespace {

class KindPathLookupTest : public test::RulesTest {
  protected:
    void SetUp() override {
        RulesTest::SetUp();
        installKindPathLookup();
        period.workingYear = 2008;
        RuleNode& cash = branch(root(), "Касса");
        branch(cash, "Приход");
        branch(cash, "Прочее");
        branch(root(), "Кассир");
        RuleNode& summer = branch(branch(root(), "Банк"), "<01.08 лето");
        branch(summer, "?S Сумма кредита");
        using test::branch;
        put("200801.KOM", test::monthFileBytes({
                              test::operation(1, 0, 1, "", {branch("Касса"), branch("Приход")}),
                              test::operation(2, 0, 2, "", {branch("Кассир")}),
                              test::operation(3, 0, 3, "", {branch("Банк"), branch("<01.08 "),
                                                             test::question("?Сумма кре", 'S', '?', "5")}),
                          }));
    }
    void TearDown() override {
        kindTree = KindTreeHooks();
        RulesTest::TearDown();
    }
    // The amounts of the operations found, or the error line.
    static std::string found(const char* path) {
        std::string out;
        for (const std::string& line : journalQueryLines(fromUtf8(std::string("MC=1 ALL O PATH=") + path))) {
            const std::string text = cp866ToUtf8(line, false);
            if (text.rfind("O ", 0) == 0) out += text.substr(text.find("DC=") + 5, 4) + ";";
            else if (text.rfind("E-", 0) == 0) out += text;
        }
        return out;
    }
};

TEST_F(KindPathLookupTest, ElementsResolveLevelByLevel) {
    const char* const cases[][2] = {
        {"Касса·Прих", "1.00;"},
        {"Кас·Прих", "E-29: неоднозначность PATH в команде J"},
        {"касса", "1.00;"},  // a whole name wins over the longer one it begins
        {"Касс", "E-29: неоднозначность PATH в команде J"},
        {"Касса·Пр", "E-29: неоднозначность PATH в команде J"},
        {"Склад", "E-29: нет такого пути (PATH) в команде J"},
        {"Касса·Приход·Ещё", "E-29: нет такого пути (PATH) в команде J"},
        {"Кассир", "2.00;"},
        {"Банк·<01", "3.00;"},         // the operation keeps 7 characters of the period branch
        {"Банк·<01·?S", "3.00;"},      // a question branch matches its answer by the key
    };
    for (const auto& c : cases)
        EXPECT_EQ(found(c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace kvl

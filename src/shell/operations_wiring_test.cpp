// The operations screen's postings view on the real rules compiler and generation: amounts,
// formula texts and the error of a posting that cannot be evaluated.
#include "shell/operations_wiring.h"

#include <gtest/gtest.h>

#include "journal/loaded_month.h"
#include "rules/generation_fixture.h"
#include "shell/operations_hooks.h"

namespace kvl::test {
namespace {

using Lines = std::vector<std::string>;

class OperationsWiringTest : public GenerationTest {
  protected:
    void SetUp() override {
        GenerationTest::SetUp();
        saved_ = operationsHooks;
        installOperationsWiring();
        journal.loadedMonth = 1;
    }
    void TearDown() override {
        operationsHooks = saved_;
        journal.loadedMonth = 0;
        GenerationTest::TearDown();
    }
    // The listed lines of op (UTF-8), and whether the generation succeeded.
    static bool listed(const Operation& op, Lines* lines, bool* formulas, std::string* error) {
        std::vector<Str> shown;
        Str why;
        const bool ok = operationsHooks.postingLines(op, 1, false, &shown, formulas, &why);
        for (const Str& l : shown)
            lines->push_back(toUtf8(l));
        *error = toUtf8(why);
        return ok;
    }
    OperationsHooks saved_;
};

TEST_F(OperationsWiringTest, TheViewListsAmountsAndFormulaTextsAndAFailingPostingsError) {
    coefficientFile("KOEF.RPT", {"$=$*0.3"});
    group({"Вид"}, {"51 60", "44 60 KOEF 62", "51 60 (2*3)"});
    group({"Сбой"}, {"51 60 0.5", "51 60 (1/0)"});
    ASSERT_EQ(compileError(), "");
    Lines lines;
    bool formulas = false;
    std::string error;
    EXPECT_TRUE(listed(operation(1234.5, {"Вид"}), &lines, &formulas, &error)) << error;
    EXPECT_EQ(lines, (Lines{"51        60        1234.50", "44        60        KOEF", "51        60        (2*3)"}));
    EXPECT_TRUE(formulas);

    lines.clear();
    formulas = false;
    EXPECT_FALSE(listed(operation(100, {"Сбой"}), &lines, &formulas, &error));
    EXPECT_EQ(lines, (Lines{"51        60        50.00"})) << "what came before the error is still listed";
    EXPECT_NE(error.find("Деление на 0"), std::string::npos) << error;
}

}  // namespace
}  // namespace kvl::test

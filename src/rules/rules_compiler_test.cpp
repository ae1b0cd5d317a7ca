// The rules compiler: the compiled fields of posting lines, the shared coefficient files, the
// checks of branch names and every compile message.
#include "rules/rules_compiler.h"

#include <gtest/gtest.h>

#include "rules/branch_kinds.h"
#include "rules/generation_fixture.h"

namespace kvl::test {
namespace {

// Compiles small rule trees built with the generation fixture and checks the results on three
// levels: the fields of single postings, the messages and the current node after an error, and the
// postings that generate makes from the tree. The tests share the global rules, rulesCompile and
// runError state, so a test that compiles repeatedly marks the rules as changed or resets them in
// between. The last test stands apart from the fixture and calls the name parsers directly.
class RulesCompilerTest : public GenerationTest {};

// EXPECT_NE does not stop the test, so a missing result is answered with an empty static posting:
// the later checks fail one by one and no null pointer is followed.
const CompiledPosting& compiledOf(const RuleNode& n) {
    EXPECT_NE(n.compiled, nullptr);
    static const CompiledPosting none;
    return n.compiled ? *n.compiled : none;
}

// One group holds a line of each shape, so a single compilation fills all the fields; child(n) is
// the n-th line of the list, counted from 1.
TEST_F(RulesCompilerTest, PostingFieldsOfTheLineKinds) {
    RuleNode& g =
        group({"Вид"}, {"51 60", "51 60 0.5", "51 60 0.1", "51 60 $*0.5", "51 60 (2*3) PRAGMA 2.5 -1.5",
                        "51 60 7 multiline", "hot key 5", "create document НАКЛ 62"});
    ASSERT_EQ(compileError(), "");
    const CompiledPosting& none = compiledOf(*g.child(1));
    EXPECT_TRUE(none.usesAmount);
    // Positions count from 1, so 0 can stand for a line without an amount part.
    EXPECT_EQ(none.amountStart, 0);
    EXPECT_EQ(none.postingProgram, nullptr);
    EXPECT_NE(none.debitAccount, nullptr);
    EXPECT_NE(none.correspondence, nullptr);
    EXPECT_EQ(none.correspondence, findCorrespondence(fromUtf8("51"), fromUtf8("60")));

    const CompiledPosting& half = compiledOf(*g.child(2));
    EXPECT_TRUE(half.isConstantCoefficient);
    EXPECT_TRUE(half.usesAmount);
    // "51 60 " takes six characters, so the amount part begins at the seventh.
    EXPECT_EQ(half.amountStart, 7);
    EXPECT_EQ(half.constantFactor, 0.5f);
    const CompiledPosting& tenth = compiledOf(*g.child(3));
    EXPECT_TRUE(tenth.isConstantCoefficient);
    // Both sides are widened to double, which shows that the factor went through float; the next
    // check confirms that it differs from the double 0.1.
    EXPECT_EQ(double(tenth.constantFactor), double(0.1f));  // 0.100000001490116...
    EXPECT_NE(double(tenth.constantFactor), 0.1);

    const CompiledPosting& dollar = compiledOf(*g.child(4));
    EXPECT_FALSE(dollar.isConstantCoefficient);
    EXPECT_TRUE(dollar.usesAmount);
    // The program must be the posting's own expression, not one from the shared cache.
    EXPECT_EQ(dollar.postingProgram, &dollar.expression);

    const CompiledPosting& pragma = compiledOf(*g.child(5));
    // Halves go away from zero: 2.5 gives 3 here, and -1.5 gives -2 below.
    EXPECT_EQ(pragma.pragmaFirst, 3);
    EXPECT_EQ(pragma.pragmaSecond, -2);
    EXPECT_FALSE(pragma.usesAmount);  // a constant in parentheses is an expression without "$"
    EXPECT_FALSE(pragma.isMultiline);
    const CompiledPosting& multi = compiledOf(*g.child(6));
    EXPECT_TRUE(multi.isMultiline);
    EXPECT_EQ(multi.pragmaFirst, -1);

    const CompiledPosting& hot = compiledOf(*g.child(7));
    EXPECT_TRUE(hot.isHotKey);
    // A hot key line returns before its amount part is compiled, so "5" leaves no program.
    EXPECT_EQ(hot.postingProgram, nullptr);
    const CompiledPosting& doc = compiledOf(*g.child(8));
    EXPECT_TRUE(doc.isCreateDocument);
    EXPECT_EQ(toUtf8(doc.formName), "НАКЛ");
    EXPECT_EQ(toUtf8(doc.argumentWord), "62");
    // The form's name and argument are stored as words, and no program is tied to the line.
    EXPECT_EQ(doc.postingProgram, nullptr);
}

TEST_F(RulesCompilerTest, ACoefficientFileIsCompiledOncePerCompilationAndShared) {
    coefficientFile("KOEF.RPT", {"$=$*0.3"});
    // The two lines write the name in different case and add an argument to one, yet they must
    // share one cache entry.
    RuleNode& g = group({"Вид"}, {"51 60 KOEF", "44 60 koef 62"});
    ASSERT_EQ(compileError(), "");
    ASSERT_EQ(rulesCompile.formCache.size(), 1u);
    const CompiledPosting& a = compiledOf(*g.child(1));
    const CompiledPosting& b = compiledOf(*g.child(2));
    EXPECT_NE(a.coefficientFile, nullptr);
    // Equal pointers show that the form is shared, not compiled twice with the same result.
    EXPECT_EQ(a.coefficientFile, b.coefficientFile);
    EXPECT_EQ(a.postingProgram, &a.coefficientFile->mainList);
    EXPECT_TRUE(a.usesAmount);
    EXPECT_EQ(toUtf8(b.argumentWord), "62");

    // The next compilation drops the cache and compiles the file again, once.
    markRulesChanged();
    // The factor changes from 0.3 to 0.4, so a stale cache would show in the sums below.
    coefficientFile("KOEF.RPT", {"$=$*0.4"});
    ASSERT_EQ(compileError(), "");
    EXPECT_EQ(rulesCompile.formCache.size(), 1u);
    Operation op = operation(100, {"Вид"});
    EXPECT_EQ(generate(op), "");
    // 100 * 0.4 gives 40.00 on both lines; the old file would have given 30.00.
    EXPECT_EQ(postings(), (std::vector<std::string>{"51 60 40.00 KOEF", "44 60 40.00 koef"}));
}

// One tree and its expected outcome. The branches are nested, each under the one before, and the
// posting line goes under the last of them; an empty error means that the tree must compile.
struct CompileCase {
    std::vector<const char*> branches;
    const char* line;  // null: the last branch is a leaf
    const char* error;
    bool atBranch = false;  // the node in error is the last branch, not the posting
};

// Each case builds its own tree, compiles it and compares the message, the compiled flag and the
// current node. The valid cases stand beside the faulty ones to mark the border, as "51 ===="
// beside "51 =====".
TEST_F(RulesCompilerTest, EveryCompileMessage) {
    coefficientFile("BAD.RPT", {"$=$*"});
    const CompileCase cases[] = {
        {{"В"}, "51 60", ""},
        {{"В"}, "51", "Пустая стpока в описании пpоводки"},
        {{"В"}, "62 60", "Дебетуемый счет 62 состоит из субсчетов"},
        {{"В"}, "51 41", "Кpедитуемый счет 41 состоит из субсчетов"},
        {{"В"}, "@99 60", " Отсутствует указанный в @-обpащении счет 99"},
        {{"В"}, "@6201 60", " В @-обpащении указан не счет, а субсчет 6201"},
        {{"В"}, "@51 60", " В @-обpащении указан не имеющий субсчетов счет 51"},
        {{"В"}, "51 @99", " Отсутствует указанный в @-обpащении счет 99"},
        {{"В"}, "99 60", " Отсутствует дебетуемый счет 99"},
        {{"В"}, "51 99", " Отсутствует кpедитуемый счет 99"},
        {{"В"}, "51 =0", " Отсутствует кpедитуемый счет =0"},
        {{"В"}, "выход если", " Отсутствует дебетуемый счет выход"},  // no amount part: ordinary
        {{"В"}, "51 60 (2+", "Неожиданный символ"},
        {{"В"}, "51 60 BAD", ""},  // filled below: the file's own error
        {{"В"}, "51 60 NOFILE", "Нет файла NOFILE.RPT"},
        {{"В", "?A Вопрос", "Ещё"}, "51 60", " Ветвь-вопpос не должна иметь соседних ветвей", true},
        {{"В", "?1 Вопрос"}, "51 60", " Должно идти имя пеpеменной", true},  // the form compiler's words
        {{"<01.06"}, "51 60", ""},
        {{"< 01.06"}, "51 60", ""},
        {{"<1.06"}, "51 60", "Непpавильный синтаксис вpемячувствительной ветви", true},
        {{"<01-06"}, "51 60", "Непpавильный синтаксис вpемячувствительной ветви", true},
        {{"<01."}, "51 60", "Непpавильный синтаксис вpемячувствительной ветви", true},
        {{"#62"}, "44 #", ""},
        {{"#51"},
         "44 #",
         " Упомянутый в цикле счет 51 не имеет субсчетов",
         true},  // the loop statement's check
        {{"В"}, "51 # ", ""},
        {{"В"}, "*A =2", ""},
        {{"В"}, "51 ====", ""},
        {{"В"}, "51 =====", " Отсутствует кpедитуемый счет ====="},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.line);
        resetRules();
        // The cache and the last error are dropped along with the tree, so no case sees the
        // results of the one before.
        resetRulesCompile();
        RuleNode* at = &root();
        for (const char* b : c.branches) {
            // A question beside another branch: both under the same parent.
            if (std::string(b) == "Ещё") {
                // The new branch becomes a sibling, and at stays on the question, so the posting
                // still goes under the question and the question is the node in error.
                branch(*at->parent, b);
                continue;
            }
            at = &branch(*at, b);
        }
        RuleNode* bad = c.line != nullptr ? &posting(*at, c.line) : at;
        const std::string error = compileError();
        if (std::string(c.line) == "51 60 BAD") {
            // For this file only the presence of an error is checked, not its wording.
            EXPECT_NE(error, "");
            continue;
        }
        EXPECT_EQ(error, c.error);
        if (*c.error != 0) {
            EXPECT_FALSE(rules.rulesCompiled);
            EXPECT_EQ(runError.pendingHotkey, keyAltF6);
            // The node in error is current: a posting's own, or the branch whose name is wrong.
            EXPECT_EQ(rules.currentNode, c.atBranch ? at : bad);
            // The editor request is global and outlives the case, so it is cleared; otherwise the
            // next faulty case would pass this check without setting it.
            runError.pendingHotkey = 0;
        } else {
            EXPECT_TRUE(rules.rulesCompiled);
        }
    }
}

TEST_F(RulesCompilerTest, AQuestionAloneCompilesAndItsStringAnswerFollowsTheDescription) {
    RuleNode& q = branch(branch(root(), "Продажа"), "?C Себестоимость");
    posting(q, "90 51 (C)");
    setNote(q, "Сколько·N·0·1·S");  // a number; the later S is a piece, not the kind
    ASSERT_EQ(compileError(), "");
    // The kind is taken from the first piece after the question's text: "N" makes it a number
    // although "S" follows later.
    EXPECT_FALSE(q.stringAnswer);
    setNote(q, "Кто·Sпусто");
    // The tree counts as compiled after the first pass, so without this mark the new note would
    // not be read.
    markRulesChanged();
    ASSERT_EQ(compileError(), "");
    EXPECT_TRUE(q.stringAnswer);
}

TEST_F(RulesCompilerTest, TheGroupOfAnAtPostingOverAnAccountWithAtInItsNameNeedsSubaccountBalances) {
    // The two groups have the same shape. Only the first names an account with "@" in its name, so
    // only its flag may rise.
    RuleNode& a = group({"А"}, {"@41 60"});
    RuleNode& b = group({"Б"}, {"@62 90"});
    ASSERT_EQ(compileError(), "");
    EXPECT_TRUE(a.subaccountBalancesNeeded);
    EXPECT_FALSE(b.subaccountBalancesNeeded);
}

TEST_F(RulesCompilerTest, AChartChangeMarksTheRulesForACompileThatLeavesNothingDangling) {
    RuleNode& g = group({"Вид"}, {"51 60"});
    ASSERT_EQ(compileError(), "");
    EXPECT_TRUE(rulesReady());
    newChartGeneration();
    // The tree itself has not changed; the newer chart generation alone makes the compiled rules
    // stale.
    EXPECT_FALSE(rulesReady());
    Operation op = operation(10, {"Вид"});
    EXPECT_EQ(generate(op), "");  // compiles again first
    EXPECT_TRUE(rulesReady());
    // The entry kept is the one of the list as it is now, not one the compile freed.
    EXPECT_EQ(compiledOf(*g.child(1)).correspondence, findCorrespondence(fromUtf8("51"), fromUtf8("60")));
    // The account is looked up afresh and compared by address, so a pointer kept from the first
    // compilation would be noticed if the account had moved.
    EXPECT_EQ(compiledOf(*g.child(1)).debitAccount, findAccount(fromUtf8("51")));
}

TEST_F(RulesCompilerTest, AFailedCompileKeepsNoCompiledFieldsAndATreeChangeCompilesAgain) {
    RuleNode& g = group({"Вид"}, {"51 60", "99 60"});
    EXPECT_NE(compileError(), "");
    // The first line is valid and was compiled before the second failed, yet its fields are
    // dropped as well.
    EXPECT_EQ(g.child(1)->compiled, nullptr);
    Operation op = operation(10, {"Вид"});
    EXPECT_EQ(generate(op), "error: Отсутствует дебетуемый счет 99");
    // The text is changed directly and not through an edit function, so the change has to be
    // marked by hand on the next line.
    g.child(2)->text = fromUtf8("44 60");
    markRulesChanged();
    EXPECT_EQ(generate(op), "");
    EXPECT_EQ(postings(), (std::vector<std::string>{"51 60 10.00", "44 60 10.00"}));
}

// Covers the parsers of branch names and the credit parameter without a tree or a chart.
TEST(BranchKinds, NamesOfQuestionsCyclesAndPeriods) {
    QuestionName q;
    Str error;
    ASSERT_TRUE(parseQuestionName(fromUtf8("?  C1 Себестоимость отгрузки"), &q, &error));
    // The key is "?" and the first nine characters of the text after the variable's name; the
    // blanks before the name do not count.
    EXPECT_EQ(toUtf8(q.key), "?Себестоим");
    EXPECT_EQ(q.letter, 'C');
    EXPECT_EQ(q.second, '1');
    ASSERT_TRUE(parseQuestionName(fromUtf8("?C Цена"), &q, &error));
    // A "?" stands in for the second character when the variable's name has one letter.
    EXPECT_EQ(q.second, '?');
    const std::pair<const char*, const char*> bad[] = {
        {"?", " Пустая стpока вопpоса"},
        {"?Я вопрос", " После ? должно идти имя пеpеменной (с латинской буквы)"},
        {"?C- вопрос", " Втоpой символ пеpеменной должен быть латинской буквой или цифpой"},
        {"?CD1 вопрос", " После имени пеpеменной должен идти пpобел"},
        {"?C", " После имени пеpеменной должен идти пpобел"},
    };
    // Both the refusal and its exact text are checked, and the name is printed with a failure to
    // tell the cases apart.
    for (const auto& [name, text] : bad) {
        EXPECT_FALSE(parseQuestionName(fromUtf8(name), &q, &error)) << name;
        EXPECT_EQ(toUtf8(error), text) << name;
    }
    EXPECT_EQ(toUtf8(cycleDesignation(fromUtf8("#  70 зарплата"))), "70");
    // A bare "#" gives an empty designation.
    EXPECT_EQ(cycleDesignation(fromUtf8("#")).length(), 0);
    EXPECT_EQ(toUtf8(periodKey(fromUtf8("> 01.06"))), "01.06");
    EXPECT_EQ(branchKindOfName(fromUtf8(">01.06")), BranchKind::period);
    EXPECT_EQ(parameterSlotOf(fromUtf8("===")), 3);
    EXPECT_EQ(parameterSlotOf(fromUtf8("=9")), 9);
    EXPECT_EQ(parameterSlotOf(fromUtf8("=0")), 0);
    EXPECT_EQ(parameterSlotOf(fromUtf8("5")), 0);
}

}  // namespace
}  // namespace kvl::test

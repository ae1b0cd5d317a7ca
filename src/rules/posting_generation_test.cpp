// Generating postings: amounts of every kind, cycle passes, break-if and continue-if, the
// substitutions and their messages, subaccount choices, damaged paths and the apply step.
#include "rules/posting_generation.h"

#include <gtest/gtest.h>

#include "forms/text_store.h"
#include "rules/branch_kinds.h"
#include "rules/generation_fixture.h"

namespace kvl::test {
namespace {

using Lines = std::vector<std::string>;

// Builds small rule trees and operations through the fixture, generates their postings and
// compares the resulting table or the sink's calls with lines of text. An operation's path picks
// the branches; elements left over after the walk hold the subaccounts for "@" codes, and a "#" is
// filled anew in each cycle pass. Most cases run the general route, while the later ones switch on
// generation.lookups.live and expect the same results from the cached lookups and the short route.
// The rules, the options, the variables and the generation state are globals, so a case that needs
// a clean tree or setting resets it itself.
class PostingGenerationTest : public GenerationTest {};

// The operation's amount, 100, is the starting value "$". A bare factor multiplies it (0.5 gives
// 50), a formula may use it ($*0.5) or ignore it ((2*3) gives 6), and a coefficient file changes
// it by assigning to "$" (100 * 0.3 = 30). Only formulas and files leave a text beside the amount.
TEST_F(PostingGenerationTest, AmountsOfEveryKind) {
    coefficientFile("KOEF.RPT", {"$=$*0.3"});
    group({"Вид"}, {"51 60", "51 60 0.5", "51 60 $*0.5", "51 60 (2*3)", "44 60 KOEF 62"});
    Operation op = operation(100, {"Вид"});
    ASSERT_EQ(generate(op), "");
    EXPECT_EQ(postings(), (Lines{"51 60 100.00", "51 60 50.00", "51 60 50.00 $*0.5", "51 60 6.00 (2*3)",
                                 "44 60 30.00 KOEF"}));
    // The constant factor keeps single precision.
    group({"Десятая"}, {"51 60 0.1"});
    // With 1000 the rounding of 0.1 to a float is large enough to survive in the double: the
    // product is slightly above 100, so an exact 100.0 would mean that the factor had been kept as
    // a double.
    Operation tenth = operation(1000, {"Десятая"});
    ASSERT_EQ(generate(tenth), "");
    // The amount sits at offset 22 of Posting, unaligned for a double, and the EXPECT macros take
    // their arguments by reference; the local copy gives them an aligned object.
    const double amount = generation.postings[0].amount;  // out of the packed record
    EXPECT_EQ(amount, double(0.1f) * 1000);
    EXPECT_NE(amount, 100.0);
}

// A default GenerationMode has evaluate off, so the program $*0.25 is not run: its posting keeps
// the operation's full 100 and gets no formula text. The factor 0.5 needs no program and still
// gives 50.
TEST_F(PostingGenerationTest, WithoutEvaluateOnlyConstantFactorsAreApplied) {
    group({"Вид"}, {"51 60 0.5", "51 60 $*0.25"});
    Operation op = operation(100, {"Вид"});
    ASSERT_EQ(generate(op, GenerationMode()), "");
    EXPECT_EQ(postings(), (Lines{"51 60 50.00", "51 60 100.00"}));
}

// The subaccounts are the outer loop and the lines of the group the inner one: both lines are made
// for 6201 before 6202 begins. The "#" is replaced on the debit side as well as the credit side.
TEST_F(PostingGenerationTest, ACycleGivesEachPostingForEachSubaccountInOrder) {
    group({"Продажа", "#62"}, {"# 90", "90 # 0.5"});
    Operation op = operation(10, {"Продажа", "#62"});
    ASSERT_EQ(generate(op), "");
    EXPECT_EQ(postings(), (Lines{"6201 90 10.00", "90 6201 5.00", "6202 90 10.00", "90 6202 5.00",
                                 "6203 90 10.00", "90 6203 5.00"}));
}

TEST_F(PostingGenerationTest, BreakIfAndContinueIfInTheSecondPass) {
    // The condition counts the passes: 0 in the first, 1 in the second, 2 in the third.
    coefficientFile("PASS.RPT", {"N=N+1", "$=N-1"});
    // M keeps its value between passes, so "$" becomes 1 only when M reaches 2. The third pass has
    // M=3 and gets 0 again, which is why it is not skipped.
    coefficientFile("SECOND.RPT", {"M=M+1", "$=0", "IF M=2 THEN", "$=1", "ENDIF"});
    group({"Выход", "#62"}, {"выход если PASS", "# 90"});
    group({"Пропуск", "#62"}, {"44 #", "следующий если SECOND", "# 90"});
    // N must start at 0: the first pass then computes 1-1=0 and goes on, the second 2-1=1 and
    // leaves.
    setVariable("N", 0);
    Operation leave = operation(10, {"Выход", "#62"});
    ASSERT_EQ(generate(leave), "");
    // A condition that gives 0 stays in the table as a line of its own. The one that fires leaves
    // no line and ends the whole cycle, so nothing of 6202 or 6203 appears.
    EXPECT_EQ(postings(), (Lines{"выход если 0.00", "6201 90 10.00"}));

    setVariable("M", 0);
    Operation skip = operation(10, {"Пропуск", "#62"});
    ASSERT_EQ(generate(skip), "");
    // Continue-if drops only the rest of its pass: "44 6202" was made before the condition and
    // stays, "6202 90" is missing, and 6203 runs in full.
    EXPECT_EQ(postings(), (Lines{"44 6201 10.00", "следующий если 0.00", "6201 90 10.00", "44 6202 10.00",
                                 "44 6203 10.00", "следующий если 0.00", "6203 90 10.00"}));
}

// An answer travels in the path element of its question. Walking through the question branch
// stores it in the variable the branch names, before the postings below are evaluated, so that a
// formula (C) or a reference *K2 can read it.
TEST_F(PostingGenerationTest, QuestionAnswersReachTheVariablesAndStarReferences) {
    RuleNode& q = branch(branch(root(), "Продажа"), "?C Себестоимость");
    posting(q, "90 51 (C)");
    RuleNode& who = branch(branch(root(), "Кому"), "?K2 Счет получателя");
    posting(who, "*K2 51");
    Operation op = operation(100, {"Продажа"});
    QuestionName name;
    Str error;
    ASSERT_TRUE(parseQuestionName(q.name, &name, &error));
    // The element is built from the parsed branch name, which makes the walk recognise it as the
    // answer to this very question.
    op.path[1] = questionElement(name, fromUtf8("42.5"));
    ASSERT_EQ(generate(op), "");
    EXPECT_EQ(postings(), (Lines{"90 51 42.50 (C)"}));

    // A string answer's number is the undefined value even when the text reads as a number.
    setNote(q, "Сколько·Sстрока");
    // The tree was already compiled by the generation above; marking it changed makes the next one
    // compile the edited note.
    markRulesChanged();
    ASSERT_EQ(generate(op), "");
    // The name C has one letter, so its slot is looked up with a blank as the second character.
    const VariableSlot& c = formVariables.rulesVariables.slots[variableSlot('C', ' ')];
    EXPECT_TRUE(c.isText());
    EXPECT_EQ(toUtf8(formTexts.view(c.text)), "42.5");

    Operation to = operation(100, {"Кому"});
    ASSERT_TRUE(parseQuestionName(who.name, &name, &error));
    to.path[1] = questionElement(name, fromUtf8(" 4 4 "));
    ASSERT_EQ(generate(to), "");
    EXPECT_EQ(postings(), (Lines{"44 51 100.00"}));  // the text, blanks taken out
}

// Each malformed reference has its own message, and both sides of a posting are examined. The same
// lines pass without an error when evaluate is off, so a listing without evaluation can go through
// a group that an evaluating run refuses.
TEST_F(PostingGenerationTest, SubstitutionMessagesStopOnlyWhenEvaluating) {
    const std::pair<const char*, const char*> cases[] = {
        {"* 51", " Пустое *-обpащение: пpопущено имя пеpеменной"},
        {"*1 51", " Имя пеpеменной должно начинаться с латинской буквы"},
        {"*A- 51", " +Втоpой символ пеpеменной должен быть латинской буквой или цифpой"},
        {"*ABC 51", " Непpавильное *-обpащение: более двух символов в имени пеpеменной"},
        {"51 *", " Пустое *-обpащение: пpопущено имя пеpеменной"},
    };
    for (const auto& [line, text] : cases) {
        SCOPED_TRACE(line);
        // All the cases use the branch "Вид"; without clearing the tree and its compiled form, the
        // line of an earlier case could still be reached and give its message instead.
        resetRules();
        resetRulesCompile();
        group({"Вид"}, {line});
        Operation op = operation(1, {"Вид"});
        EXPECT_EQ(generate(op), std::string("error:") + text);
        EXPECT_EQ(generate(op, GenerationMode()), "");
    }
}

TEST_F(PostingGenerationTest, AnAtChoiceIsAskedOnceStoredInThePathAndReusedWhenListed) {
    group({"Отгрузка"}, {"@62 90", "90 @62 0.5", "@41 @62"});
    // The hook is a plain function pointer, so its lambda cannot capture; statics carry the counts
    // out, and they are zeroed here because they outlive one run of the case.
    static int asked;
    static int askedColumn;
    asked = 0;
    generationHooks.chooseSubaccount = [](Account& account, int row, int column,
                                          Account* current) -> Account* {
        ++asked;
        askedColumn = column;
        EXPECT_EQ(row, 3);
        EXPECT_EQ(current, nullptr);
        // Taking the second child, not the first, shows that the hook's answer is used and not a
        // default.
        return childrenOf(account).begin().link->next->record;  // the second
    };
    Operation op = operation(100, {"Отгрузка"});
    GenerationMode entry;
    entry.chooseRow = 3;
    entry.chooseColumn = 20;
    ASSERT_EQ(generate(op, entry), "");
    // The first "@62" asks and keeps 6202 for the operation; "90 @62" and the credit of the third
    // line find it there. Only "@41" is new, so it takes the next free element, path[2].
    EXPECT_EQ(asked, 2);  // 62 once for both postings, then 41
    EXPECT_EQ(elementKind(op.path[1]), ElementKind::subaccount);
    // The first character of a choice element is the 0 that marks its kind; the designation and
    // the account's name follow it.
    EXPECT_EQ(toUtf8(op.path[1]).substr(1), "6202 Покупатель 6202");
    EXPECT_EQ(toUtf8(subaccountDesignation(op.path[2])), "4102");
    // The list for 41 opens to the right of the first choice: the column moves from 20 by the
    // length of the element just written.
    EXPECT_EQ(askedColumn, 20 + op.path[1].length());

    ASSERT_EQ(generate(op), "");  // listing: taken from the elements, nothing asked
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(postings(), (Lines{"6202 90 100.00", "90 6202 50.00", "4102 6202 100.00"}));
}

// The walk must end exactly at a group. An element too many is a "tail", one too few or an unknown
// name is a wrong kind, and a leaf without lines has no postings. The elements after the group are
// read as choices only if an "@" code asks for them.
TEST_F(PostingGenerationTest, DamagedPathsAndChoices) {
    group({"Касса", "Из банка"}, {"50 51"});
    group({"Отгрузка"}, {"@62 90"});
    group({"Двойной", "#62", "#70"}, {"# 90"});
    group({"Пусто", "Лист"}, {});
    struct Case {
        std::vector<std::string> path;
        const char* error;
    };
    const Case cases[] = {
        {{"Касса", "Из банка"}, ""},
        {{"Касса", "Из банка", "лишнее"}, "Ошибка: Непpавильно указан вид опеpации (остался \"хвост\")"},
        {{"Касса"}, " Непpавильно указан вид опеpации"},
        {{"Касса", "В банк"}, " Непpавильно указан вид опеpации"},
        {{"Отгрузка"}, " Ошибка: непpавильно указан вид опеpации"},
        {{"Отгрузка", "6202"}, " Ошибка: непpавильно указан вид опеpации"},  // no leading 0
        {{"Отгрузка", "\x01"}, " Ошибка: непpавильно указан вид опеpации"},
        {{"Отгрузка", "@4101"}, " Ошибка: непpавильно указан вид опеpации"},
        {{"Двойной", "#62", "#70"}, "Ошибка: ветвь-цикл встpечается в этом виде опеpации более одного pаза"},
        {{"Пусто", "Лист"}, " Ошибка: Нет описаний пpоводок для этого вида опеpации"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.back());
        Operation op = operation(1, {});
        // The elements are written raw, without the 0 that choice() puts in front, so that damaged
        // choices can be formed.
        for (std::size_t i = 0; i < c.path.size(); ++i)
            op.path[i] = fromUtf8(c.path[i]);
        // An empty expected text stands for success, because generate gives an empty string then
        // and "error:" with the message otherwise.
        EXPECT_EQ(generate(op), *c.error ? std::string("error:") + c.error : std::string());
    }
    // A wrong subaccount in a choice element: the parent is not examined with free access.
    Operation other = operation(1, {"Отгрузка"});
    // 4101 is a subaccount of 41, while the posting asks for one of 62. Normally this is refused;
    // free access drops the check of the parent and the posting is made with 4101.
    other.path[1] = choice("4101");
    EXPECT_EQ(generate(other), "error: Ошибка: непpавильно указан вид опеpации");
    options.freeAccess = true;
    EXPECT_EQ(generate(other), "");
    EXPECT_EQ(postings(), (Lines{"4101 90 1.00"}));
}

TEST_F(PostingGenerationTest, MoreThanTwelveChoicesAndTenThousandPostingsAreErrors) {
    // Twelve elements of path, all used by branches: the posting's choice has no element left.
    std::vector<std::string> names;
    RuleNode* at = &root();
    Operation op = operation(1, {});
    for (int i = 0; i < pathLength; ++i) {
        names.push_back("У" + std::to_string(i));
        at = &branch(*at, names.back());
        op.path[i] = fromUtf8(names.back());
    }
    // The walk has used elements 0 to 11, so the cursor for choices already stands past the end of
    // the path when "@62" asks for its element.
    posting(*at, "@62 90");
    EXPECT_EQ(generate(op), "error: Свыше 12-ти элементов в виде опеpации");

    // 667 subaccounts and 15 postings: 10005 postings.
    resetRules();
    resetRulesCompile();
    Account& many = add(*chart.planRoot, "77", "Много");
    for (int i = 0; i < 667; ++i)
        add(many, "77" + std::to_string(1000 + i));
    // The group starts without lines and is filled to its last slot below, giving 15 postings a
    // pass.
    RuleNode& g = group({"Все", "#77"}, {});
    for (int i = 0; i < ruleSlots; ++i)
        posting(g, "# 90");
    Operation all = operation(1, {"Все", "#77"});
    EXPECT_EQ(generate(all), "error: Свыше 10000 пpоводок в одной опеpации");
    // The table is filled to the limit and the next posting is refused: 666 passes make 9990, the
    // last pass adds 10 more, and its eleventh raises the error. The postings already made stay in
    // the table.
    EXPECT_EQ(generation.postings.size(), std::size_t(maxPostings));
}

// A period element chooses its branch by the sign together with the month and year, and blanks
// after the sign do not matter: "> 01.06" finds ">01.06". With another month, "<02.06" finds no
// branch at all.
TEST_F(PostingGenerationTest, PeriodBranchesMatchByMonthAndYear) {
    group({"Аренда", "<01.06"}, {"44 60"});
    group({"Аренда", ">01.06"}, {"44 60 2"});
    Operation before = operation(5, {"Аренда", "<01.06"});
    ASSERT_EQ(generate(before), "");
    EXPECT_EQ(postings(), (Lines{"44 60 5.00"}));
    Operation after = operation(5, {"Аренда", "> 01.06"});
    ASSERT_EQ(generate(after), "");
    EXPECT_EQ(postings(), (Lines{"44 60 10.00"}));
    Operation other = operation(5, {"Аренда", "<02.06"});
    EXPECT_EQ(generate(other), "error: Непpавильно указан вид опеpации");
}

TEST_F(PostingGenerationTest, TheBalanceReceivesPassesPostingsAndParameters) {
    // The file makes a posting of its own from its first line and then sets "$" for the posting
    // that called it.
    coefficientFile("FILE.RPT", {"\u2592 51 # ($*0.1)", "$=$*0.5"});
    group({"Зарплата", "#70"}, {"44 #", "# =2 7", "# 51 FILE"});
    Operation op = operation(100, {"Зарплата", "#70"});
    RecordingSink sink;
    Str error;
    ASSERT_TRUE(generateForBalance(op, 3, 7, sink, &error)) << toUtf8(error);
    // The sink is told of each pass before its postings. The posting made inside the file (100 *
    // 0.1 = 10) arrives before "# 51 FILE" itself (100 * 0.5 = 50), because the file has to run to
    // its end before the caller's amount is known.
    EXPECT_EQ(sink.lines,
              (Lines{"pass", "44 7001 100.00 D", "7001 =2 700.00 p2", "51 7001 10.00", "7001 51 50.00",
                     "pass", "44 7002 100.00 D", "7002 =2 700.00 p2", "51 7002 10.00", "7002 51 50.00"}));
    EXPECT_EQ(statementHooks.posting, nullptr);  // put back after the generation
    EXPECT_GT(generation.profileTotal, 0u);

    // The path errors in the balance's words.
    group({"Пусто", "Лист"}, {});
    // A failure on the path has a different wording here: the balance speaks of this operation,
    // the general generation of its kind.
    Operation empty = operation(1, {"Пусто", "Лист"});
    EXPECT_FALSE(generateForBalance(empty, 3, 9, sink, &error));
    EXPECT_EQ(toUtf8(error), "Ошибка: Нет описаний пpоводок для этой опеpации");
}

// A sink reports a refusal in two parts: it raises the run error, which becomes the message, and
// returns false, which ends the generation.
TEST_F(PostingGenerationTest, ARefusedPostingStopsTheGenerationAtIt) {
    class Refusing final : public PostingSink {
      public:
        bool beforePass(const Operation&, int) override { return true; }
        bool apply(const AppliedPosting&) override {
            raiseRunError(fromUtf8(" Счет 51 отсутствует"), 0);
            return false;
        }
    } sink;
    RuleNode& g = group({"Вид"}, {"hot key 1", "51 60"});
    Operation op = operation(1, {"Вид"});
    Str error;
    EXPECT_FALSE(generateForBalance(op, 1, 1, sink, &error));
    EXPECT_EQ(toUtf8(error), " Счет 51 отсутствует");
    // Slots count from 1, so this is "51 60". The hot-key line before it is passed over without
    // reaching the sink; otherwise the refusal would have come at child 1.
    EXPECT_EQ(rules.currentNode, g.child(2));
}

// While a balance build runs the generation keeps what it looked up (the children of the walk by
// element, the "@" accounts, the subaccounts of choice elements); every operation, in any order
// and after any other, must give what it gives without them, errors included.
TEST_F(PostingGenerationTest, TheLookupsOfABuildGiveWhatTheChartAndTheRulesGive) {
    group({"Отгрузка"}, {"@62 90", "@41 @62"});
    group({"Возврат", "Брак"}, {"90 @62"});
    group({"Зарплата", "#62"}, {"44 #"});
    group({"Аренда", "<01.06"}, {"44 60"});
    group({"Аренда", ">01.06"}, {"44 60 2"});
    RuleNode& q = branch(branch(root(), "Продажа"), "?C Себестоимость");
    posting(q, "90 51 (C)");
    QuestionName name;
    Str ignored;
    ASSERT_TRUE(parseQuestionName(q.name, &name, &ignored));
    std::vector<Operation> ops;
    // Hides the fixture's add, which creates accounts; here it collects operations.
    auto add = [&ops](Operation op) { ops.push_back(op); };
    auto chosen = [](std::initializer_list<const char*> path, std::vector<std::string> choices) {
        Operation op = operation(100, path);
        int at = int(path.size());
        for (const std::string& c : choices)
            op.path[at++] = choice(c);
        return op;
    };
    add(chosen({"Отгрузка"}, {"6201", "4101"}));
    add(chosen({"Отгрузка"}, {"6202", "4102"}));
    add(chosen({"отгрузка"}, {"6201", "4102"}));  // the same branch under folding
    add(chosen({"Отгрузка"}, {"4101", "4101"}));  // a subaccount of another account
    add(chosen({"Отгрузка"}, {"6201", "6201"}));
    add(chosen({"Отгрузка"}, {"6203"}));  // the second choice missing
    add(chosen({"Возврат", "Брак"}, {"6203"}));
    add(chosen({"Возврат", "Бра"}, {"6203"}));
    add(chosen({"Возврат", "брак  "}, {"6203"}));
    add(operation(7, {"Зарплата", "#62"}));
    add(operation(7, {"Зарплата", "# 62"}));
    add(operation(5, {"Аренда", "<01.06"}));
    add(operation(5, {"Аренда", "> 01.06"}));
    add(operation(5, {"Аренда", "<02.06"}));
    for (const char* answer : {"42.5", "17", "x"}) {
        Operation op = operation(100, {"Продажа"});
        op.path[1] = questionElement(name, fromUtf8(answer));
        add(op);
    }
    auto run = [&ops] {
        std::vector<std::string> out;
        for (const Operation& o : ops) {
            // Each run works on copies, since a generation takes the operation by reference and
            // may write into its path; all three runs must start from the same input.
            Operation op = o;
            std::string line = generate(op);
            // The table is appended even after an error, so the postings made before a failure are
            // compared too.
            for (const std::string& p : postings())
                line += " | " + p;
            out.push_back(line);
        }
        return out;
    };
    const std::vector<std::string> plain = run();
    // Cleared before going live, so that the first run has to fill the tables while the second
    // finds its results in them. They are cleared again afterwards because their pointers into the
    // chart and the rules hold only while both stay unchanged.
    generation.lookups.clear();
    generation.lookups.live = true;
    const std::vector<std::string> first = run();
    const std::vector<std::string> again = run();
    generation.lookups.live = false;
    generation.lookups.clear();
    EXPECT_EQ(first, plain);
    EXPECT_EQ(again, plain);
    // These fixed results keep the comparison from passing on three runs that are equal but wrong.
    // They cover a good choice, a wrong parent, a shortened name ("Бра" does not match), a name
    // that differs in case and trailing blanks (it does) and the second of three answers, which
    // must not get the first one's 42.5.
    EXPECT_EQ(plain[0], " | 6201 90 100.00 | 4101 6201 100.00");
    EXPECT_EQ(plain[3], "error: Ошибка: непpавильно указан вид опеpации");
    EXPECT_EQ(plain[7], "error: Непpавильно указан вид опеpации");
    EXPECT_EQ(plain[8], " | 90 6203 100.00");
    EXPECT_EQ(plain[15], " | 90 51 17.00 (C)");
}


// The balance's short route (groups of fixed records, "@" choices and constant factors) must hand
// the sink what the general route hands it, stop where it stops with the same text, and leave the
// same posting as the current node; it only adds the records it resolved.
TEST_F(PostingGenerationTest, TheShortRouteOfABuildGivesWhatTheGeneralRouteGives) {
    group({"Приход"}, {"@41 @62 0.5", "hot key 1", "19 @62", "@62 90 0.75"});
    group({"Касса"}, {"51 60", "51 60 0.25"});
    // The formula needs a program, so this group is not eligible and takes the general route even
    // while the lookups are live.
    group({"Формула"}, {"51 60 $*0.5", "@62 90"});
    // The codes repeat in a different order from their first use: 41 takes the first choice and 70
    // the second, and the later lines must come back to these same two slots.
    group({"Склады"}, {"@41 @70", "@70 51", "@41 90"});
    group({"Клавиша"}, {"hot key 1"});  // nothing applied
    std::vector<Operation> ops;
    auto add = [&ops](Operation op, std::initializer_list<std::pair<int, const char*>> choices) {
        for (const auto& [at, designation] : choices)
            op.path[at] = choice(designation);
        ops.push_back(op);
    };
    add(operation(100, {"Приход"}), {{1, "4101"}, {2, "6202"}});
    add(operation(100, {"Приход"}), {{1, "4102"}, {2, "4101"}});  // not a subaccount of 62
    add(operation(100, {"Приход"}), {{1, "4102"}});               // the second choice missing
    add(operation(100, {"Приход"}), {{1, "4102"}, {2, "6201"}, {3, "6202"}});  // a tail
    add(operation(100, {"Приход"}), {{1, "4102"}, {2, "62"}});                 // an account
    add(operation(100, {"Приход"}), {{1, "4102"}, {2, "6299"}});               // unknown
    add(operation(100, {"Приход", "лишнее"}), {});
    add(operation(40, {"Касса"}), {});
    add(operation(40, {"Касса", "хвост"}), {});
    add(operation(10, {"Формула"}), {{1, "6203"}});
    add(operation(10, {"Склады"}), {{1, "4101"}, {2, "7002"}});
    add(operation(10, {"Склады"}), {{1, "7002"}, {2, "4101"}});
    add(operation(10, {"Клавиша"}), {});
    add(operation(10, {"Клавиша", "хвост"}), {});

    // Each operation's lines, its error and its current node, with the sink refusing the n-th
    // posting (0: none).
    class Sink final : public PostingSink {
      public:
        int refuseAt = 0, seen = 0;
        std::vector<std::string> lines;
        bool resolved = false;  // a substituted record came resolved
        bool beforePass(const Operation&, int) override {
            lines.push_back("pass");
            return true;
        }
        bool apply(const AppliedPosting& p) override {
            char amount[40];
            std::snprintf(amount, sizeof amount, "%.4f", p.amount);
            lines.push_back(toUtf8(p.debit) + " " + toUtf8(p.credit) + " " + amount + (p.pair ? " pair" : ""));
            if (p.debitRecord != nullptr) lines.back() += " =" + toUtf8(p.debitRecord->designation);
            if (p.creditRecord != nullptr) lines.back() += " =" + toUtf8(p.creditRecord->designation);
            // Four characters mean a subaccount put in for an "@" code; the fixed accounts have
            // two. Only the short route hands such a record over resolved, which is how the test
            // tells the routes apart.
            if (p.debitRecord != nullptr && p.debitRecord->designation.length() == 4) resolved = true;
            // seen is at least 1 by the time it is compared, so a refuseAt of 0 never refuses.
            if (++seen == refuseAt) {
                raiseRunError(fromUtf8(" Отказ"), 0);
                return false;
            }
            return true;
        }
    };
    auto run = [&ops](int refuseAt, bool* resolved) {
        std::vector<std::string> out;
        for (const Operation& o : ops) {
            Operation op = o;
            Sink sink;
            sink.refuseAt = refuseAt;
            // A refusal in the previous operation leaves a raised run error behind; it must not
            // carry over into this one.
            resetRunError();
            Str error;
            const bool ok = generateForBalance(op, 2, 1, sink, &error);
            std::string line = ok ? "ok" : "error:" + toUtf8(error);
            const RuleNode* at = rules.currentNode;
            line += " at " + (at == nullptr ? std::string("-") : toUtf8(at->isPosting() ? StrView(at->text) : StrView(at->name)));
            for (const std::string& l : sink.lines)
                line += " | " + l;
            out.push_back(line);
            *resolved = *resolved || sink.resolved;
        }
        return out;
    };
    // Records the general route resolves only by designation are left out of the comparison.
    auto withoutRecords = [](std::vector<std::string> lines) {
        // Cuts each " =designation" up to the next blank or bar, or to the end of the line. No
        // posting in these groups has a side beginning with "=", so only the appended records are
        // removed.
        for (std::string& l : lines)
            for (std::size_t at; (at = l.find(" =")) != std::string::npos;) {
                std::size_t end = l.find_first_of(" |", at + 2);
                l.erase(at, (end == std::string::npos ? l.size() : end) - at);
            }
        return lines;
    };
    // Free access changes which choices pass, and refusing the first or the second posting moves
    // the point where both routes have to stop, including a stop after the hot-key line.
    for (const bool freeAccess : {false, true})
        for (const int refuseAt : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(freeAccess) + " refusing " + std::to_string(refuseAt));
            options.freeAccess = freeAccess;
            bool generalResolved = false, shortResolved = false;
            const std::vector<std::string> general = run(refuseAt, &generalResolved);
            generation.lookups.clear();
            generation.lookups.live = true;
            const std::vector<std::string> shortRoute = run(refuseAt, &shortResolved);
            generation.lookups.live = false;
            generation.lookups.clear();
            EXPECT_EQ(withoutRecords(shortRoute), withoutRecords(general));
            EXPECT_FALSE(generalResolved);
            EXPECT_TRUE(shortResolved) << "the short route was not taken";
        }
    options.freeAccess = false;
    bool resolved = false;
    generation.lookups.live = true;
    const std::vector<std::string> lines = run(0, &resolved);
    generation.lookups.live = false;
    generation.lookups.clear();
    // From 100 the factors give 50, 100 and 75. The hot-key line leaves no trace, and every
    // record, fixed or chosen, comes resolved.
    EXPECT_EQ(lines[0], "ok at Приход | pass | 4101 6202 50.0000 =4101 =6202 | 19 6202 100.0000 =19 =6202 | "
                        "6202 90 75.0000 =6202 =90");
    // 4102 fits 41 but 4101 is no subaccount of 62. The pass has already been announced when the
    // choice is refused, so the sink sees "pass" and no posting, and the current node is the first
    // line.
    EXPECT_EQ(lines[1], "error: Ошибка: непpавильно указан вид опеpации at @41 @62 0.5 | pass");
}


// The word-at-a-time key of a choice element is the key of the designation up to its blank.
TEST(ElementKey, IsTheKeyOfTheDesignationUpToTheFirstBlank) {
    // A fixed start makes the sequence the same in every run, so a failing round can be repeated.
    uint64_t state = 7;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    };
    for (int round = 0; round < 20000; ++round) {
        PathElement e;
        // Lengths run from 1, just the leading 0, to 25. The loop below fills all the characters,
        // also those past the length, so stray bytes there must not get into the key although
        // whole words are read.
        e.len = uint8_t(1 + next() % 25);
        for (uint8_t& c : e.chars)
            c = next() % 4 == 0 ? ' ' : uint8_t(next() % 256);
        e.chars[0] = 0;
        // Finds the end of the designation byte by byte. For a 0 followed by "6202 " it stops at
        // 5, so the designation has 4 characters; with length 1, or a blank right after the 0, it
        // is empty and still has a key.
        int end = 1;
        while (end < e.length() && e.chars[end] != ' ')
            ++end;
        DesignationKey expected, got;
        const bool keyed = designationKey(StrView(e.chars + 1, end - 1), &expected);
        ASSERT_EQ(elementKey(e, &got), keyed) << round;
        // A designation of 16 characters or more has no key; then only the two false results are
        // compared, not what was left in got.
        if (keyed) {
            ASSERT_EQ(got.low, expected.low) << round;
            ASSERT_EQ(got.high, expected.high) << round << " len " << int(e.len) << " end " << end;
        }
    }
}

}  // namespace
}  // namespace kvl::test

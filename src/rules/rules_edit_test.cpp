// Edits of the tree: each invariant refuses with its text and leaves the tree as it was; lookups
// go by namesMatch.
#include "rules/rules_edit.h"

#include "rules/rule_texts.h"
#include "rules/rules_test_fixture.h"

namespace kvl {
namespace {

using test::RulesTest;

// The tests run against the one global rules state, on a tree grown from root() with the fixture's
// branch() and posting() helpers. An edit answers with a node or a bool and puts its refusal in a
// Str, so each test checks the answer, the text and the tree that results. dump() turns a tree
// into text, which lets a whole tree be compared before and after an edit.
class RulesEditTest : public RulesTest {
  protected:
    // Branches down to level n below the root; returns the deepest.
    static RuleNode& levels(int n) {
        // The root is level 0, so levels(11) returns the node on level 11 and a branch added to it
        // lands on level 12.
        RuleNode* at = &root();
        for (int i = 1; i <= n; ++i)
            at = &branch(*at, "уровень " + std::to_string(i));
        return *at;
    }
};

TEST_F(RulesEditTest, RefusedEditsLeaveTheTreeAsItWas) {
    enum class Edit { branch, posting };
    // The build lambdas capture nothing, which is what lets them convert to plain function
    // pointers. They hand the edited node back through target because the tree is only built
    // inside the loop.
    struct Case {
        const char* what;
        void (*build)(RuleNode** target);  // builds the tree and names the node edited
        Edit edit;
        std::string name;
        std::string refusal;
    } cases[] = {
        {"a 16th branch",
         [](RuleNode** t) {
             // Fifteen branches fill slots 1..15, so the next one has no slot to go to.
             for (int i = 1; i <= 15; ++i)
                 branch(root(), "ветвь " + std::to_string(i));
             *t = &root();
         },
         Edit::branch, "ещё", toUtf8(textTooManyBranches)},
        {"a 16th posting",
         [](RuleNode** t) {
             for (int i = 1; i <= 15; ++i)
                 posting(root(), "51 60 " + std::to_string(i));
             *t = &root();
         },
         Edit::posting, "51 60", toUtf8(textTooManyPostings)},
        {"a branch beside postings",
         [](RuleNode** t) {
             posting(root(), "51 60");
             *t = &root();
         },
         Edit::branch, "ветвь", toUtf8(textBranchBesidePostings)},
        {"a posting beside branches",
         [](RuleNode** t) {
             branch(root(), "ветвь");
             *t = &root();
         },
         Edit::posting, "51 60", toUtf8(textPostingBesideBranches)},
        {"a sibling's name with a Latin p and a marker",
         [](RuleNode** t) {
             // The new name differs from its sibling's by a backslash, one Latin letter and two
             // trailing blanks, yet counts as the same. The refusal quotes the name as it was
             // typed, not the sibling's.
             branch(root(), "Продажа");
             *t = &root();
         },
         Edit::branch, "\\Пpодажа  ", " Не могу создать ветвь \"\\Пpодажа  \". Такая ветвь уже имеется."},
        {"a branch 13 levels down", [](RuleNode** t) { *t = &levels(12); }, Edit::branch, "ветвь",
         toUtf8(textTreeTooDeep)},
        {"a branch below a posting", [](RuleNode** t) { *t = &posting(root(), "51 60"); }, Edit::branch,
         "ветвь", toUtf8(textBranchFromPosting)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh tree; otherwise the fifteen children of the first case
        // would decide the refusals of the later ones.
        resetRules();
        RuleNode* target = nullptr;
        c.build(&target);
        // Both flags get the opposite of what a successful edit leaves, so a refused edit that
        // touched either of them would show below.
        rules.rulesModified = false;
        rules.rulesCompiled = true;
        const std::string before = dump(root());
        Str refusal;
        const RuleNode* made = c.edit == Edit::branch ? addBranch(*target, fromUtf8(c.name), &refusal)
                                                      : addPosting(*target, fromUtf8(c.name), &refusal);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(toUtf8(refusal), c.refusal);
        EXPECT_EQ(dump(root()), before);
        EXPECT_FALSE(rules.rulesModified);
        EXPECT_TRUE(rules.rulesCompiled);
    }
}

TEST_F(RulesEditTest, AnEditMarksTheTreeAndTheBalances) {
    // The chain stops at level 11 so that one more branch reaches the limit exactly.
    RuleNode& deepest = levels(11);
    rules.rulesModified = false;
    rules.rulesCompiled = true;
    resetRebuildMarks();
    // The lambda can use a static counter without capturing it. A static keeps its value if the
    // test runs again in one process, hence the separate reset to 0.
    static int formsListMarks;
    formsListMarks = 0;
    rulesHooks.markFormsListStale = [] { ++formsListMarks; };
    Str refusal;
    RuleNode* last = addBranch(deepest, cp866("двенадцатый"), &refusal);  // level 12 is allowed
    // The hooks go back to their defaults before the ASSERT, which leaves the test on failure and
    // would let later tests run with this lambda. It also limits the count to the single addBranch
    // above.
    rulesHooks = RulesHooks();
    ASSERT_NE(last, nullptr) << toUtf8(refusal);
    EXPECT_EQ(formsListMarks, 1) << "the forms list is stale";
    EXPECT_EQ(levelOf(*last), 12);
    EXPECT_EQ(last->parent, &deepest);
    EXPECT_TRUE(rules.rulesModified);
    EXPECT_FALSE(rules.rulesCompiled);
    EXPECT_EQ(rebuildMarks.outdatedFromMonth, 1);
    // The posting lies one step below level 12 and is still accepted: the depth limit holds for
    // branches only.
    RuleNode* p = addPosting(*last, fromUtf8("62 90 выручка от реализации товаров"), &refusal);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(toUtf8(p->name), "62 90 выручка от реализац");      // the editor names a posting by its line
    RuleNode* beside = addPosting(*p, cp866("51 60"), &refusal);  // at a posting: into its group
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(beside->parent, last);
    EXPECT_EQ(beside->slotInParent(), 2);
}

TEST_F(RulesEditTest, NewNodesTakeTheFirstFreeSlotAndCutNodesLeaveTheirGap) {
    RuleNode& a = branch(root(), "а");
    RuleNode& b = branch(root(), "б");
    branch(root(), "в");
    rules.currentNode = &branch(a, "ниже");
    // The cut pointer owns the subtree from here on, which keeps the reference a valid for the
    // checks that follow.
    std::unique_ptr<RuleNode> cut = detachSubtree(a);
    EXPECT_EQ(rules.currentNode, &root());  // never left inside a subtree that may be thrown away
    ASSERT_EQ(cut.get(), &a);
    EXPECT_EQ(a.parent, nullptr);
    EXPECT_EQ(b.slotInParent(), 2);  // slots keep their positions
    // The root has no parent to be cut from, so the answer is null and the tree stays in place.
    EXPECT_EQ(detachSubtree(root()), nullptr);
    // The cut left slot 1 empty while 2 and 3 are taken, so the first new branch fills the gap and
    // the second goes to slot 4.
    EXPECT_EQ(branch(root(), "г").slotInParent(), 1);
    EXPECT_EQ(branch(root(), "д").slotInParent(), 4);
}

TEST_F(RulesEditTest, PasteChecksShapeDepthAndSizeButNotNames) {
    auto subtree = [](int height) {  // a chain of height + 1 branches
        auto top = std::make_unique<RuleNode>();
        top->name = cp866("Продажа");
        RuleNode* at = top.get();
        Str refusal;
        for (int i = 0; i < height; ++i)
            at = addBranch(*at, cp866("ниже"), &refusal);
        return top;
    };
    // A paste below level 8 puts the top on level 9: with height 3 the chain ends on level 12,
    // with height 4 on level 13.
    RuleNode& eight = levels(8);
    RuleNode& groupOwner = branch(root(), "группа");
    posting(groupOwner, "51 60");
    struct Case {
        const char* what;
        RuleNode* parent;
        std::unique_ptr<RuleNode> subtree;
        bool pasted;
        std::string refusal;
    };
    Case cases[] = {
        {"branches down to level 12", &eight, subtree(3), true, ""},
        {"branches down to level 13", &eight, subtree(4), false, toUtf8(textTreeTooDeep)},
        {"a branch beside postings", &groupOwner, subtree(0), false, toUtf8(textBranchBesidePostings)},
        {"onto a posting", groupOwner.child(1), subtree(0), false, toUtf8(textPasteOnPosting)},
        {"a clashing name", &root(), subtree(0), true, ""},
    };
    // This branch has the same name as the top of each pasted subtree. addBranch would refuse such
    // a sibling, while the paste into the root is expected to succeed.
    branch(root(), "Продажа");
    // The cases are taken by non-const reference because a successful paste empties the case's own
    // pointer.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The raw pointer is kept because c.subtree is null after a successful paste, while the
        // node lives on in the tree.
        const RuleNode* top = c.subtree.get();
        // Subtrees pasted by earlier cases stay in the tree, so the count is taken anew for each
        // case.
        const int nodes = countNodes(root());
        Str refusal;
        EXPECT_EQ(pasteSubtree(*c.parent, c.subtree, &refusal), c.pasted);
        EXPECT_EQ(toUtf8(refusal), c.refusal);
        if (c.pasted) {
            EXPECT_FALSE(c.subtree);
            EXPECT_EQ(top->parent, c.parent);
            EXPECT_EQ(countNodes(root()), nodes + countNodes(*top));
        } else {
            EXPECT_EQ(c.subtree.get(), top);  // the cut subtree is not lost
            EXPECT_EQ(countNodes(root()), nodes);
        }
    }
}

TEST_F(RulesEditTest, AFullBranchTakesNothingAndSaysNothing) {
    for (int i = 1; i <= 15; ++i)
        branch(root(), "ветвь " + std::to_string(i));
    auto cut = std::make_unique<RuleNode>();
    // The text starts out filled, so an empty one afterwards shows that the paste cleared it.
    Str refusal = cp866("x");
    EXPECT_FALSE(pasteSubtree(root(), cut, &refusal));
    EXPECT_TRUE(refusal.empty());
    EXPECT_TRUE(cut);
}

TEST_F(RulesEditTest, TheTreeHoldsAtMost16000Nodes) {
    rules.rulesRoot = test::bigTree(maxRuleNodes);
    // The old root is destroyed by the assignment above, so currentNode has to be moved to the new
    // one.
    rules.currentNode = rules.rulesRoot.get();
    RuleNode& group = *root().child(1)->child(1)->child(1);
    Str refusal;
    EXPECT_EQ(addPosting(group, cp866("51 60"), &refusal), nullptr);
    EXPECT_EQ(toUtf8(refusal), toUtf8(textTooManyLines));
    EXPECT_EQ(addBranch(*root().child(1), cp866("ещё"), &refusal), nullptr);
    EXPECT_EQ(toUtf8(refusal), toUtf8(textTooManyLines));

    // Cutting makes room below the limit, and the same subtree then fits again: exactly 16000
    // nodes are allowed.
    std::unique_ptr<RuleNode> cut = detachSubtree(*group.child(1));
    ASSERT_TRUE(cut);
    EXPECT_TRUE(pasteSubtree(group, cut, &refusal)) << toUtf8(refusal);  // back to 16000
    // One more posting would make 16001. The paste refuses with another text than addBranch and
    // addPosting do at the same limit.
    auto more = std::make_unique<RuleNode>();
    more->kind = rulePosting;
    EXPECT_FALSE(pasteSubtree(group, more, &refusal));
    EXPECT_EQ(toUtf8(refusal), toUtf8(textTooManyNodes));
    EXPECT_EQ(countNodes(root()), maxRuleNodes);
}

TEST_F(RulesEditTest, ChildrenAreFoundByNamesMatch) {
    branch(root(), "Касса");
    RuleNode& sale = branch(root(), "\\Продажа");
    EXPECT_EQ(findChild(root(), fromUtf8("ПPОДАЖА  ")), &sale);  // case, a Latin P, blanks, marker
    // The beginning of a name is not enough for a match, and the empty name below finds nothing.
    EXPECT_EQ(findChild(root(), fromUtf8("Продаж")), nullptr);
    EXPECT_EQ(findChild(root(), StrView()), nullptr);
    RuleNode& group = branch(root(), "группа");
    posting(group, "51 60");
    EXPECT_EQ(findChild(group, fromUtf8("51 60")), nullptr);  // postings are not branches to find
}

}  // namespace
}  // namespace kvl

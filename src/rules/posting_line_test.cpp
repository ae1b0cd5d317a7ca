// Posting lines split into their words, and the forms the tree names by them.
#include "rules/posting_line.h"

#include <gtest/gtest.h>

#include "forms/form_files.h"
#include "rules/form_kinds.h"
#include "rules/rules_test_fixture.h"
#include "runtime/code_page.h"

namespace kvl {
namespace {

// Checks posting lines at two levels: first the split and the form name taken directly from a
// line, then the kind of form found through postings placed in a rules tree. The first test runs a
// table through splitPostingLine and postingFormName; the second builds branches, installs the
// lookup and asks formKind about file names.
TEST(PostingLine, WordsKindsAndTheFormNamed) {
    // The amounts starting with "(", "$" or "0" are expressions and name no form. "S>0", "X" and
    // "F5" would pass as names, but the kind of their line rules that out.
    const struct {
        const char* text;
        const char* first;
        const char* second;
        const char* amount;
        PostingLineKind kind;
        const char* form;  // the form the line names, "" none
        bool document;
    } cases[] = {
        {"62 90", "62", "90", "", PostingLineKind::posting, "", false},
        {"  62   90   RATE  60  ", "62", "90", "RATE  60  ", PostingLineKind::posting, "RATE", false},
        {"90 41 (-$)*0.5", "90", "41", "(-$)*0.5", PostingLineKind::posting, "", false},
        {"51 60 $*0.5", "51", "60", "$*0.5", PostingLineKind::posting, "", false},  // an expression
        {"51 60 0.1", "51", "60", "0.1", PostingLineKind::posting, "", false},
        {"создать документ СЧЕТ 62", "создать", "документ", "СЧЕТ 62", PostingLineKind::createDocument,
         "СЧЕТ", true},
        {"create document INVOICE", "create", "document", "INVOICE", PostingLineKind::createDocument,
         "INVOICE", true},
        {"выход если S>0", "выход", "если", "S>0", PostingLineKind::breakIf, "", false},
        {"continue if X", "continue", "if", "X", PostingLineKind::continueIf, "", false},
        {"гоpячая клавиша F5", "гоpячая", "клавиша", "F5", PostingLineKind::hotKey, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The table is UTF-8, while the keywords are matched in code page 866, so text is
        // converted on the way in and back for comparison.
        const PostingLine line = splitPostingLine(fromUtf8(c.text));
        EXPECT_EQ(toUtf8(line.first), c.first);
        EXPECT_EQ(toUtf8(line.second), c.second);
        EXPECT_EQ(toUtf8(line.amountPart), c.amount);
        EXPECT_EQ(line.kind, c.kind);
        // Starts as the opposite of the expected value, so a call that left it unwritten would
        // fail.
        bool document = !c.document;
        EXPECT_EQ(toUtf8(postingFormName(line, &document)), c.form);
        EXPECT_EQ(document, c.document);
    }
}

class FormKinds : public test::RulesTest {
  protected:
    void TearDown() override {
        // The hooks are shared beyond one test; they are reset before the base teardown so that no
        // lookup stays installed once the fixture is done.
        formKindHooks = FormKindHooks();
        RulesTest::TearDown();
    }
};

TEST_F(FormKinds, ThePostingsOfTheTreeMakeCoefficientFilesAndDocumentForms) {
    RuleNode& sale = branch(root(), "Продажа");
    // The name is in lower case and has no extension, yet RATE.RPT below must still find it.
    posting(sale, "62 90 rate $P");
    posting(branch(root(), "Счет"), "создать документ h-invoice 62");
    installFormKindLookup();
    EXPECT_EQ(formKind(fromUtf8("RATE.RPT")), formKindCoefficients);
    EXPECT_EQ(formKind(fromUtf8("h-invoice")), formKindDocument) << "named by a posting whatever its name";
    // No posting here names SALDO, so it counts as a report.
    EXPECT_EQ(formKind(fromUtf8("SALDO.RPT")), formKindReport);
}

}  // namespace
}  // namespace kvl

/*
 * Builds a small rules tree through the fixture, exports it and compares the whole list as one
 * text, so a change in order, numbering or marks shows up as a difference.
 */
#include "shell/kind_tree_export.h"

#include <gtest/gtest.h>

#include "forms/form_value.h"
#include "rules/generation_fixture.h"

namespace kvl {
namespace {

class KindTreeExport : public test::GenerationTest {};

std::string shown(const std::vector<TreeExportEntry>& entries) {
    std::string out;
    for (const TreeExportEntry& e : entries) {
        std::string text = toUtf8(e.text);
        // Bytes of multibyte UTF-8 characters are 0x80 or higher, so replacing 16 and 17 touches
        // just the marks.
        for (char& c : text) {
            if (c == 16) c = '>';
            if (c == 17) c = '+';
        }
        out += toUtf8(e.key) + "=" + text;
        if (e.number != stringMarker) out += "#" + std::to_string(int(e.number));
        out += "\n";
    }
    return out;
}

TEST_F(KindTreeExport, BranchesInPreOrderWithNotesGroupsAndTheirAtAccounts) {
    RuleNode& sale = branch(root(), "Продажа");
    setNote(sale, "Отгрузка·N·0·9");
    posting(sale, "@62 90 (2*3) PRAGMA 3 4 MULTILINE");
    // The debit 90 is not listed, so 41 takes the first number, 5.
    posting(sale, "90 @41 $*0.5 PRAGMA 5");
    posting(sale, "@62 51");  // 62 is listed already
    posting(sale, "hot key Alt-F5");
    RuleNode& cash = branch(root(), "Касса");
    RuleNode& in = branch(cash, "Приход");
    posting(in, "50 51 0.5");
    const std::string expected =
        "tf.1=Деpево видов опеpаций\n"
        "tfb.1=#0\n"
        "tf.2=+Продажа·N·0·9\n"
        "tfb.2=Отгрузка·N·0·9\n"
        "tf.3=++>$\n"
        "tf.4=++>62 ·3· multiline\n"
        "tf.5=++>41 ·5·\n"
        "tf.6=++>>hot key Alt-F5\n"
        "tf.7=+Касса\n"
        "tfb.7=#0\n"
        "tf.8=++Приход\n"
        "tfb.8=#0\n"
        "tf.9=+++>$\n"
        "tf.N=#9\n";
    EXPECT_EQ(shown(kindTreeEntries()), expected);
}

}  // namespace
}  // namespace kvl

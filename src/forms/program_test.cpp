// Compiled programs: the name tables of the profiles, operands resolved when an instruction is
// added, jump targets resolved by the label rule, and everything freed with the program.
#include "forms/program.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/text_store.h"
#include "forms/variables.h"

namespace kvl {
namespace {

// Checks the opcode and function name tables directly, then programs through a fixture that counts
// live texts. The program tests append instructions, read back what was resolved, and link where
// jump targets matter. The fixture compares the text count before and after each test, so a text
// left behind by a Program fails the test even if its own expectations hold.
std::string name(int entry) {
    return std::string(profileEntryName(entry).text());
}

TEST(OpcodeNames, AsTheProfilesPrintThem) {
    // Names are padded with spaces to 13 characters, so "if" is followed by eleven. Opcodes
    // without a name print "unknown", while function entries without one print "[UNKNOWN]" in
    // capitals and brackets.
    struct Case {
        int entry;
        const char* printed;
    } cases[] = {
        {opExecuteOn, "if           "},
        {opPosting, "folio-177    "},
        {opOr, "|            "},
        {opPushNumber, "push double  "},
        {opPrintStringAppend, "printstr     "},
        {opRestoreFormat, "internal 2   "},
        {opDeleteObsolete, "deleteobsolete"},  // longer than the padding: printed whole
        {opBindArgument, "unknown      "},
        {opSectionMark, "unknown      "},
        {0, "unknown      "},
        {255, "unknown      "},
        {functionProfileEntry(fnEK), "[EK]         "},
        {functionProfileEntry(fnFactY), "[FACT_Y]     "},
        {functionProfileEntry(fnDllCall), "[60]         "},
        {functionProfileEntry(fnSF), "[UNKNOWN]    "},
        {functionProfileEntry(fnPW), "[UNKNOWN]    "},
        {functionProfileEntry(fnJF), "[JF]         "},
        {functionProfileEntry(fnInternal), "[INTERNAL]   "},
        {functionProfileEntry(49), "[UNKNOWN]    "},
        {functionProfileEntry(fnDos), "[DOS]        "},
    };
    // The entry number is added to the message because many rows expect the same text.
    for (const Case& c : cases)
        EXPECT_EQ(name(c.entry), c.printed) << c.entry;
    // Function entries follow the 256 opcode entries, so function 102 lands at 358. For an
    // ordinary opcode such as opAdd the second argument has no effect.
    EXPECT_EQ(profileEntryOf(opFunction, fnCrc), 256 + 102);
    EXPECT_EQ(profileEntryOf(opAdd, 7), opAdd);
}

TEST(OpcodeNames, FunctionNumbersByTheNamesFormsWrite) {
    EXPECT_EQ(functionNumberOf(StrView::of("EK")), 1);
    EXPECT_EQ(functionNumberOf(StrView::of("N1")), 17);
    EXPECT_EQ(functionNumberOf(StrView::of("DLLCALL")), 60);
    EXPECT_EQ(functionNumberOf(StrView::of("FACT_F")), 99);
    EXPECT_EQ(functionNumberOf(StrView::of("PW")), 100);
    EXPECT_EQ(functionNumberOf(StrView::of("UNICFILE")), 105);
    // Lookup by name is not the reverse of printing: the profile prints "[INTERNAL]", yet that
    // name finds no function, whereas "PW" is found although its entry prints "[UNKNOWN]".
    EXPECT_EQ(functionNumberOf(StrView::of("INTERNAL")), fnUnknown);
    EXPECT_EQ(functionNumberOf(StrView::of("SETX")), fnUnknown);
    // Every code that forms write is known; the rest run as "Unknown cmd ".
    EXPECT_TRUE(isKnownOpcode(opInvertMatrix));
    EXPECT_FALSE(isKnownOpcode(36));
    EXPECT_FALSE(isKnownOpcode(190));
}

SourcePosition at(int line, int column = 1, SourceKind source = sourceForm) {
    return SourcePosition{uint16_t(line), uint8_t(column), source};
}

class Programs : public ::testing::Test {
  protected:
    void SetUp() override { baseline = formTexts.liveTexts(); }
    // Programs local to a test body are already destroyed here, so the count must be back where it
    // started.
    void TearDown() override { EXPECT_EQ(formTexts.liveTexts(), baseline); }
    // Operands naming a label written in UTF-8; the text lives as long as the test.
    Operands label(const char* utf8) {
        // Each string has its own allocation, so views handed out earlier stay valid when the
        // vector grows.
        kept.push_back(std::make_unique<Str>(fromUtf8(utf8)));
        Operands o;
        o.label = *kept.back();
        return o;
    }
    std::size_t baseline = 0;
    std::vector<std::unique_ptr<Str>> kept;
};

TEST_F(Programs, OperandsAreResolvedWhenAdded) {
    Program p;
    Operands var;
    var.name1 = 'x';
    var.name2 = '?';
    const uint32_t set = p.append(opSetVariable, var, at(3, 7, sourceLibrary));
    // The second name character is still '?' from the previous instruction, so this also shows
    // that '$' resolves to dollarSlot whatever follows it.
    var.name1 = '$';
    const uint32_t dollar = p.append(opPushVariable, var, at(3, 9));
    Operands arr;
    arr.name1 = 'B';
    arr.name2 = ' ';
    arr.small = 1;
    const uint32_t sort = p.append(opProcArray, arr, at(4));
    // Only the second array name changes from the instruction before: the space gave noArray, and
    // '@' must give that array's index.
    arr.name2 = '@';
    const uint32_t linked = p.append(opProcArray, arr, at(4));
    static constexpr auto line13 = cp866("Итого ^^^^S^^");
    Operands print;
    print.text = line13;
    const uint32_t line = p.append(opPrint, print, at(5));
    Operands acct = label("51");
    const uint32_t account = p.append(opPushAccount, acct, at(6));
    // 300 % 256 is 44, the column expected below.
    const uint32_t number = p.appendNumber(2.5, at(6, 300 % 256));

    EXPECT_EQ(p[set].opcode, opSetVariable);
    // The name was appended as a lower-case 'x', so this slot is found only if letters are folded
    // to upper case.
    EXPECT_EQ(p[set].operand, variableSlot('X', '?'));
    EXPECT_EQ(p[dollar].operand, dollarSlot);
    EXPECT_EQ(p.position(set).line, 3);
    EXPECT_EQ(p.position(set).column, 7);
    EXPECT_EQ(p.position(set).source, sourceLibrary);
    EXPECT_EQ(p[sort].operand, formArrayIndex('B'));
    EXPECT_EQ(p[sort].ref.target, noArray);
    EXPECT_EQ(p[linked].ref.target, formArrayIndex('@'));
    EXPECT_EQ(toUtf8(p.text(p[line])), "Итого ^^^^S^^");
    // For a print line the small operand holds the length in code page bytes: 5 letters, a space,
    // 4 carets, S and 2 carets make 13. Counted in UTF-8 it would be 18.
    EXPECT_EQ(p[line].small, 13);
    EXPECT_EQ(p.account(p[account]).code.text(), "51");
    // The code is kept even when no account record is attached.
    EXPECT_EQ(p.account(p[account]).account, nullptr);
    EXPECT_EQ(p[number].number, 2.5);
    EXPECT_EQ(p.position(number).column, 44);
    EXPECT_EQ(p.cycles(number), 0u);
    p.addCycles(number, 5);
    EXPECT_EQ(p.cycles(number), 5u);
}

TEST_F(Programs, JumpsFindTheFirstLabelThatMatchesItsName) {
    Program p;
    const uint32_t first = p.append(opLabel, label("Итог"), at(1));
    p.append(opLabel, label("ИТОГ"), at(2));  // a later label of the same name is never reached
    const uint32_t generated = p.append(opLabel, label("eBCD 30 12"), at(3));
    // Differs from the label before only in its eleventh character. Names cut to ten would send
    // both jumps to the earlier label.
    const uint32_t longer = p.append(opLabel, label("eBCD 30 123"), at(4));
    // Must be found by the Cyrillic spelling without the backslash, so matching has to treat
    // look-alike letters as equal and skip the leading backslash.
    const uint32_t lookAlike = p.append(opLabel, label("\\CTOP"), at(5));  // Latin letters
    const uint32_t jumps[] = {
        p.append(opGoto, label("итог  "), at(6)),
        p.append(opGoto, label("eBCD 30 123"), at(6)),
        p.append(opGoto, label("eBCD 30 12"), at(6)),
        p.append(opCall, label("СТОР"), at(7)),  // Cyrillic С, Т, О, Р
        p.append(opCompareGoto, label("nowhere"), at(8)),
        p.append(opIncrementGoto, label(""), at(9)),
    };
    // In the order of the jumps above. The first shows that case and trailing spaces do not
    // matter; the last two name no label, or an empty one, and link() leaves them without a
    // target.
    const uint32_t expected[] = {first, longer, generated, lookAlike, noTarget, noTarget};
    // Appending does not resolve jumps, even when the label is already in the program.
    for (const uint32_t j : jumps)
        EXPECT_EQ(p[j].ref.target, noTarget);
    p.link();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p[jumps[i]].ref.target, expected[i]) << i;
    EXPECT_EQ(toUtf8(p.label(p[jumps[1]])), "eBCD 30 123");  // generated labels are not cut
}

TEST_F(Programs, TheProgramOwnsItsTextsAndFreesThemWithIt) {
    Program p;
    Operands text;
    text.text = StrView::of("a text line");
    for (uint8_t op : {opPrint, opPushString, opError})
        p.append(op, text, at(1));
    Operands question = text;
    question.name1 = 'Q';
    question.name2 = '?';
    p.append(opQuestion, question, at(2));
    p.append(opLabel, label("L"), at(3));
    p.append(opGoto, label("L"), at(3));
    // One text per instruction: three in the loop, the question, the label and the jump. Equal
    // texts are counted separately, so "a text line" accounts for four of them.
    EXPECT_EQ(formTexts.liveTexts(), baseline + 6);
    EXPECT_GT(p.memoryBytes(), 6 * sizeof(Instruction));

    Program moved = std::move(p);
    // The moved-from program must be empty, otherwise both would release the same texts.
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(moved.size(), 6u);
    Program other;
    other.append(opPrint, text, at(1));
    // Seven texts are live before this assignment, six moved and one of other's own; six must
    // remain.
    other = std::move(moved);  // other's own text goes, moved's come along
    EXPECT_EQ(formTexts.liveTexts(), baseline + 6);
    // Frees the texts while the program still exists. Its destructor then has nothing left to
    // release.
    other.clear();
    EXPECT_EQ(formTexts.liveTexts(), baseline);
}

}  // namespace
}  // namespace kvl

// The text editor on the scripted console: typing in both modes, lines split and joined, the
// block and the clipboard, search, line drawing, the line limit, the viewer, the remembered
// positions, form colouring through the compiler's hook, the profile column, and saves with
// their failures.
#include "shell/text_editor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "facts/fact_store.h"
#include "facts/prototypes.h"
#include "forms/form_error.h"
#include "runtime/file_ops.h"
#include "runtime/file_var.h"
#include "shell/name_dictionary.h"
#include "shell/text_file.h"
#include "shell/time_stamp.h"
#include "tests/support/save_faults.h"
#include "tests/support/toolkit_fixture.h"
#include "tests/support/work_dir.h"
#include "ui/palette.h"

namespace kvl {
namespace {

// The screen as F1 found it: rows as CP866 and their attributes.
struct Snapshot {
    // Screen row y is at index y - 1 in both vectors, and column x at index x - 1 in attrs; text()
    // and attr() take the 1-based screen coordinates that the console uses.
    std::vector<Str> rows;
    std::vector<std::vector<uint8_t>> attrs;
    // The cut is made while the row is still one byte to a character, then converted, so n counts
    // screen cells and not UTF-8 bytes.
    std::string text(int x, int y, int n) const { return toUtf8(copySub(rows[std::size_t(y - 1)], x, n)); }
    uint8_t attr(int x, int y) const { return attrs[std::size_t(y - 1)][std::size_t(x - 1)]; }
};
// Filled while the editor is still running and read by the test after it has left.
std::vector<Snapshot> snapshots;

// Installed as toolkit.help, so a scripted F1 records the screen in the middle of a session. It
// reads no events itself: the next scripted key goes to the editor again.
void snapshotOnHelp(StrView) {
    Snapshot s;
    for (int y = 1; y <= screenRowCount(); ++y) {
        Str row;
        std::vector<uint8_t> attrs;
        for (int x = 1; x <= 80; ++x) {
            row.push(cellChar(screenCellAt(x, y)));
            attrs.push_back(cellAttr(screenCellAt(x, y)));
        }
        s.rows.push_back(row);
        s.attrs.push_back(attrs);
    }
    snapshots.push_back(s);
}

// A control character arrives as its code with no virtual key: 22 is Ctrl-V, 25 is Ctrl-Y.
ConsoleEvent ctrlChar(uint8_t ch) {
    return ConsoleEvent::key(VirtualKey::none, ch, modCtrl);
}

class EditorTest : public test::ToolkitTest {
  protected:
    // The editor's text, its hooks, the name dictionary and the form error are globals that
    // outlive a test. Many tests use the name T.TXT, so without resetNameDictionary one would open
    // its file at the caret another test left behind.
    void SetUp() override {
        ToolkitTest::SetUp();
        capture.install();  // messages recorded instead of waiting for Esc
        io.reset();
        workDir_.enter("kvl-editor");
        resetEditor();
        resetEditorHooks();
        resetNameDictionary();
        resetFormError();
        toolkit.help = snapshotOnHelp;
        snapshots.clear();
    }
    // A test may end with a value still in io.faults, so io is reset before the directory is left
    // and the base fixture is taken down.
    void TearDown() override {
        io.reset();
        workDir_.leave();
        ToolkitTest::TearDown();
    }

    // Binary mode, so that the line ends in the file are exactly those the test spells out.
    static void put(const char* name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, so a missing file and an empty one
    // look the same here.
    static std::string get(const char* name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void type(const std::string& utf8) { console.text(utf8); }
    void key(VirtualKey vk, uint8_t mods = 0) { console.key(vk, mods); }
    void ctrl(uint8_t ch) { console.event(ctrlChar(ch)); }
    // Backspace is character 8 without Ctrl; the modifier that ctrlChar sets has to be cleared
    // again.
    void backspace() {
        ConsoleEvent e = ctrlChar(8);
        e.modifiers = 0;
        console.event(e);
    }
    // Runs the editor on name with what was scripted; the script must leave it.
    bool edit(const char* name, bool formMode = false) {
        // The whole script is queued before this call, since editTextFile returns after the editor
        // is left. Events still in the queue mean that it left earlier than the test meant.
        const bool saved = editTextFile(Str::fromBytes(name), cp866("Тест"), formMode);
        EXPECT_TRUE(console.scriptEmpty());
        return saved;
    }
    // The name and what are joined into one key, blanks included: " curpos  " needs its two
    // closing blanks, which make it as long as " curline ".
    static int remembered(const char* name, const char* what) {
        return int(getNamedNumber(Str::fromBytes(std::string(name) + what)));
    }

    test::WorkDir workDir_;
};

TEST_F(EditorTest, TypesInInsertAndOverwriteModesAndSavesOnLeaving) {
    // NEW.TXT does not exist, so loadText starts with one empty line and reports the missing file;
    // that is the one message expected below.
    type("abc");
    key(VirtualKey::home);
    type("X");  // insert: Xabc
    // After the X the caret stands on the "a" in column 2, so the overwriting Y replaces it and
    // the length stays 4.
    key(VirtualKey::insert);
    type("Y");  // overwrite: XYbc
    key(VirtualKey::esc);
    type("y");  // save the changes
    EXPECT_TRUE(edit("NEW.TXT"));
    EXPECT_EQ(get("NEW.TXT"), "XYbc\r\n");
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Не найден файл NEW.TXT"});
}

TEST_F(EditorTest, InsertAtColumn255LetsTheLastCharacterFallOff) {
    // 254 letters and the Z fill the line to its 255 columns. The inserted "b" moves all of them
    // right by one, which pushes the Z out and keeps the length at 255.
    put("LONG.TXT", std::string(254, 'a') + "Z\r\n");
    type("b");  // at column 1
    key(VirtualKey::f2);
    key(VirtualKey::esc);
    edit("LONG.TXT");
    EXPECT_EQ(get("LONG.TXT"), "b" + std::string(254, 'a') + "\r\n");
}

TEST_F(EditorTest, EnterSplitsAndBackspaceAndDelJoinLines) {
    put("T.TXT", "abcd\r\nef\r\n");
    key(VirtualKey::right);
    key(VirtualKey::right);
    key(VirtualKey::enter);  // ab / cd / ef
    key(VirtualKey::down);
    backspace();  // ab / cdef: the caret after "cd"
    type("-");    // ab / cd-ef
    key(VirtualKey::up);
    key(VirtualKey::end);
    key(VirtualKey::right);
    key(VirtualKey::del);  // beyond the end: abcd-ef
    key(VirtualKey::home);
    backspace();  // column 1 of line 1: nothing
    key(VirtualKey::f2);
    key(VirtualKey::esc);
    edit("T.TXT");
    EXPECT_EQ(get("T.TXT"), "abcd-ef\r\n");
}

TEST_F(EditorTest, DownOnTheLastLineAddsALineThatTheSaveDropsAgain) {
    put("T.TXT", "one\r\n");
    key(VirtualKey::down);
    key(VirtualKey::down);
    key(VirtualKey::esc);  // not modified: no question
    edit("T.TXT");
    EXPECT_EQ(remembered("T.TXT", " curline "), 3);
    key(VirtualKey::f2);
    key(VirtualKey::esc);
    edit("T.TXT");
    EXPECT_EQ(get("T.TXT"), "one\r\n");
}

TEST_F(EditorTest, ABlockOfThreeLinesIsCopiedAndPastedElsewhere) {
    put("T.TXT", "one\r\ntwo\r\nthree\r\n");
    key(VirtualKey::down, modShift);  // from (1,1) to (2,0)
    key(VirtualKey::down, modShift);  // the last line grows to 3
    for (int i = 0; i < 5; ++i)
        key(VirtualKey::right, modShift);  // and to column 5 on it
    key(VirtualKey::insert, modCtrl);
    key(VirtualKey::end, modCtrl);
    key(VirtualKey::enter);
    key(VirtualKey::insert, modShift);
    key(VirtualKey::f2);
    key(VirtualKey::esc);
    edit("T.TXT");
    // Lines in the clipboard are separated by a lone CR, with none after the last one; the paste
    // therefore ends on the line of "three" and leaves no empty line below it.
    EXPECT_EQ(editor.clipboardText, "one\rtwo\rthree");
    EXPECT_EQ(get("T.TXT"), "one\r\ntwo\r\nthree\r\none\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Shift/Ins"});
}

TEST_F(EditorTest, ShiftLeftShrinksTheBlockAndShiftedKeypadDigitsAreArrows) {
    put("T.TXT", "abcdef\r\n");
    for (int i = 0; i < 3; ++i)
        key(VirtualKey::right, modShift);  // "abc", the caret at column 4
    key(VirtualKey::left, modShift);       // "ab"
    key(VirtualKey::insert, modCtrl);
    key(VirtualKey::f1);                                                // notes the clipboard
    // The event carries the character '6' and no virtual key; with Shift held it must extend the
    // block like Shift-Right. The block has to survive both the copy and the help call for "ab" to
    // become "abc".
    console.event(ConsoleEvent::key(VirtualKey::none, '6', modShift));  // keypad Right: "abc" again
    key(VirtualKey::insert, modCtrl);
    key(VirtualKey::esc);
    // Static, so that the lambda below can write to it without a capture; cleared by hand because
    // it keeps its value if the test is repeated.
    static std::string first;
    first.clear();
    toolkit.help = [](StrView) { first = editor.clipboardText; };
    edit("T.TXT");
    EXPECT_EQ(first, "ab");
    EXPECT_EQ(editor.clipboardText, "abc");
    EXPECT_EQ(get("T.TXT"), "abcdef\r\n") << "the digit was not typed";
}

TEST_F(EditorTest, PastedBytesAreTextNeverKeys) {
    // F1, the print-and-leave character and Esc among the clipboard's bytes.
    editor.clipboardText = std::string("a\xBB\xFD\x1B", 4) + "\rb";
    ctrl(22);  // Ctrl-V
    key(VirtualKey::f2);
    key(VirtualKey::esc);
    edit("T.TXT");
    // The length is given explicitly: four pasted bytes, CR LF, "b" and CR LF make 9. The pasted
    // CR is the one byte that acts, by splitting the line.
    EXPECT_EQ(get("T.TXT"), std::string("a\xBB\xFD\x1B\r\nb\r\n", 9));
    EXPECT_TRUE(snapshots.empty()) << "no help was opened by the pasted F1 code";
}

TEST_F(EditorTest, CtrlYDeletesTheLineAndCtrlHomeGoesToTheTop) {
    put("T.TXT", "one\r\ntwo\r\nthree\r\n");
    key(VirtualKey::down);
    // With the caret at the end of "two", the missing line shows that Ctrl-Y takes the whole line
    // and not just the part from the caret on.
    key(VirtualKey::end);
    ctrl(25);  // Ctrl-Y on "two"
    key(VirtualKey::home, modCtrl);
    type("1");
    key(VirtualKey::f2);
    key(VirtualKey::esc);
    edit("T.TXT");
    EXPECT_EQ(get("T.TXT"), "1one\r\nthree\r\n");
}

TEST_F(EditorTest, LineDrawingJoinsTheCorner) {
    put("PIC.TXT", "\r\n\r\n\r\n");  // blank lines: Down appends none
    key(VirtualKey::f9);
    key(VirtualKey::right);
    key(VirtualKey::right);
    key(VirtualKey::down);
    key(VirtualKey::down);
    key(VirtualKey::f1);
    key(VirtualKey::f2);
    key(VirtualKey::esc);
    edit("PIC.TXT");
    EXPECT_EQ(toUtf8(Str::fromBytes(get("PIC.TXT"))), "──┐\r\n  │\r\n");
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].text(2, 3, 3), "──┐") << "each stroke is on the screen as drawn";
    EXPECT_EQ(snapshots[0].text(2, 4, 3), "  │");
}

TEST_F(EditorTest, AClickOnAStatusWordActsAsItsKey) {
    // Row 50 is the status line, just below the box that ends on row 49. If the click did not
    // switch drawing on, Right would draw nothing and the file would hold no stroke.
    console.click(65, 50);  // "F9-линии"
    key(VirtualKey::right);
    console.click(13, 50);  // "F2-запись"
    key(VirtualKey::esc);
    edit("PIC.TXT");
    EXPECT_EQ(toUtf8(Str::fromBytes(get("PIC.TXT"))), "─\r\n");
}

TEST_F(EditorTest, LineJunctions) {
    // CP866 codes of the single strokes, horizontal and vertical.
    const uint8_t h = 196, v = 179, blank = ' ';
    struct Case {
        KeyCode key;
        // The four neighbours of the cell and the character expected in it. The cell gets an arm
        // in the direction of the key and one towards each neighbour whose stroke points at it.
        // For keyUp with h on the left and v below, the arms up, left and down make 180. A
        // vertical stroke on the right has no arm towards the cell, so keyDown stays a plain 179.
        uint8_t left, right, above, below, joined;
    } cases[] = {
        {keyRight, h, h, v, v, 197},           // a crossing
        {keyDown, blank, h, v, blank, 195},    // a tee to the right
        {keyLeft, blank, h, blank, v, 194},    // Left with strokes right and below: ┬
        {keyUp, h, blank, blank, v, 180},      // Up with strokes left and below: ┤
        {keyUp, blank, h, blank, blank, 192},  // a corner └
        {keyLeft, blank, blank, v, blank, 217},
        {keyDown, blank, 179, blank, blank, v},  // a stroke that does not point here
        {keyRight, blank, blank, blank, blank, h},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lineJunction(c.key, c.left, c.right, c.above, c.below), c.joined) << int(c.key);
}

TEST_F(EditorTest, SearchFindsTheSampleAfterTheCaretAndReportsAMiss) {
    put("T.TXT", "abc abc\r\nxx abc\r\n");
    key(VirtualKey::f7);
    type("abc");
    // The search starts behind the caret, so the match in column 1, where the caret stands, is
    // passed over.
    key(VirtualKey::enter);  // from column 2 of line 1: column 5
    key(VirtualKey::f7);
    key(VirtualKey::enter);  // the sample is kept: line 2, column 4
    key(VirtualKey::f7);
    // Typing replaces the kept sample instead of extending it; the message names "zz" and not
    // "abczz".
    type("zz");
    key(VirtualKey::enter);
    key(VirtualKey::esc);
    edit("T.TXT");
    EXPECT_EQ(remembered("T.TXT", " curline "), 2);
    EXPECT_EQ(remembered("T.TXT", " curpos  "), 4);
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Обpазец \"zz\" не найден"});
}

TEST_F(EditorTest, ReopeningAFileRestoresTheCaretAndTheView) {
    std::string text;
    for (int i = 1; i <= 200; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    put("T.TXT", text);
    for (int i = 0; i < 3; ++i)
        key(VirtualKey::pgDn);
    // Moves the caret off column 1, so that the remembered column 2 cannot be mistaken for the
    // default.
    key(VirtualKey::right);
    key(VirtualKey::esc);
    edit("T.TXT");
    const int line = remembered("T.TXT", " curline "), top = remembered("T.TXT", " scrline ");
    EXPECT_EQ(line, 1 + 3 * (46 - 1)) << "46 rows: PgDn goes 45 lines down";
    key(VirtualKey::f1);
    key(VirtualKey::esc);
    edit("T.TXT");
    ASSERT_EQ(snapshots.size(), 1u);
    const std::string first = "line " + std::to_string(top);
    // The first text cell is at screen column 2, row 3, inside the frame; it must show the line
    // remembered as the top of the view.
    EXPECT_EQ(snapshots[0].text(2, 3, int(first.size())), first);
    EXPECT_EQ(remembered("T.TXT", " curpos  "), 2);
}

TEST_F(EditorTest, PageKeysMoveByTheRows) {
    std::string text;
    for (int i = 1; i <= 120; ++i)
        text += "x\r\n";
    put("T.TXT", text);
    setNamedNumber(cp866("T.TXT curline "), 100);
    key(VirtualKey::pgUp);
    key(VirtualKey::esc);
    openEditor(cp866("T.TXT"), cp866("Тест"), 1, 2, 80, 23, false);  // 20 text rows
    // The two page keys do not move by the same amount. With 20 text rows, PgUp goes from 100 to
    // 79, 21 lines, and PgDn from 79 to 98, 19 lines.
    EXPECT_EQ(remembered("T.TXT", " curline "), 79);
    key(VirtualKey::pgDn);
    key(VirtualKey::esc);
    openEditor(cp866("T.TXT"), cp866("Тест"), 1, 2, 80, 23, false);
    EXPECT_EQ(remembered("T.TXT", " curline "), 98);
}

TEST_F(EditorTest, TheLineLimitBeepsInsteadOfGrowingTheText) {
    std::string text;
    for (int i = 1; i <= maxTextLines; ++i)
        text += "l\r\n";
    put("FULL.TXT", text);
    key(VirtualKey::end, modCtrl);
    key(VirtualKey::enter);  // refused
    key(VirtualKey::down);   // refused
    editor.clipboardText = "a\rb";
    // The caret is behind the "l" of the last line, so "a" still fits there. The CR would need one
    // more line and is refused, and the "b" behind it is dropped too.
    ctrl(22);  // the paste stops at the CR
    key(VirtualKey::f2);
    key(VirtualKey::esc);
    edit("FULL.TXT");
    EXPECT_EQ(remembered("FULL.TXT", " curline "), maxTextLines);
    // Each line is three bytes, "l" and CR LF; cutting the last three removes the last line, which
    // comes back as "la".
    EXPECT_EQ(get("FULL.TXT"), text.substr(0, text.size() - 3) + "la\r\n");
}

TEST_F(EditorTest, AFileLongerThanTheLimitOpensReadOnly) {
    std::string text;
    for (int i = 1; i <= maxTextLines + 1; ++i)
        text += "l\r\n";
    put("HUGE.TXT", text);
    type("x");
    // Memory holds the first maxTextLines lines, one fewer than the file, so a save here would
    // lose the last line. saveText returns false on readOnly before it opens anything.
    key(VirtualKey::f2);
    key(VirtualKey::esc);  // nothing changed: no question
    EXPECT_FALSE(edit("HUGE.TXT"));
    EXPECT_EQ(get("HUGE.TXT"), text);
    EXPECT_EQ(capture.messages, std::vector<std::string>{" Слишком много стpок в файле"});
}

TEST_F(EditorTest, ASecondLineOfENDotsMakesTheTextReadOnly) {
    put("LOCK.RPT", "first\r\nEN..\r\n");
    type("x");
    key(VirtualKey::enter);
    ctrl(25);
    key(VirtualKey::esc);
    EXPECT_FALSE(edit("LOCK.RPT"));
    EXPECT_EQ(get("LOCK.RPT"), "first\r\nEN..\r\n");
}

TEST_F(EditorTest, TheViewerShowsTheReportAndRefusesChanges) {
    put("report.txt", utf8ToCp866("Итоги\r\nстрока 2\r\n"));
    // Typed before the snapshot, so that the screen itself shows the refusal: "Итоги" still begins
    // in the first column.
    type("x");
    key(VirtualKey::f1);
    key(VirtualKey::esc);
    viewTextFile(cp866("report.txt"), cp866("Отчет"));
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].text(2, 3, 8), "Итоги   ");
    EXPECT_EQ(snapshots[0].text(2, 4, 8), "строка 2");
    // The title is centred in the top frame line, row 2: five characters in 80 columns leave 37
    // before them, so it begins in column 38.
    EXPECT_EQ(snapshots[0].text(38, 2, 5), "Отчет");
    EXPECT_EQ(get("report.txt"), utf8ToCp866("Итоги\r\nстрока 2\r\n"));
}

TEST_F(EditorTest, AFormErrorPutsTheCaretOnItAndShowsItOnce) {
    std::string text;
    for (int i = 1; i <= 40; ++i)
        text += "x = 1\r\n";
    put("F.RPT", text);
    formError.errorText = cp866("Ошибка в выражении");
    formError.errorLine = 30;
    formError.errorColumn = 5;
    // Esc is the whole script: the caret has to be on the error as soon as the file is open,
    // without a key.
    key(VirtualKey::esc);
    edit("F.RPT", true);
    EXPECT_EQ(remembered("F.RPT", " curline "), 30);
    EXPECT_EQ(remembered("F.RPT", " curpos  "), 5);
    EXPECT_EQ(remembered("F.RPT", " scrline "), 18);
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Ошибка в выражении"});
}

TEST_F(EditorTest, LeavingWithAnAltKeyAsksAndDoesNotPassTheKeyOn) {
    put("T.TXT", "a\r\n");
    type("b");
    // Alt-F2 would leave the editor for another command. The "n" throws the change away, and
    // redeliverKey must stay false so that the key does not act again outside.
    key(VirtualKey::f2, modAlt);
    type("n");
    EXPECT_FALSE(edit("T.TXT"));
    EXPECT_FALSE(uiInput.redeliverKey);
    EXPECT_EQ(get("T.TXT"), "a\r\n");
}

TEST_F(EditorTest, F4TypesTheChosenPrototypeAtTheCaret) {
    resetFacts();
    ASSERT_TRUE(readPrototypesText("pay %, %\r\n"));
    facts.prototypes.reloadPending = false;
    put("T.TXT", "FACT ;\r\n");
    // Five Rights put the caret on column 6, the ";", so the prototype goes in before it.
    for (int i = 0; i < 5; ++i)
        key(VirtualKey::right);
    key(VirtualKey::f4);
    key(VirtualKey::down);  // prototype 2
    key(VirtualKey::enter);
    type("!");  // the caret stayed at the start of the inserted text
    key(VirtualKey::f2);
    key(VirtualKey::esc);
    edit("T.TXT");
    EXPECT_EQ(get("T.TXT"), "FACT !pay %, %;\r\n");
    EXPECT_EQ(editor.prototypeChoice, 2);
    // EditorTest's own SetUp resets no facts, so the test cleans them both before and after
    // itself.
    resetFacts();
}

TEST_F(EditorTest, ClicksMoveTheCaretInTheTextAndOnTheScrollBar) {
    std::string text;
    for (int i = 1; i <= 100; ++i)
        text += "line\r\n";
    put("T.TXT", text);
    console.click(6, 5);  // text column 5 of line 3
    key(VirtualKey::esc);
    edit("T.TXT");
    EXPECT_EQ(remembered("T.TXT", " curline "), 3);
    EXPECT_EQ(remembered("T.TXT", " curpos  "), 5);
    console.click(80, 47);  // the scroll bar's second row above the bottom edge: the last line
    key(VirtualKey::esc);
    edit("T.TXT");
    EXPECT_EQ(remembered("T.TXT", " curline "), 100);
    console.click(80, 26);  // the middle of the bar: (26 - 3) / 45 of the way
    key(VirtualKey::esc);
    edit("T.TXT");
    EXPECT_EQ(remembered("T.TXT", " curline "), 52);
}

// The fake compiler: "BAD" lines fail at column 4, "?" lines print into a file from column 8,
// comments aside, everything else is a statement whose scan ends at column 3.
void fakeCheck(StrView line, FormLineCheck& r) {
    if (copySub(line, 1, 3) == cp866("BAD")) {
        r = {FormLineCheck::Kind::error, 4};
    } else if (line.at(1) == '?') {
        // Column 8 is the ">" of the one print line used below; the number is fixed and does not
        // come from the text.
        r = {FormLineCheck::Kind::printLine, 8};
    } else {
        r = {FormLineCheck::Kind::statement, 3};
    }
}

TEST_F(EditorTest, FormLinesAreColouredByTheCompilersVerdict) {
    editorHooks.checkFormLine = fakeCheck;
    put("F.RPT", "BAD line\r\nx = 12\r\n* note\r\n?^a {b}>c.t\r\n");
    key(VirtualKey::f1);
    key(VirtualKey::esc);
    edit("F.RPT", true);
    ASSERT_EQ(snapshots.size(), 1u);
    const Snapshot& s = snapshots[0];
    const uint8_t good = paletteAttr(24, 12), rest = paletteAttr(23, 12), bad = paletteAttr(25, 12),
                  plain = paletteAttr(11, 12);
    // Text column c is screen column c + 1; line n is on row n + 2.
    EXPECT_EQ(s.attr(2, 3), good);
    // The error verdict names column 4, so column 3, at screen column 4, is still good.
    EXPECT_EQ(s.attr(4, 3), good);
    EXPECT_EQ(s.attr(5, 3), bad) << "from the error's column on";
    EXPECT_EQ(s.attr(4, 4), good) << "up to where the scan ended";
    EXPECT_EQ(s.attr(5, 4), rest);
    // fakeCheck would call this line a statement and its first three columns good. The rest colour
    // shows that the editor treats a "*" line as a comment whatever the hook says.
    EXPECT_EQ(s.attr(2, 5), rest) << "a comment";
    // One entry for each column of "?^a {b}>c.t": "^" with its letter and the two braces are
    // marks, the "?", the blank and the "b" are plain, and everything from the ">" in column 8 on
    // belongs to the file part.
    const uint8_t print[] = {plain, good, good, plain, good, plain, good, good, good, good, good};
    for (int c = 1; c <= 11; ++c)
        EXPECT_EQ(s.attr(c + 1, 6), print[c - 1]) << "print line column " << c;
}

TEST_F(EditorTest, PlainTextHidesPrintMarksAndSwapsTheBlockColours) {
    put("T.TXT", "a~12b~x\r\n");
    key(VirtualKey::right, modShift);
    key(VirtualKey::f1);
    key(VirtualKey::esc);
    edit("T.TXT");
    ASSERT_EQ(snapshots.size(), 1u);
    // On the screen "~12" turns into three blanks, as wide as the mark, so that text columns and
    // screen columns still agree; the twelve blanks appear in print alone. "~x" has no digit and
    // stays visible.
    EXPECT_EQ(snapshots[0].text(2, 3, 7), "a   b~x");
    // Foreground and background trade places: an attribute of 0x1E would become 0xE1.
    EXPECT_EQ(snapshots[0].attr(2, 3),
              uint8_t(((paletteAttr(11, 12) & 0x0F) << 4) | (paletteAttr(11, 12) >> 4)));
    EXPECT_EQ(snapshots[0].attr(3, 3), paletteAttr(11, 12));
}

TEST_F(EditorTest, TheProfileColumnShowsEachLinesShare) {
    put("F.RPT", "a\r\nb\r\nc\r\n");
    put("F.PRF", "1000\r\n2 400\r\n2 100\r\n99999 7\r\n-1 5\r\nbad\r\n3 0\r\n");
    timeStamps.timeFactor = 2;
    editor.editorShowsProfile = true;
    key(VirtualKey::f1);
    // The Enter brings up a question instead of splitting the line. After the "y" the text is
    // still unmodified, so Esc asks nothing more.
    key(VirtualKey::enter);  // an edit asks to leave the profile
    type("y");
    key(VirtualKey::esc);
    edit("F.RPT", true);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].text(2, 4, 17), " 50.0%   1000.0 b") << "line 2's two groups add up";
    EXPECT_EQ(snapshots[0].text(2, 3, 17), std::string(16, ' ') + "a");
    EXPECT_EQ(snapshots[0].text(14, 2, 3), "мкс");
    EXPECT_FALSE(fileExists(cp866("F.PRF")));
    EXPECT_EQ(get("F.RPT"), "a\r\nb\r\nc\r\n") << "the Enter only ended the profile";
}

TEST_F(EditorTest, AProfileWithoutTicksIsNotShown) {
    put("F.RPT", "a\r\n");
    // With a total of 0 there is nothing to take a share of: loadProfile shows the message, drops
    // profileMode and never gets to the line "1 5".
    put("F.PRF", "0\r\n1 5\r\n");
    editor.editorShowsProfile = true;
    key(VirtualKey::esc);
    edit("F.RPT", true);
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Не могу показать пpофиль, не было ни одного тика"});
}

TEST_F(EditorTest, PrintMarksBecomeBlanks) {
    const struct {
        const char* line;
        const char* printed;
    } cases[] = {
        {"Итого~12сумма", "Итого            сумма"},
        {"a~b", "a~b"},
        {"~0x", " x"},
        {"~123", "            3"},
        {"end~", "end~"},
    };
    // At most two digits belong to a mark, so "~123" prints twelve blanks and a "3". A count of 0
    // still gives one blank, and a "~" with no digit after it is printed as it is.
    for (const auto& c : cases)
        EXPECT_EQ(toUtf8(expandPrintMarks(fromUtf8(c.line))), c.printed) << c.line;
}

// Lets the capture-free help lambda reach the fault of the current round.
const test::SaveFault* armed = nullptr;

// Every step of the save can fail: the message, the old file as it was, the text still marked
// modified; leaving then asks again, and a save that works puts the text in place.
TEST_F(EditorTest, AFailedSaveKeepsTheOldFileAndTheText) {
    for (const test::SaveFault& fault : test::everySaveStep) {
        SCOPED_TRACE(fault.what);
        put("T.TXT", "old\r\n");
        capture.messages.clear();
        // Without this the next round would open T.TXT at the caret remembered from the last one,
        // behind "new ", and type in the wrong place.
        resetNameDictionary();
        type("new ");
        key(VirtualKey::f1);  // arms the fault once the file has been read
        key(VirtualKey::f2);  // fails
        key(VirtualKey::esc);
        type("y");  // saves now
        armed = &fault;
        toolkit.help = [](StrView) { test::injectFault(*armed); };
        EXPECT_TRUE(edit("T.TXT"));
        EXPECT_TRUE(test::faultReached(fault));
        EXPECT_EQ(capture.messages, std::vector<std::string>{" Ошибка записи файла T.TXT"});
        EXPECT_EQ(get("T.TXT"), "new old\r\n");
        // The next round starts with no fault but its own.
        io.faults = IoFaults();
    }
}

TEST_F(EditorTest, AFailedSaveOnLeavingKeepsTheEditorOpen) {
    put("T.TXT", "old\r\n");
    type("x");
    key(VirtualKey::esc);
    type("y");  // the save fails: still editing
    key(VirtualKey::f1);
    key(VirtualKey::esc);
    type("y");
    // Loading the file renames nothing, so the fault can be set before the editor starts. It hits
    // the first save; the second one goes through, and the snapshot between them proves that the
    // editor was still open.
    io.faults.failRename = 1;
    EXPECT_TRUE(edit("T.TXT"));
    EXPECT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(get("T.TXT"), "xold\r\n");
}

}  // namespace
}  // namespace kvl

namespace kvl {
namespace {

// These tests call loadText directly and look at editorText; no editor box is opened and no keys
// are scripted.
class TextFileTest : public test::HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        io.reset();
        workDir_.enter("kvl-textfile");
        resetEditor();
    }
    void TearDown() override {
        workDir_.leave();
        HostTest::TearDown();
    }
    test::WorkDir workDir_;
};

TEST_F(TextFileTest, ReadsLinesAsTheEditorHoldsThem) {
    // Longer than the 256 bytes that the reader keeps of a line, so the rest has to be skipped up
    // to the LF for "z" to come out as a line of its own.
    const std::string long300(300, 'q');
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF and a last line without one", "a\r\nb", {"a", "b"}},
        {"an empty file", "", {""}},
        {"an empty last line", "x\n\n", {"x", ""}},
        {"a long line is cut, the next one kept", long300 + "\r\nz\r\n", {std::string(255, 'q'), "z"}},
        {"a CR inside a line stays", "a\rb\n", {"a\rb"}},
        {"255 characters and CR LF", std::string(255, 'w') + "\r\n", {std::string(255, 'w')}},
        {"trailing blanks go", "ab  \r\n  \r\n", {"ab", ""}},
    };
    for (const auto& c : cases) {
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before loadText opens the file.
        std::ofstream("IN.TXT", std::ios::binary) << c.bytes;
        loadText(cp866("IN.TXT"));
        std::vector<std::string> got;
        for (const Str& s : editorText.textLines)
            got.emplace_back(s.text());
        EXPECT_EQ(got, c.lines) << c.what;
        EXPECT_FALSE(editorText.readOnly) << c.what;
    }
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(TextFileTest, ProfileLinesOutsideTheTextsRangeAreSkipped) {
    std::ofstream("F.RPT", std::ios::binary) << "a\r\n";
    std::ofstream("F.PRF", std::ios::binary)
        << "100\r\n1 10\r\n16001 5\r\n0 5\r\n1 x\r\n  \r\n2147483648 1\r\n";
    // Set by hand, as loadText looks for the profile beside the text just when this flag is on.
    editor.editorShowsProfile = true;
    loadText(cp866("F.RPT"));
    ASSERT_TRUE(editorText.profileMode);
    EXPECT_EQ(editorText.lineTimeTotal, 100);
    EXPECT_EQ(editorText.lineTimes[1], 10);
    // The sum runs over index 0 as well, so it would also show the time of the line "0 5" had it
    // been stored there.
    double sum = 0;
    for (double v : editorText.lineTimes)
        sum += v;
    EXPECT_EQ(sum, 10) << "nothing else was taken";
}

}  // namespace
}  // namespace kvl

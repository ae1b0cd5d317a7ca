// The field editor and the value wrappers driven by scripted keys: what goes in, what ends a
// field, what the screen shows, how numbers are read back, the calculator and the question boxes.
#include "ui/line_input.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/screen.h"
#include "tests/support/toolkit_fixture.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"
#include "ui/value_entry.h"

namespace kvl {
namespace {

// A stand-in for the calculator: records how it was started and leaves as told.
struct FakeCalculator {
    static inline double result = 0;
    static inline KeyCode leaveWith = keyF10;
    static inline double startedOn = 0;
    static inline int calls = 0;
    static void run() {
        ++calls;
        startedOn = uiInput.calculatorValue;
        uiInput.lastKey = leaveWith;
        if (leaveWith == keyF10) uiInput.calculatorValue = result;
    }
    static void install(double value, KeyCode key = keyF10) {
        result = value;
        leaveWith = key;
        startedOn = 0;
        calls = 0;
        toolkit.calculator = run;
    }
};

uint8_t attrOf(int textEntry, int backEntry) {
    return uint8_t((paletteColour(backEntry) << 4) | paletteColour(textEntry));
}

class LineInput : public test::ToolkitTest {
  protected:
    static constexpr int fieldX = 10, fieldY = 5;

    void SetUp() override {
        ToolkitTest::SetUp();
        // A screen of dots, so that a field drawn too long or too short shows.
        for (int y = 1; y <= screenRowCount(); ++y)
            for (int x = 1; x <= 80; ++x)
                putScreenCell(x, y, makeCell('.', 0x07));
        setWindow(1, 1, 80, 50);
        screen.textAttr = 0x17;
    }
    void TearDown() override {
        resetToolkitHooks();
        ToolkitTest::TearDown();
    }
    // The grid's characters from (x, y), window-relative, as UTF-8.
    std::string cells(int x, int y, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += toUtf8(charToString(screenCharAt(screen.windowLeft + x - 1 + i, screen.windowTop + y - 1)));
        return s;
    }
    // editLine at the test field on start, with the keys already scripted.
    std::string edit(const std::string& start, int width, int cursor, const KeySet& chars = anyCharacter,
                     const KeySet& exits = textExitKeys) {
        Str text = fromUtf8(start);
        editLine(text, width, fieldX, fieldY, chars, exits, false, cursor);
        return toUtf8(text);
    }
    int32_t enterInteger(int32_t value, int width) {
        gotoXY(fieldX, fieldY);
        editInteger(value, width);
        return value;
    }
    double enterReal(double value, int width, int decimals) {
        gotoXY(fieldX, fieldY);
        editReal(value, width, decimals);
        return value;
    }
    uint64_t clockMs() const { return capture.clock.nowMs; }
};

// An exit set that leaves Home, End and the arrows to the editor.
constexpr KeySet enterOnly = KeySet().add(keyEnter);

TEST_F(LineInput, FirstTypedCharacterReplacesOnlyAsTheFirstKey) {
    struct Case {
        const char* name;
        bool replace;
        void (*script)(test::ScriptedConsole&);
        const char* result;
    } cases[] = {
        {"typed first", true, [](test::ScriptedConsole& c) { c.text("xy"); }, "xy"},
        {"moved first", true,
         [](test::ScriptedConsole& c) {
             c.key(VirtualKey::left);
             c.text("x");
         },
         "abxc"},
        {"refused first", true, [](test::ScriptedConsole& c) { c.text("\x01z"); }, "abcz"},
        {"mode off", false, [](test::ScriptedConsole& c) { c.text("x"); }, "abcx"},
    };
    for (const auto& c : cases) {
        c.script(console);
        console.key(VirtualKey::enter);
        lineInput.replaceOnFirstKey = c.replace;
        EXPECT_EQ(edit("abc", 10, 3, anyCharacter, enterOnly), c.result) << c.name;
        EXPECT_FALSE(lineInput.replaceOnFirstKey) << c.name;
    }
    // The replaced text is blanked on the screen, not only in the string.
    console.text("q");
    console.key(VirtualKey::enter);
    lineInput.replaceOnFirstKey = true;
    edit("abcdef", 8, 0);
    EXPECT_EQ(cells(fieldX, fieldY, 8), "q       ");
}

TEST_F(LineInput, IntegerFieldReplacedByTypingOrEditedAfterAMove) {
    console.text("7");
    console.key(VirtualKey::enter);
    EXPECT_EQ(enterInteger(125, 5), 7);

    console.key(VirtualKey::left);
    console.text("7");
    console.key(VirtualKey::enter);
    EXPECT_EQ(enterInteger(125, 5), 1275);
}

TEST_F(LineInput, AValueThatFillsItsFieldIsReplacedByTheFirstTypedCharacter) {
    console.text("7");
    console.key(VirtualKey::enter);
    EXPECT_EQ(enterInteger(125, 3), 7);
    EXPECT_EQ(cells(fieldX, fieldY, 4), "  7.");

    console.text("7");
    console.key(VirtualKey::enter);
    uint8_t b = 255;
    gotoXY(fieldX, fieldY);
    editByte(b, 3);
    EXPECT_EQ(b, 7);

    console.text("3");
    console.key(VirtualKey::enter);
    EXPECT_EQ(enterReal(12.5, 5, 2), 3);

    // A text field and a question box whose answer fills the width.
    console.text("ok");
    console.key(VirtualKey::enter);
    Str text = cp866("абвгдежзийкл");
    gotoXY(fieldX, fieldY);
    editText(text, 12, false, true, text.length());
    EXPECT_EQ(toUtf8(text), "ok");
    EXPECT_EQ(cells(fieldX, fieldY, 13), "ok          .");

    console.text("ok");
    console.key(VirtualKey::enter);
    ShortString<12> answer = cp866("FILE1234.PRN");
    askTextDialog(cp866("Имя файла: "), answer, 12);
    EXPECT_EQ(toUtf8(answer), "ok");

    // Only a character of the field's set replaces; a refused one beeps, keeps the value and ends
    // the replacing mode, after which the full field takes nothing more.
    console.text("a7");
    console.key(VirtualKey::enter);
    const uint64_t before = clockMs();
    EXPECT_EQ(enterInteger(125, 3), 125);
    EXPECT_GE(clockMs() - before, 700u);  // two beeps
}

TEST_F(LineInput, TypingIntoAFullFieldDropsTheLastCharacter) {
    console.key(VirtualKey::right);
    console.text("9");
    console.key(VirtualKey::enter);
    EXPECT_EQ(edit("12345", 5, 0), "19234");
    EXPECT_EQ(cells(fieldX, fieldY, 6), "19234.");  // nothing written past the field

    // At the field's end nothing more goes in, and the refusal beeps.
    console.text("6");
    console.key(VirtualKey::enter);
    const uint64_t before = clockMs();
    EXPECT_EQ(edit("12345", 5, 5), "12345");
    EXPECT_GE(clockMs() - before, 350u);
}

TEST_F(LineInput, OnlyInsertableCharactersOfTheSetGoIn) {
    struct Case {
        std::string typed;
        bool inserted;
    } cases[] = {
        {"\x0b", true}, {"\x0e", true},   {"\x12", true},  {"\x15", true},  {"\x18", true},  {"\x1c", true},
        {"\x1d", true}, {" ", true},      {"~", true},     {"п", true},     {"р", true},     {"ё", true},
        {"Ї", true},    {"\u00a0", true}, {"\x01", false}, {"\x07", false}, {"\x1a", false}, {"\x1f", false},
        {"░", false},   {"▀", false},     {"╬", false},    {"Є", false},    {"є", false},
    };
    for (const auto& c : cases) {
        console.text(c.typed);
        console.key(VirtualKey::enter);
        EXPECT_EQ(edit("", 10, 0, anyCharacter, enterOnly), c.inserted ? c.typed : "")
            << int(uint8_t(fromUtf8(c.typed).at(1)));
    }
    // A character outside the caller's set is refused.
    console.text("1a-2.");
    console.key(VirtualKey::enter);
    EXPECT_EQ(edit("", 10, 0, integerCharacters), "1-2");
    console.text("1a-2.");
    console.key(VirtualKey::enter);
    EXPECT_EQ(edit("", 10, 0, realCharacters), "1-2.");
}

TEST_F(LineInput, ExitSets) {
    auto click = [](test::ScriptedConsole& c) { c.click(40, 20); };
    struct Case {
        const char* name;
        void (*script)(test::ScriptedConsole&);
        KeyCode code;
        bool endsText, endsNumber;
    } cases[] = {
        {"Tab", [](test::ScriptedConsole& c) { c.text("\t"); }, keyTab, true, true},
        {"Esc", [](test::ScriptedConsole& c) { c.key(VirtualKey::esc); }, keyEsc, true, true},
        {"Down", [](test::ScriptedConsole& c) { c.key(VirtualKey::down); }, keyDown, true, true},
        {"Up", [](test::ScriptedConsole& c) { c.key(VirtualKey::up); }, keyUp, true, true},
        {"PgUp", [](test::ScriptedConsole& c) { c.key(VirtualKey::pgUp); }, keyPgUp, true, true},
        {"PgDn", [](test::ScriptedConsole& c) { c.key(VirtualKey::pgDn); }, keyPgDn, true, true},
        {"Home", [](test::ScriptedConsole& c) { c.key(VirtualKey::home); }, keyHome, true, true},
        {"End", [](test::ScriptedConsole& c) { c.key(VirtualKey::end); }, keyEnd, true, true},
        {"F1", [](test::ScriptedConsole& c) { c.key(VirtualKey::f1); }, keyF1, true, true},
        {"F2", [](test::ScriptedConsole& c) { c.key(VirtualKey::f2); }, keyF2, true, true},
        {"F3", [](test::ScriptedConsole& c) { c.key(VirtualKey::f3); }, keyF3, false, true},
        {"F4", [](test::ScriptedConsole& c) { c.key(VirtualKey::f4); }, keyF4, true, true},
        {"F10", [](test::ScriptedConsole& c) { c.key(VirtualKey::f10); }, keyF10, true, true},
        {"click", click, 0, true, true},
        {"255", [](test::ScriptedConsole& c) { c.text("\u00a0"); }, 255, false, true},
        {"Alt-F2", [](test::ScriptedConsole& c) { c.key(VirtualKey::f2, modAlt); }, keyAltF2, true, true},
        {"Left", [](test::ScriptedConsole& c) { c.key(VirtualKey::left); }, keyLeft, false, false},
        {"Del", [](test::ScriptedConsole& c) { c.key(VirtualKey::del); }, keyDel, false, false},
        {"Ins", [](test::ScriptedConsole& c) { c.key(VirtualKey::insert); }, keyIns, false, false},
        {"Ctrl-Y", [](test::ScriptedConsole& c) { c.text("\x19"); }, 25, false, false},
    };
    for (const auto& c : cases) {
        for (bool number : {false, true}) {
            const bool ends = number ? c.endsNumber : c.endsText;
            c.script(console);
            console.key(VirtualKey::enter);
            // Neither set's characters include 255, so it cannot go in as a character.
            edit("", 10, 0, number ? realCharacters : integerCharacters,
                 number ? numberExitKeys : textExitKeys);
            EXPECT_EQ(uiInput.lastKey, ends ? c.code : keyEnter) << c.name << (number ? " number" : " text");
            EXPECT_EQ(uiInput.altAtKey, c.code == keyAltF2 && ends) << c.name;
            if (ends) {
                console.pause(20);
                readInput();  // the Enter left over
            }
        }
    }
    // The exit test folds Latin letters: an exit set with Q ends on q, and Alt-F2 ends even a field
    // whose exit set is empty.
    console.text("q");
    edit("", 10, 0, KeySet(), KeySet().add('Q'));
    EXPECT_EQ(uiInput.lastKey, 'q');
    console.key(VirtualKey::f2, modAlt);
    EXPECT_EQ(edit("", 10, 0, anyCharacter, KeySet()), "");
    EXPECT_EQ(uiInput.lastKey, keyAltF2);
    EXPECT_FALSE(lineInput.lineEditing);
}

TEST_F(LineInput, CursorKeysDeletionAndClearing) {
    console.key(VirtualKey::end);
    console.key(VirtualKey::left);
    console.key(VirtualKey::left);
    console.text("\b");            // removes d
    console.key(VirtualKey::del);  // removes e
    console.key(VirtualKey::home);
    console.key(VirtualKey::del);  // removes a
    console.text("\b");            // at the start: nothing
    console.key(VirtualKey::end);
    console.key(VirtualKey::del);    // at the end: nothing
    console.key(VirtualKey::right);  // nor further right
    console.key(VirtualKey::left);
    console.text("X");
    console.key(VirtualKey::home);
    console.key(VirtualKey::right);
    console.text("Y");
    console.key(VirtualKey::enter);
    EXPECT_EQ(edit("abcdef", 10, 0, anyCharacter, enterOnly), "bYcXf");
    EXPECT_EQ(cells(fieldX, fieldY, 11), "bYcXf     .");

    // Deletion blanks the freed cell at the end.
    console.text("\b");
    console.key(VirtualKey::enter);
    edit("abcdef", 10, 6, anyCharacter, enterOnly);
    EXPECT_EQ(cells(fieldX, fieldY, 10), "abcde     ");

    console.text("\x19z");  // Ctrl-Y, then the text starts afresh
    console.key(VirtualKey::enter);
    EXPECT_EQ(edit("abcdef", 10, 4), "z");
    EXPECT_EQ(cells(fieldX, fieldY, 10), "z         ");

    // A start cursor beyond the text is at its end.
    console.text("!");
    console.key(VirtualKey::enter);
    EXPECT_EQ(edit("ab", 10, 40), "ab!");
}

TEST_F(LineInput, ColoursCursorAndViewOnly) {
    putScreenCell(fieldX, fieldY, makeCell('#', 0x4F));
    console.text("ab");
    console.pause(20);
    console.key(VirtualKey::enter);
    Str text;
    editLine(text, 6, fieldX, fieldY, anyCharacter, textExitKeys, false, 0);
    // While the field waited: its colours, the cursor after the typed text.
    EXPECT_EQ(console.attrAt(fieldX, fieldY), attrOf(31, 32));
    EXPECT_EQ(console.attrAt(fieldX + 5, fieldY), attrOf(31, 32));
    EXPECT_EQ(console.cursorColumn, fieldX + 1);
    EXPECT_EQ(console.cursorRow, fieldY - 1);
    EXPECT_TRUE(console.cursorVisible);
    // Afterwards the colours of the cell the field started on are current again.
    EXPECT_EQ(screen.textAttr, 0x4F);
    EXPECT_FALSE(lineInput.lineEditing);

    // View-only: its own colours, no cursor, back after one key, nothing changed.
    console.pause(20);
    console.text("z");
    text = cp866("только");
    editLine(text, 8, fieldX, fieldY, anyCharacter, textExitKeys, true, 0);
    EXPECT_EQ(uiInput.lastKey, 'z');
    EXPECT_EQ(toUtf8(text), "только");
    EXPECT_EQ(console.attrAt(fieldX, fieldY), attrOf(15, 16));
    EXPECT_FALSE(console.cursorVisible);

    // editText writes the field again in the colours it had, blanks to the width.
    setWindow(5, 3, 60, 20);
    gotoXY(4, 2);
    screen.textAttr = 0x2E;
    writeString(cp866("старый текст"));
    gotoXY(4, 2);
    console.key(VirtualKey::end);
    text = cp866("новый");
    editText(text, 11, false, false, 0);
    EXPECT_EQ(cells(4, 2, 12), "новый      т");  // the cell after the field is the caller's
    EXPECT_EQ(screenCellAt(5 + 3, 3 + 1), makeCell(0xAD, 0x2E));
    EXPECT_EQ(whereX(), 4);
    EXPECT_EQ(whereY(), 2);
}

TEST_F(LineInput, NumberTextIsReadAsDecimalWithinTheRange) {
    struct Case {
        const char* typed;
        int32_t integer;
        uint8_t byte;
    } cases[] = {
        {"010", 10, 10},
        {"-5", -5, 77},
        {"+12", 12, 12},
        {"+", 77, 77},
        {"-", 77, 77},
        {"300", 300, 77},
        {"255", 255, 255},
        {"2147483647", 2147483647, 77},
        {"-2147483648", INT32_MIN, 77},
        {"2147483648", 77, 77},
        {"99999999999999", 77, 77},
        {"12-3", 12, 12},
    };
    for (const auto& c : cases) {
        console.text(c.typed);
        console.key(VirtualKey::enter);
        EXPECT_EQ(enterInteger(77, 14), c.integer) << c.typed;

        console.text(c.typed);
        console.key(VirtualKey::enter);
        uint8_t b = 77;
        gotoXY(fieldX, fieldY);
        editByte(b, 14);
        EXPECT_EQ(b, c.byte) << c.typed;
    }
    // Emptied, the field keeps the old value; the field shows the value right-aligned afterwards.
    console.text("\x19");
    console.text("\t");
    EXPECT_EQ(enterInteger(-42, 6), -42);
    EXPECT_EQ(uiInput.lastKey, keyTab);
    EXPECT_EQ(cells(fieldX, fieldY, 7), "   -42 ");
    EXPECT_EQ(screen.textAttr, 0x17);
    EXPECT_EQ(console.attrAt(fieldX, fieldY), attrOf(31, 32));  // as it was while editing
}

TEST_F(LineInput, RealFieldsCompleteThePointAndBoundTheDecimals) {
    struct Case {
        const char* typed;
        double value;
    } cases[] = {{"12.", 12}, {"-3.25", -3.25}, {"1.2.3", 5.5}, {"0.125", 0.125}, {"1e5", 15}};
    for (const auto& c : cases) {
        console.text(c.typed);
        console.key(VirtualKey::enter);
        EXPECT_EQ(enterReal(5.5, 10, 2), c.value) << c.typed;
    }
    console.key(VirtualKey::enter);
    enterReal(12, 8, 2);
    EXPECT_EQ(cells(fieldX, fieldY, 8), "   12.00");
    // Decimals are held to 0..12.
    console.key(VirtualKey::enter);
    enterReal(1.0 / 3, 20, 40);
    EXPECT_EQ(cells(fieldX, fieldY, 20), "      0.333333333333");
    console.key(VirtualKey::enter);
    enterReal(2.5, 4, -3);
    EXPECT_EQ(cells(fieldX, fieldY, 4), "   2");
}

TEST_F(LineInput, CalculatorResultPastedIntoATextField) {
    struct Case {
        double result;
        int width;
        const char* field;
    } cases[] = {{100, 10, "100"},
                 {12.5, 10, "12.5"},
                 {0, 10, "0"},
                 {-0.75, 5, "-0.75"},
                 {1e17, 18, "100000000000000000"}};
    for (const auto& c : cases) {
        FakeCalculator::install(c.result);
        console.key(VirtualKey::f3);
        console.key(VirtualKey::enter);
        EXPECT_EQ(edit("abc", c.width, 1), c.field) << c.result;
        EXPECT_EQ(FakeCalculator::calls, 1);
    }

    // A result too wide for the field beeps and leaves the text; so does Esc in the calculator,
    // silently. Then editing goes on where it was.
    struct Refusal {
        double result;
        KeyCode key;
        bool beeps;
    } refusals[] = {{123456, keyF10, true}, {12.5, keyEsc, false}};
    for (const auto& r : refusals) {
        FakeCalculator::install(r.result, r.key);
        console.key(VirtualKey::f3);
        console.text("X");
        console.key(VirtualKey::enter);
        const uint64_t before = clockMs();
        EXPECT_EQ(edit("abc", 4, 1), "aXbc") << r.result;
        EXPECT_EQ(clockMs() - before >= 350, r.beeps) << r.result;
    }

    // Without a calculator installed F3 in a text field does nothing.
    resetToolkitHooks();
    console.key(VirtualKey::f3);
    console.key(VirtualKey::enter);
    EXPECT_EQ(edit("abc", 10, 3), "abc");
    EXPECT_EQ(uiInput.lastKey, keyEnter);
}

TEST_F(LineInput, NumberFieldsOpenTheCalculatorOnTheirValue) {
    FakeCalculator::install(2.5);
    console.text("41");
    console.key(VirtualKey::f3);
    console.key(VirtualKey::enter);
    EXPECT_EQ(enterInteger(7, 8), 3);  // rounded half away from zero
    EXPECT_EQ(FakeCalculator::startedOn, 41);
    EXPECT_EQ(cells(fieldX, fieldY, 8), "       3");

    FakeCalculator::install(2.5);
    console.key(VirtualKey::f3);
    console.key(VirtualKey::enter);
    EXPECT_EQ(enterReal(7, 10, 3), 2.5);  // unrounded
    EXPECT_EQ(FakeCalculator::startedOn, 7);

    // After the calculator the field is edited again; Esc there keeps the value.
    struct Case {
        double result;
        KeyCode key;
        int32_t integer;
        uint8_t byte;
    } cases[] = {{1e12, keyF10, 9, 9}, {300, keyF10, 300, 9}, {-1, keyF10, -1, 9}, {50, keyEsc, 9, 9}};
    for (const auto& c : cases) {
        FakeCalculator::install(c.result, c.key);
        console.key(VirtualKey::f3);
        console.key(VirtualKey::enter);
        EXPECT_EQ(enterInteger(9, 14), c.integer) << c.result;
        FakeCalculator::install(c.result, c.key);
        console.key(VirtualKey::f3);
        console.key(VirtualKey::enter);
        uint8_t b = 9;
        gotoXY(fieldX, fieldY);
        editByte(b, 4);
        EXPECT_EQ(b, c.byte) << c.result;
    }
}

// A calculator that edits its own expression line in a box, as the real one does.
bool calculatorOpenedInAField = false;
void boxedCalculator() {
    calculatorOpenedInAField = lineInput.lineEditing;
    Box box;
    initBox(box, 13, 30, 69, 33);
    setBorderStyle(box, 2);
    setBoxColours(box, 0, 3);
    openBox(box, false);
    Str expression = cp866("0");
    editText(expression, 55, false, true, 0);
    if (uiInput.lastKey == keyF10) uiInput.calculatorValue = double(expression.length());
    closeBox(box);
}

TEST_F(LineInput, CalculatorEditingInsideAFieldLeavesTheFieldIntact) {
    setWindow(20, 10, 60, 15);
    screen.textAttr = 0x5A;
    toolkit.calculator = boxedCalculator;
    console.text("ab");
    console.key(VirtualKey::f3);
    console.text("xyzw");  // typed into the calculator, replacing its 0
    console.key(VirtualKey::f10);
    console.key(VirtualKey::f3);  // again, and left with Esc: nothing changes
    console.key(VirtualKey::esc);
    console.text("!");
    console.key(VirtualKey::enter);
    Str text;
    lineInput.replaceOnFirstKey = true;
    editLine(text, 6, 2, 2, anyCharacter, textExitKeys, false, 0);
    EXPECT_EQ(toUtf8(text), "4!");
    EXPECT_EQ(cells(2, 2, 6), "4!    ");
    EXPECT_EQ(screen.windowLeft, 20);
    EXPECT_EQ(screen.windowTop, 10);
    EXPECT_TRUE(calculatorOpenedInAField);  // the second time, after the first one's own field
    EXPECT_FALSE(lineInput.lineEditing);
}

// The terminal's character at a column of a row, as CP866.
uint8_t shownChar(const test::ScriptedConsole& console, int column, int row) {
    return fromUtf8(console.row(row)).at(column);
}

TEST_F(LineInput, TextDialogFitsTheScreen) {
    struct Case {
        int promptLength, width;
        int left, right;         // the box's columns
        int shownPrompt, field;  // what is left of them
    } cases[] = {
        {20, 10, 24, 56, 20, 10},
        {100, 30, 1, 79, 46, 30},
        {10, 255, 1, 79, 10, 66},
        {200, 200, 1, 79, 38, 38},
    };
    for (const auto& c : cases) {
        console.text("ok");
        console.pause(50);  // a refresh shows the box before the last key
        console.key(VirtualKey::enter);
        Str text = cp866("старое");
        askTextDialog(repeatChar('?', c.promptLength), text, c.width);
        EXPECT_EQ(toUtf8(text), "ok") << c.promptLength;  // typed over the old answer
        // As the terminal showed it while it waited: the frame, the prompt, then the field.
        EXPECT_EQ(shownChar(console, c.left, 11), 0xDA) << c.promptLength;
        EXPECT_EQ(shownChar(console, c.right, 11), 0xBF) << c.promptLength;
        EXPECT_EQ(shownChar(console, c.right, 13), 0xD9) << c.promptLength;
        const std::string row = console.row(12);
        EXPECT_NE(row.find("│" + std::string(std::size_t(c.shownPrompt), '?') + "ok "), std::string::npos)
            << row;
        EXPECT_EQ(console.attrAt(c.left + c.shownPrompt, 12), attrOf(3, 4));
        EXPECT_EQ(console.attrAt(c.left + 1 + c.shownPrompt, 12), attrOf(31, 32));
        EXPECT_EQ(console.attrAt(c.left + c.shownPrompt + c.field, 12), attrOf(31, 32));
        EXPECT_EQ(console.attrAt(c.left + c.shownPrompt + c.field + 1, 12), attrOf(3, 4));
        EXPECT_EQ(screenCharAt(c.left, 11), '.');  // closed again
    }
    // Esc leaves the edited text for the caller to drop.
    console.text("x");
    console.key(VirtualKey::esc);
    ShortString<12> name = cp866("FILE.PRN");
    askTextDialog(cp866("Имя файла: "), name, 12);
    EXPECT_EQ(toUtf8(name), "x");
    EXPECT_EQ(uiInput.lastKey, keyEsc);
}

TEST_F(LineInput, RealDialogFitsTheScreenAndRoundsItsDecimals) {
    struct Case {
        int promptLength;
        double decimals;
        int left, right;
        const char* field;
    } cases[] = {
        {5, 2.4, 30, 51, "1.50          "},
        {100, 2.5, 1, 80, "1.500         "},
        {63, 40, 1, 80, "1.500000000000"},
        {0, -1, 33, 49, "2             "},
    };
    for (const auto& c : cases) {
        console.pause(20);
        console.key(VirtualKey::enter);
        double value = 1.5;
        askRealDialog(repeatChar('?', c.promptLength), value, c.decimals);
        EXPECT_EQ(shownChar(console, c.left, 11), 0xDA) << c.promptLength;
        EXPECT_EQ(shownChar(console, c.right, 11), 0xBF) << c.promptLength;
        const int shown = c.promptLength < 63 ? c.promptLength : 63;
        std::string field;
        for (int x = c.left + 1 + shown; x < c.left + 15 + shown; ++x)
            field += char(shownChar(console, x, 12));
        EXPECT_EQ(field, c.field) << c.promptLength;
    }
}

}  // namespace
}  // namespace kvl

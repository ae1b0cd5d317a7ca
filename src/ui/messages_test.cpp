// readInput with held-back Alt keys and clicks, the status line, messages and the question.
#include "ui/messages.h"

#include <gtest/gtest.h>

#include "terminal/screen.h"
#include "tests/support/toolkit_fixture.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/palette.h"

namespace kvl {
namespace {

class Toolkit : public test::ToolkitTest {
  protected:
    void SetUp() override { ToolkitTest::SetUp(); }
    std::string rowText(int row) {
        std::string s;
        for (int x = 1; x <= 80; ++x)
            s += toUtf8(charToString(screenCharAt(x, row)));
        return s;
    }
};

TEST_F(Toolkit, AltWithALetterIsHeldBackAndActsAsTheLetter) {
    console.bytes("\x1bx");  // Alt-x from the terminal: the Alt-X code
    readInput();
    EXPECT_EQ(uiInput.lastKey, keyAltX);
    EXPECT_TRUE(uiInput.altAtKey);

    console.bytes("\x1b\xd1\x84");  // Alt with ф: held until Alt lapses, then plain ф
    readInput();
    EXPECT_EQ(uiInput.lastKey, 0xE4);
    EXPECT_FALSE(uiInput.altAtKey);

    console.key(VirtualKey::f3, modAlt);
    readInput();
    EXPECT_EQ(uiInput.lastKey, keyAltF3);
    EXPECT_TRUE(uiInput.altAtKey);
}

TEST_F(Toolkit, AltWithCyrillicLettersAtTheHotkeyCodesIsTheLetter) {
    // н and ш..ё share their CP866 codes with Alt-X and Alt-F1..F10; typed with Alt (the ESC
    // prefix of the terminal) they are still the plain letters.
    struct Case {
        const char* letter;
        KeyCode code;
    } cases[] = {
        {"н", 0xAD}, {"ш", 0xE8}, {"щ", 0xE9}, {"ъ", 0xEA}, {"ы", 0xEB}, {"ь", 0xEC},
        {"э", 0xED}, {"ю", 0xEE}, {"я", 0xEF}, {"Ё", 0xF0}, {"ё", 0xF1},
    };
    for (const auto& c : cases) {
        console.bytes(std::string("\x1b") + c.letter);
        readInput();
        EXPECT_EQ(uiInput.lastKey, c.code) << c.letter;
        EXPECT_FALSE(uiInput.altAtKey) << c.letter;
    }
    // The hotkeys themselves, and ч/Ч (the X key of a Russian layout) as Alt-X.
    struct Hotkey {
        std::string bytes;
        KeyCode code;
    } hotkeys[] = {{"\x1bx", keyAltX}, {"\x1bч", keyAltX}, {"\x1bЧ", keyAltX},
                   {"\x1b[1;3P", keyAltF1}, {"\x1b[21;3~", keyAltF10}};
    for (const auto& h : hotkeys) {
        console.bytes(h.bytes);
        readInput();
        EXPECT_EQ(uiInput.lastKey, h.code) << h.bytes;
        EXPECT_TRUE(uiInput.altAtKey) << h.bytes;
    }
    console.text("ч");  // without Alt it is the letter
    readInput();
    EXPECT_EQ(uiInput.lastKey, 0xE7);
}

TEST_F(Toolkit, EscAndAKeyInOneBurstCloseTheMessageAndGoOn) {
    console.bytes("\x1b\x1b[B");
    showMessage(cp866("Сообщение"));
    EXPECT_EQ(uiInput.lastKey, keyEsc);
    readInput();
    EXPECT_EQ(uiInput.lastKey, keyDown);
    EXPECT_FALSE(uiInput.altAtKey);
}

TEST_F(Toolkit, ClicksOnTheStatusRowGiveTheirWord) {
    showStatus(cp866(" \\F\\1-помощь \\E\\s\\c-выход"));
    EXPECT_EQ(screenCellAt(2, 50), makeCell('F', uint8_t(paletteColour(6) * 16 + paletteColour(5))));
    EXPECT_EQ(screenCellAt(4, 50), makeCell('-', uint8_t(paletteColour(4) * 16 + paletteColour(3))));
    console.click(5, 50);
    readInput();
    EXPECT_EQ(uiInput.lastKey, 0);
    EXPECT_EQ(toUtf8(uiInput.clickWord), "F1-помощь");
    EXPECT_TRUE(uiInput.clickOnStatusRow);
    EXPECT_EQ(uiInput.clickColumn, 5);

    showStatus(repeatChar('w', 80));
    console.pause(20);
    console.click(80, 50);
    readInput();
    EXPECT_EQ(uiInput.clickWord.length(), 79);  // stops before column 80
}

TEST_F(Toolkit, RedeliveredKeyIsHandedOnOnce) {
    console.text("a");
    readInput();
    uiInput.redeliverKey = true;
    readInput();  // returns at once
    EXPECT_EQ(uiInput.lastKey, 'a');
    EXPECT_FALSE(uiInput.redeliverKey);
    resetInput();
    EXPECT_EQ(uiInput.lastKey, keySpace);
}

TEST_F(Toolkit, MessageWaitsForEscAndPassesAltKeysOn) {
    setWindow(1, 1, 80, 50);
    writeString(cp866("под сообщением"));
    gotoXY(1, 48);
    writeString(cp866("строка 48"));
    const std::string before48 = rowText(48);
    showStatus(cp866(" статус"));
    const std::string statusBefore = rowText(50);

    // Enter does nothing, Esc closes; the message row is R-2 while a screen runs.
    console.key(VirtualKey::enter);
    console.key(VirtualKey::esc);
    showMessage(Str(repeatChar('m', 90)));
    EXPECT_TRUE(console.scriptEmpty());
    refresh();
    EXPECT_EQ(rowText(48), before48);
    EXPECT_EQ(rowText(50), statusBefore);

    // What the message looked like while it waited: the first 78 characters, then blanks.
    console.key(VirtualKey::f2, modAlt);
    boxes.desktopDrawn = true;
    showMessage(cp866("Готово"));
    EXPECT_TRUE(uiInput.redeliverKey);
    readInput();
    EXPECT_EQ(uiInput.lastKey, keyAltF2);
}

TEST_F(Toolkit, MessageTextIsCutTo78) {
    // The terminal keeps showing the message after Esc: no refresh runs between the key and the
    // test, so the console holds the message as it was shown.
    console.pause(30);
    console.key(VirtualKey::esc);
    boxes.desktopDrawn = false;
    showMessage(repeatChar('q', 90));
    EXPECT_EQ(console.row(48), std::string(78, 'q') + "  ");
    EXPECT_EQ(console.attrAt(1, 48), uint8_t(paletteColour(34) * 16 + paletteColour(33)));
    EXPECT_EQ(console.row(50).rfind(" Нажмите Esc", 0), 0u);
    EXPECT_EQ(console.attrAt(80, 48), 0);  // column 80 is not the message's
}

TEST_F(Toolkit, QuestionBoxPlacementAndAnswers) {
    const Str q = cp866("Есть изменения в счетах (ACNT.KCH). Записать?");
    ASSERT_EQ(q.length(), 45);
    // Esc is ignored; Enter answers with the current choice, yes at first.
    console.key(VirtualKey::esc);
    console.pause(30);
    console.key(VirtualKey::enter);
    EXPECT_TRUE(askYesNo(q));

    struct Case {
        std::string keys;
        bool answer;
    } cases[] = {{"y", true}, {"Д", true}, {"д", true}, {"n", false}, {"Н", false}, {"н", false}};
    for (const auto& c : cases) {
        console.text(c.keys);
        EXPECT_EQ(askYesNo(q), c.answer) << c.keys;
    }
    console.key(VirtualKey::right);
    console.key(VirtualKey::enter);
    EXPECT_FALSE(askYesNo(q));
    // Alt-X has the code of н: it is not a "no".
    console.bytes("\x1bx");
    console.pause(30);
    console.text("y");
    EXPECT_TRUE(askYesNo(q));
    // Clicks on the answers: x1 = 9, "Да" at 9 + 45 + 2 .. +7, "Нет" from 9 + 45 + 8.
    console.click(9 + 45 + 9, 12);
    EXPECT_FALSE(askYesNo(q));
    console.click(9 + 45 + 3, 12);
    EXPECT_TRUE(askYesNo(q));
}

TEST_F(Toolkit, QuestionBoxFrameAndRestore) {
    setWindow(1, 1, 80, 50);
    gotoXY(1, 12);
    writeString(repeatChar('z', 79));
    console.pause(40);
    console.text("y");
    const Str q = cp866("Есть изменения в счетах (ACNT.KCH). Записать?");
    askYesNo(q);
    // The box was drawn at columns 9..72 of rows 11..13 and is gone again.
    bool framed = false;
    for (const auto& w : console.writes)
        if (w.row == 10 && w.column <= 8 && w.column + w.count - 1 >= 71) framed = true;
    EXPECT_TRUE(framed);
    EXPECT_EQ(screenCharAt(9, 11), 0);
    EXPECT_EQ(screenCharAt(20, 12), 'z');
    // A question too long for the screen is cut so the box stays on it.
    console.text("n");
    EXPECT_FALSE(askYesNo(repeatChar('?', 100)));
}

TEST_F(Toolkit, CheckIoShowsTheMessageThenTheStopScreen) {
    screen.textAttr = 0x07;
    console.key(VirtualKey::esc);
    console.pause(50);
    console.text("q");  // the stop screen waits for a key
    KVL_EXPECT_STOP(showMessageThenStop(cp866("DISK I/O ERROR 7 (5) ")), stop);
    EXPECT_NE(stop.status, 0);
    EXPECT_TRUE(console.closed);
    EXPECT_EQ(console.row(1).substr(0, 21), "DISK I/O ERROR 7 (5) ");
    // Once the terminal is given back, the text is written again where it outlives the screen.
    EXPECT_EQ(capture.terminal, "DISK I/O ERROR 7 (5) \n");
}

TEST_F(Toolkit, BeepIsASilentPause) {
    const uint64_t before = capture.clock.nowMs;
    console.pause(400);
    beep();
    EXPECT_EQ(capture.clock.nowMs - before, 350u);
}

}  // namespace
}  // namespace kvl

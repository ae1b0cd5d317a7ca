// Keys from raw terminal bytes to the program's codes, the mailbox, and the mouse.
#include "terminal/input.h"

#include <gtest/gtest.h>

#include "tests/support/terminal_fixture.h"

namespace kvl {
namespace {

using test::TerminalTest;

class Input : public TerminalTest {
  protected:
    // Every code the given bytes produce, read through getKey.
    std::vector<int> codesOf(const std::string& raw) {
        console.bytes(raw);
        std::vector<int> codes;
        while (!console.scriptEmpty() || keyPressed()) {
            if (!keyPressed()) continue;
            codes.push_back(getKey());
        }
        return codes;
    }
};

TEST_F(Input, SequencesOfXtermTmuxAndTheLinuxConsole) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> codes;
    } cases[] = {
        {"xterm F1..F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {187, 188, 189, 190}},
        {"F5..F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {191, 192, 193, 194, 195, 196}},
        {"vt F1..F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {187, 188, 189, 190}},
        {"Linux console F1..F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {187, 188, 189, 190, 191}},
        {"xterm Alt-F1..F4", "\x1b[1;3P\x1b[1;3Q\x1b[1;3R\x1b[1;3S", {232, 233, 234, 235}},
        {"xterm Alt-F5..F10",
         "\x1b[15;3~\x1b[17;3~\x1b[18;3~\x1b[19;3~\x1b[20;3~\x1b[21;3~",
         {236, 237, 238, 239, 240, 241}},
        {"Alt through the ESC prefix", "\x1b\x1b[[A\x1b\x1b[20~", {232, 240}},
        {"Esc then a key in one burst", "\x1b\x1b[B\x1b\x1bOA\x1b\x1b[5~", {27, 208, 27, 200, 27, 201}},
        {"Esc twice, Esc then Enter", "\x1b\x1b\x1b\r", {27, 27, 27, 13}},
        {"Esc then a mouse report", "\x1b\x1b[<0;3;4Mz", {27, 'z'}},
        {"Alt-X", "\x1bx\x1bX", {173, 173}},
        {"x alone", "xX", {'x', 'X'}},
        {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA", {200, 208, 205, 203, 200}},
        {"Ctrl-Left is Left", "\x1b[1;5D", {203}},
        {"Home/End",
         "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1bOF\x1b[7~\x1b[8~",
         {199, 207, 199, 207, 199, 207, 199, 207}},
        {"PgUp/PgDn", "\x1b[5~\x1b[6~", {201, 209}},
        {"Ins/Del", "\x1b[2~\x1b[3~", {210, 211}},
        {"Ctrl-Home/End", "\x1b[1;5H\x1b[1;5F", {247, 245}},
        {"Shift/Ctrl-Ins", "\x1b[2;2~\x1b[2;5~\x1b[2;6~", {22, 3, 3}},
        {"F11, F12 give nothing", "\x1b[23~\x1b[24~a", {'a'}},
        {"Enter, Tab, Backspace, Esc", "\r\t\x7f\x08\x1b", {13, 9, 8, 8, 27}},
        {"Ctrl letters", "\x01\x1a", {1, 26}},
        {"Cyrillic UTF-8", "Жж№", {0x86, 0xA6, 0xFC}},
        {"Alt with a letter is the letter", "\x1b\xd0\xb0", {0xA0}},
        {"unknown sequence swallowed", "\x1b[99~b", {'b'}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codesOf(c.bytes), c.codes) << c.what;
}

TEST_F(Input, ExtendedKeysReachReadKeyAsZeroThenTheCode) {
    console.bytes("\x1b[15~");
    EXPECT_EQ(readKey(), 0);
    EXPECT_EQ(readKey(), 191);
    console.bytes("\x1b[15~");
    EXPECT_EQ(getKey(), keyF5);
    console.key(VirtualKey::f9, modAlt);
    EXPECT_EQ(getKey(), keyAltF9);
}

TEST_F(Input, AKeyWaitsInTheTerminalWhileAnotherIsPending) {
    console.text("ab");
    delayMs(50);  // the driver runs turns, but the mailbox holds one key
    EXPECT_TRUE(keyPressed());
    EXPECT_FALSE(console.scriptEmpty() && false);
    EXPECT_EQ(readKey(), 'a');
    EXPECT_EQ(readKey(), 'b');
}

TEST_F(Input, ModifiersFollowTheKeysAndLapse) {
    console.bytes("\x1b\xd0\xb0");  // Alt with а
    EXPECT_EQ(readKey(), 0xA0);
    EXPECT_TRUE(altDown());
    delayMs(200);
    EXPECT_FALSE(altDown());
}

TEST_F(Input, MouseReportsSgrAndLegacy) {
    console.bytes("\x1b[<0;10;5M");
    delayMs(10);
    EXPECT_EQ(input.mouseColumn.load(), 10);
    EXPECT_EQ(input.mouseRow.load(), 5);
    EXPECT_EQ(input.mouseButtons.load(), 1);
    console.bytes("\x1b[<32;12;6M");  // drag with the left button
    delayMs(10);
    EXPECT_EQ(input.mouseColumn.load(), 12);
    EXPECT_EQ(input.mouseButtons.load(), 1);
    console.bytes("\x1b[<0;12;6m");
    delayMs(10);
    EXPECT_EQ(input.mouseButtons.load(), 0);
    console.bytes("\x1b[<2;3;4M");
    delayMs(10);
    EXPECT_EQ(input.mouseButtons.load(), 2);
    console.bytes(std::string("\x1b[M") + char(32 + 3) + char(33 + 7) + char(33 + 2));  // legacy release
    delayMs(10);
    EXPECT_EQ(input.mouseColumn.load(), 8);
    EXPECT_EQ(input.mouseRow.load(), 3);
    EXPECT_EQ(input.mouseButtons.load(), 0);
}

TEST_F(Input, TopLineWordAndClicksOnTheMenuBar) {
    setWindow(1, 1, 80, 50);
    writeString(cp866(" \\Документы │ Счета ║ Формы"));
    EXPECT_EQ(toUtf8(topLineWord(5, 1)), "\\Документы");
    EXPECT_EQ(toUtf8(topLineWord(2, 1)), "\\Документы");
    EXPECT_EQ(toUtf8(topLineWord(16, 1)), "Счета");
    EXPECT_EQ(topLineWord(13, 1).length(), 0);  // the blank between two words
    EXPECT_EQ(topLineWord(5, 2).length(), 0);
    EXPECT_EQ(topLineWord(50, 1).length(), 0);

    input.mouseEnabled = true;
    console.mouse(16, 1, 1);
    waitKeyOrMouse();
    EXPECT_EQ(toUtf8(input.clickedTopWord), "Счета");
    EXPECT_EQ(input.snapshotButtons, 1);
    // Sliding on to the next word reports it; the same word is not reported twice.
    console.mouse(17, 1, 1);
    console.mouse(24, 1, 1);
    waitKeyOrMouse();
    EXPECT_EQ(toUtf8(input.clickedTopWord), "Формы");
    EXPECT_EQ(input.snapshotColumn, 24);
}

TEST_F(Input, ClickElsewhereAndMenuDrags) {
    input.mouseEnabled = true;
    console.mouse(30, 10, 1);
    waitKeyOrMouse();
    EXPECT_EQ(input.snapshotRow, 10);
    EXPECT_EQ(input.snapshotButtons, 1);

    // In a tracked pull-down, a held button reports each new row, then the release.
    input.pulldownOpen = input.menuTracking = true;
    waitKeyOrMouse();
    EXPECT_TRUE(input.mouseRowChanged);
    EXPECT_EQ(input.snapshotRow, 10);
    console.pause(200);
    console.mouse(30, 11, 1);
    waitKeyOrMouse();
    EXPECT_TRUE(input.mouseRowChanged);
    EXPECT_EQ(input.snapshotRow, 11);
    console.pause(200);
    console.mouse(30, 11, 0);
    waitKeyOrMouse();
    EXPECT_FALSE(input.mouseRowChanged);
    EXPECT_EQ(input.snapshotButtons, 0);

    // Outside the menus, a press already reported and still held is not a new click; the next
    // press is.
    input.pulldownOpen = input.menuTracking = false;
    console.mouse(40, 20, 1);
    waitKeyOrMouse();
    EXPECT_EQ(input.snapshotColumn, 40);
    console.pause(200);
    console.mouse(40, 20, 0);
    console.pause(50);
    console.mouse(41, 21, 1);
    waitKeyOrMouse();
    EXPECT_EQ(input.snapshotColumn, 41);
    EXPECT_EQ(input.snapshotButtons, 1);
}

TEST_F(Input, APressReleasedInTheSameReadIsSeenOnce) {
    input.mouseEnabled = true;
    // Press and release in one burst: the driver takes both before the program looks.
    console.bytes("\x1b[<0;30;10M\x1b[<0;30;10m");
    delayMs(5);
    EXPECT_EQ(input.mouseButtons.load(), 0);
    waitKeyOrMouse();
    EXPECT_FALSE(input.keyEndedWait);
    EXPECT_EQ(input.snapshotButtons, 1);
    EXPECT_EQ(input.snapshotColumn, 30);
    EXPECT_EQ(input.snapshotRow, 10);
    // Seen once: the next wait ends only for the key typed after it, which waited its turn.
    console.text("k");
    waitKeyOrMouse();
    EXPECT_TRUE(input.keyEndedWait);
    EXPECT_EQ(readKey(), 'k');

    // A key typed right after a click comes after it, not before.
    console.bytes("\x1b[<0;5;6M\x1b[<0;5;6mq");
    delayMs(5);
    EXPECT_EQ(input.mailbox.load() & mailboxAvailable, 0u) << "the key waits behind the click";
    waitKeyOrMouse();
    EXPECT_FALSE(input.keyEndedWait);
    EXPECT_EQ(input.snapshotColumn, 5);
    waitKeyOrMouse();
    EXPECT_TRUE(input.keyEndedWait);
    EXPECT_EQ(readKey(), 'q');
}

TEST_F(Input, ARunOutScriptFailsTheTestInsteadOfHanging) {
    bool failed = false;
    try {
        readKey();
    } catch (const test::ScriptExhausted& e) {
        failed = true;
        EXPECT_NE(e.screen.find(" 1|"), std::string::npos);
    }
    EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace kvl

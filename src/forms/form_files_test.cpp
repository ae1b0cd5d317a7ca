// Form files: names and kinds, sections and their rules, FIRST.RPT and LIBRARY.RPT around the
// form with errors located in the right file, labels, and enciphered files.
#include "forms/form_files.h"

#include <gtest/gtest.h>

#include <string>

#include "accounts/chart_fixture.h"
#include "facts/fact_store.h"
#include "forms/form_cipher.h"
#include "forms/opcodes.h"
#include "forms/program_dump.h"
#include "runtime/code_page.h"
#include "tests/support/save_faults.h"

namespace kvl {
namespace {

// Checks the names, kinds, compilation and enciphering of form files, from single rules up to
// saves that fail part way. The compiling tests write their files with write or put and run
// compile, which boils the outcome down to one string; they then compare that string, or a dump of
// the program left in the shared form. The fixture builds the small chart and resets the facts
// before a test, and afterwards resets the facts and the global hook.
class FormFilesTest : public test::ChartTest {
  protected:
    void SetUp() override {
        ChartTest::SetUp();
        buildSmallChart();
        resetFacts();
    }
    void TearDown() override {
        resetFacts();
        // The hook is global, so one left set would change formKind in later tests.
        formKindHooks = FormKindHooks();
        ChartTest::TearDown();
    }
    // Turns the UTF-8 of this source into CP866. Text that is in CP866 already, such as enciphered
    // output, goes through put directly.
    static void write(const std::string& name, const std::string& utf8) { put(name, utf8ToCp866(utf8)); }
    // "ok" or "FILE:LINE:COLUMN: message".
    static std::string compile(const char* name, bool includeFirst = true) {
        if (compileForm(fromUtf8(name), includeFirst, &form)) return "ok";
        return toUtf8(errorFileName(formError.errorSource, form.name)) + ":" + std::to_string(formError.errorLine) +
               ":" + std::to_string(formError.errorColumn) + ": " + toUtf8(formError.errorText);
    }
    static inline Form form;
};

// Blanks after a full name survive, while a bare ".RPT" counts as a stem and gets a second
// extension, since an extension needs at least one character before it. The 26 letters are cut to
// 21, up to U, to leave room for the 4 of the extension, whether or not the input had one.
TEST_F(FormFilesTest, NormalizedNames) {
    struct Case {
        const char* name;
        const char* normalized;
    } cases[] = {
        {"saldo", "SALDO.RPT"},
        {"SALDO.RPT  ", "SALDO.RPT  "},
        {"saldo.rpt", "SALDO.RPT"},
        {"отчет", "ОТЧЕТ.RPT"},
        {".RPT", ".RPT.RPT"},
        {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTU.RPT"},
        {"abcdefghijklmnopqrstuvwxyz.rpt", "ABCDEFGHIJKLMNOPQRSTU.RPT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toUtf8(normalizeFormName(fromUtf8(c.name))), c.normalized) << c.name;
}

TEST_F(FormFilesTest, Kinds) {
    EXPECT_EQ(formKind(fromUtf8("first.rpt")), formKindCommon);
    EXPECT_EQ(formKind(fromUtf8("PROTO")), formKindCommon);
    EXPECT_EQ(formKind(fromUtf8("NONAME.RPT")), formKindNew);
    EXPECT_EQ(formKind(fromUtf8("H-SALES.RPT")), formKindHistory);
    EXPECT_EQ(formKind(fromUtf8("SALDO.RPT")), formKindReport);
    // Without captures the lambda converts to the plain function pointer the hook holds. It
    // answers 0 for other names, so H-SALES.RPT keeps the kind its name gives.
    formKindHooks.postingFormKind = [](StrView name) {
        return equals(name, StrView::of("H-RATE.RPT")) ? int(formKindCoefficients) : 0;
    };
    EXPECT_EQ(formKind(fromUtf8("h-rate")), formKindCoefficients);  // named by a posting whatever its name
    EXPECT_EQ(formKind(fromUtf8("H-SALES.RPT")), formKindHistory);
}

// A * line may stand before PROLOG, a line of text may not. The column varies with the rule:
// EVERYDAY without PROLOG is reported at 9, just after its eight letters, but a repeated PROLOG at
// 1. Open blocks are reported at column 1 of the last line, IF before FOR before WHILE. Labels
// match regardless of case and by their first ten characters, so LONG_LABEL_1 and LONG_LABEL_2
// collide.
TEST_F(FormFilesTest, SectionRules) {
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"PROLOG\n", "ok"},
        {"* Остатки\nPROLOG\nEVERYDAY\nEPILOG\n", "ok"},
        {"PROLOG\nEVERY  debet\nEPILOG\n", "ok"},
        {"Заголовок\nPROLOG\n", "F.RPT:2:1:  Пеpед pазделом PROLOG есть опеpатоpы"},
        {"PROLOG\nEVERYDAY\nPROLOG\n", "F.RPT:3:1:  Раздел PROLOG должен быть самым пеpвым pазделом"},
        {"PROLOG\n* x\nPROLOG\n", "F.RPT:3:1:  Раздел PROLOG уже был объявлен в этой фоpме"},
        {"EVERYDAY\n", "F.RPT:1:9:  Еще не был объявлен pаздел PROLOG"},
        {"PROLOG\nEVERYDAY\nEVERY DAY\n", "F.RPT:3:10:  Раздел EVERYDAY уже был объявлен в этой фоpме"},
        {"PROLOG\nEVERYDEBET\nEVERYDEBET\n", "F.RPT:3:11:  Раздел EVERYDEBET уже был объявлен в этой фоpме"},
        {"PROLOG\nEVERYOPERATION\nEVERYOPERATION\n", "F.RPT:3:15:  Раздел EVERYOP уже был объявлен в этой фоpме"},
        {"PROLOG\nEVERYOPERATION\nEPILOG\n", "F.RPT:3:1:  Еще не были объявлены pазделы EVERYDAY или EVERYDEBET"},
        {"PROLOG\nEVERYDAY\nEPILOG\nEPILOG\n", "F.RPT:4:1:  Раздел EPILOG уже был объявлен в этой фоpме"},
        {"PROLOG\nEVERYOP\n", "F.RPT:2:6: Должно идти DAY или DEBET или OPERATION"},
        {"PROLOG\nX=[EK 51]\n", "F.RPT:2:7:  Функцию EK нельзя использовать в pазделе PROLOG (еще нет данных о счетах)"},
        {"PROLOG\nX=[A 1]\n", "F.RPT:2:4:  Огpаничeние: в pазделах PROLOG и EVERY DEBET нельзя использовать массивы"},
        {"PROLOG\nEVERYDEBET\nX=[A 1]\n", "F.RPT:3:4:  Огpаничeние: в pазделах PROLOG и EVERY DEBET нельзя использовать массивы"},
        {"PROLOG\nEVERYDEBET\nEPILOG\nX=[A 1]+[EK 51]\n", "ok"},
        {"IF A\nFOR I=1 TO 2\n", "F.RPT:2:1: Тpебуется ENDIF чтобы завеpшить IF"},
        {"FOR I=1 TO 2\nWHILE A\n", "F.RPT:2:1: Тpебуется ENDFOR чтобы завеpшить FOR"},
        {"WHILE A\n", "F.RPT:1:1: Тpебуется ENDWHILE чтобы завеpшить WHILE"},
        {":A\n:Б\n:a\n", "F.RPT:3:3:  Неуникальная метка: a"},
        {":LONG_LABEL_1\n:LONG_LABEL_2\n", "F.RPT:2:14:  Неуникальная метка: LONG_LABEL"},
    };
    for (const Case& c : cases) {
        write("F.RPT", c.text);
        EXPECT_EQ(compile("f"), c.result) << c.text;
    }
}

TEST_F(FormFilesTest, SectionListsAndTheirMarks) {
    write("F.RPT", "PROLOG\nA=1\nEVERYDAY\nB=2\nEVERYDEBET\nEPILOG\nC=3\n");
    ASSERT_EQ(compile("F"), "ok");
    // Code 119 opens each section and comes again where the next one begins, so EPILOG, the last,
    // has only the first.
    EXPECT_EQ(compactDump(form.mainList), "code 119 | push double 1 | set var A? | code 119");
    ASSERT_TRUE(form.everyDayList);
    EXPECT_EQ(compactDump(*form.everyDayList), "code 119 | push double 2 | set var B? | code 119");
    ASSERT_TRUE(form.everyDebitList);
    // A section declared without statements still has a list, holding just its two marks; one not
    // declared has none.
    EXPECT_EQ(compactDump(*form.everyDebitList), "code 119 | code 119");
    EXPECT_FALSE(form.everyOperationList);
    ASSERT_TRUE(form.epilogList);
    EXPECT_EQ(compactDump(*form.epilogList), "code 119 | push double 3 | set var C?");
    EXPECT_TRUE(form.hasEverySection());
}

TEST_F(FormFilesTest, FirstBeforeAndLibraryBehind) {
    write("FIRST.RPT", "* общее\nK=1\n");
    write("LIBRARY.RPT", "* библиотека\n:LIB\nRETURN\n");
    write("F.RPT", "PROLOG\nCALL LIB\n");  // FIRST.RPT's statements do not count before PROLOG
    ASSERT_EQ(compile("F"), "ok");
    // The order is FIRST.RPT, form, stop, library. The stop keeps a run from falling through into
    // the library's code.
    EXPECT_EQ(compactDump(form.mainList),
              "push double 1 | set var K? | code 119 | call LIB 0 | stop | nop LIB | code 122 | return");
    EXPECT_EQ(form.mainList.position(0).source, sourceFirst);
    EXPECT_EQ(form.mainList.position(0).line, 2);
    EXPECT_EQ(form.mainList.position(3).source, sourceForm);
    EXPECT_EQ(form.mainList.position(4).source, sourceForm);  // the stop before the library
    EXPECT_EQ(form.mainList.position(5).source, sourceLibrary);
    EXPECT_EQ(form.mainList.position(5).line, 2);
    // Operation 5, counted from 0, is the nop that stands for the label LIB.
    EXPECT_EQ(form.mainList[3].ref.target, 5u);  // linked
    ASSERT_NE(form.labels.find(StrView::of("LIB")), nullptr);

    // Without FIRST.RPT (a coefficient file): text lines print nothing, the library still comes.
    write("F.RPT", "Текст\n$=2\n");
    // FIRST.RPT is still on disk, so the absence of K=1 from the dump shows that false leaves it
    // out.
    ASSERT_EQ(compile("F", false), "ok");
    EXPECT_EQ(compactDump(form.mainList), "push double 2 | set var $  | stop | nop LIB | code 122 | return");
}

TEST_F(FormFilesTest, ErrorsAreLocatedInTheirFile) {
    write("FIRST.RPT", "A=1\nB=(2\n");
    write("F.RPT", "C=3\n");
    // Column 5 is just past the four characters of B=(2. The error stops the compilation before
    // F.RPT is read.
    EXPECT_EQ(compile("F"), "FIRST.RPT:2:5: Должна идти \")\"");
    write("FIRST.RPT", "A=1\n");
    write("LIBRARY.RPT", "* lib\n\n:X\nGOTO\nENDIF\n");
    EXPECT_EQ(compile("F"), "LIBRARY.RPT:5:6:  Еще не было IF");
    EXPECT_EQ(compile("NONE"), "NONE.RPT:0:0: Нет файла NONE.RPT");
    // FIRST.RPT had compiled by then, yet nothing of it may remain in the form.
    EXPECT_TRUE(form.mainList.empty());
}

TEST_F(FormFilesTest, EncipheredRoundTrip) {
    const std::string plain = utf8ToCp866("* Оборотная ведомость\r\nA=[EK 51]\r\nИтого @@@@@@\r\n\r\nIF A\nENDIF");
    const std::string enciphered = encipherForm(plain);
    EXPECT_TRUE(isEncipheredForm(enciphered));
    EXPECT_EQ(enciphered.find("EK 51"), std::string::npos);
    EXPECT_EQ(enciphered.substr(0, enciphered.find('\r')), utf8ToCp866("* Оборотная ведомость"));
    std::vector<Str> lines;
    ASSERT_TRUE(decipherForm(enciphered, &lines));
    // The empty line and the last line, which has no line end, both count.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(toUtf8(lines[1]), "A=[EK 51]");
    EXPECT_EQ(toUtf8(lines[2]), "Итого @@@@@@");
    EXPECT_EQ(lines[3].length(), 0);
    EXPECT_EQ(toUtf8(lines[5]), "ENDIF");

    put("E.RPT", enciphered);
    put("P.RPT", plain);
    ASSERT_EQ(compile("P"), "ok");
    const std::string fromPlain = compactDump(form.mainList);
    ASSERT_EQ(compile("E"), "ok");
    EXPECT_EQ(compactDump(form.mainList), fromPlain);
    EXPECT_EQ(form.mainList.position(1).line, 2);  // payload lines count from 1

    // Errors point at the payload's line.
    put("E.RPT", encipherForm(utf8ToCp866("* t\nA=1\nB=(\n")));
    EXPECT_EQ(compile("E"), "E.RPT:3:4: Неожиданный символ");
}

TEST_F(FormFilesTest, DamagedEncipheredFilesAreReadErrors) {
    const std::string good = encipherForm("* t\r\nA=1\r\n");
    // After its second line good has 79 characters: 4 for the key, 16 for eight payload bytes and
    // 59 of trailer. Cutting 60 leaves 19, below the 63 that decipherForm needs. The digits start
    // 22 characters after the start of EN.., so the third case puts zz over the last key digit and
    // the first payload digit.
    const std::string cases[] = {
        good.substr(0, good.size() - 60),             // cut into the payload's trailer
        "* t\r\nEN..\r\n12",                           // no key
        good.substr(0, good.find("EN..") + 25) + "zz" + good.substr(good.find("EN..") + 27),  // not hexadecimal
        "* t\r\n" + std::string(300, 'x') + "\r\nEN..",  // no line end within the first line's 255
    };
    for (const std::string& c : cases) {
        put("E.RPT", c);
        const std::string r = compile("E");
        // The last case has a second line that begins with x, so it is compiled as plain text, and
        // "ok" is allowed for it.
        EXPECT_TRUE(r == "E.RPT:0:0: Ошибка чтения файла E.RPT" || r == "ok") << r;
    }
    put("E.RPT", cases[0]);
    EXPECT_EQ(compile("E"), "E.RPT:0:0: Ошибка чтения файла E.RPT");
    put("E.RPT", cases[2]);
    EXPECT_EQ(compile("E"), "E.RPT:0:0: Ошибка чтения файла E.RPT");
    // A second line beginning with EN.. makes a file enciphered even when it is plain text.
    put("E.RPT", "* t\r\nEN.. plain\r\nA=1\r\n");
    EXPECT_EQ(compile("E"), "E.RPT:0:0: Ошибка чтения файла E.RPT");
}

TEST_F(FormFilesTest, EncipheringIsASaveThatFailsWhole) {
    write("P.RPT", "* t\nA=1\n");
    put("E.RPT", "old");
    for (test::SaveFault c : test::everySaveStep) {
        SCOPED_TRACE(c.what);
        if (c.fault == &IoFaults::failClose) c.nth = 2;  // the close of the plain form comes first
        put("E.RPT", "old");
        // Injected after E.RPT is written, so that the fault strikes inside encipherFormFile.
        test::injectFault(c);
        Str message;
        EXPECT_FALSE(encipherFormFile(StrView::of("P.RPT"), StrView::of("E.RPT"), &message)) << c.what;
        // Without this check, a save that failed earlier for another reason would pass as well.
        EXPECT_TRUE(test::faultReached(c)) << c.what;
        EXPECT_EQ(toUtf8(message), "Ошибка записи файла E.RPT") << c.what;
        EXPECT_EQ(get("E.RPT"), "old") << c.what;
    }
    io.faults = IoFaults();
    Str message;
    ASSERT_TRUE(encipherFormFile(StrView::of("P.RPT"), StrView::of("E.RPT"), &message));
    ASSERT_EQ(compile("E"), "ok");
    EXPECT_EQ(compactDump(form.mainList), "push double 1 | set var A?");
    EXPECT_FALSE(encipherFormFile(StrView::of("E.RPT"), StrView::of("F.RPT"), &message));  // already enciphered
    // The source is read before the output is opened, so a missing one gets its own message and
    // F.RPT is not touched.
    EXPECT_FALSE(encipherFormFile(StrView::of("NONE.RPT"), StrView::of("F.RPT"), &message));
    EXPECT_EQ(toUtf8(message), "Нет файла NONE.RPT");
}

}  // namespace
}  // namespace kvl

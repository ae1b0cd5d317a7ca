// The profile of a form's lines: a total and one line per group of instructions, over every
// list of the form, and a save that fails at any step leaves the old profile.
#include "forms/form_profile.h"

#include <gtest/gtest.h>

#include <string>

#include "facts/fact_store.h"
#include "forms/form_error.h"
#include "runtime/file_ops.h"
#include "tests/support/file_test_dir.h"
#include "tests/support/save_faults.h"

namespace kvl {
namespace {

class FormProfileTest : public test::FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        io.reset();
        resetFacts();
        resetFormError();
    }
    void TearDown() override {
        io.reset();
        resetFacts();
        FileTest::TearDown();
    }
    // Each instruction of the form's source takes 16 counts per its line number.
    static void time(const Form& form) {
        const auto timed = [](const Program& p) {
            for (uint32_t i = 0; i < p.size(); ++i)
                if (p.position(i).source == sourceForm) p.addCycles(i, 16u * p.position(i).line);
        };
        timed(form.mainList);
        if (form.epilogList) timed(*form.epilogList);
        if (form.everyDayList) timed(*form.everyDayList);
    }
};

TEST_F(FormProfileTest, ACommentLineHasNoLineInTheProfile) {
    put("F.RPT", "A=1\r\n* note\r\nB=2\r\n");
    Form form;
    ASSERT_TRUE(compileForm(cp866("F"), false, &form));
    time(form);
    ASSERT_TRUE(writeFormProfile(form, cp866("F.RPT"), sourceForm));
    // Two instructions a line (push, store): 2 units on line 1, 6 on line 3.
    EXPECT_EQ(get("F.PRF"), "8\r\n1 2\r\n3 6\r\n");
}

TEST_F(FormProfileTest, EverySectionCountsAndOnlyTheSourcesOwnInstructions) {
    put("FIRST.RPT", "X=5\r\n");
    put("F.RPT", "PROLOG\r\nA=1\r\nEVERYDAY\r\nB=2\r\nEPILOG\r\nC=3\r\n");
    Form form;
    ASSERT_TRUE(compileForm(cp866("F"), true, &form));
    time(form);
    ASSERT_TRUE(writeFormProfile(form, cp866("F.RPT  "), sourceForm));
    const std::string text = get("F.PRF");
    EXPECT_NE(text.find("\r\n2 "), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n4 "), std::string::npos) << "the EVERYDAY list: " << text;
    EXPECT_NE(text.find("\r\n6 "), std::string::npos) << "the EPILOG list: " << text;
    ASSERT_TRUE(writeFormProfile(form, cp866("FIRST.RPT"), sourceFirst));
    EXPECT_EQ(get("FIRST.PRF"), "0\r\n1 0\r\n") << "FIRST.RPT's line, not timed here";
}

TEST_F(FormProfileTest, AFailedSaveLeavesTheOldProfile) {
    put("F.RPT", "A=1\r\n");
    Form form;
    ASSERT_TRUE(compileForm(cp866("F"), false, &form));
    for (const test::SaveFault& fault : test::everySaveStep) {
        SCOPED_TRACE(fault.what);
        put("F.PRF", "old\r\n");
        test::injectFault(fault);
        EXPECT_FALSE(writeFormProfile(form, cp866("F.RPT"), sourceForm));
        EXPECT_TRUE(test::faultReached(fault));
        io.faults = IoFaults();
        EXPECT_EQ(get("F.PRF"), "old\r\n");
    }
    removeFormProfile(cp866("F.RPT"));
    EXPECT_FALSE(fileExists(cp866("F.PRF")));
}

}  // namespace
}  // namespace kvl

// The named-value file: numbers and texts under names, overwrites in place, appends at the
// record count, records that do not match their key, restarts, and files that cannot be used.
#include "shell/named_values.h"

#include <sys/stat.h>

#include "runtime/file_var.h"
#include "shell/name_dictionary.h"
#include "tests/support/file_test_dir.h"

namespace kvl {
namespace {

using test::FileTest;

class NamedValues : public FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        restart();
    }
    void TearDown() override {
        resetNameDictionary();
        resetNamedValues();
        FileTest::TearDown();
    }
    static void restart() {
        resetNameDictionary();
        resetNamedValues();
        loadNamedValues();
    }
    // The text of record i (from 1) as the file holds it.
    std::string recordText(int i) {
        const std::string file = get("extrd.dat");
        const std::size_t at = std::size_t(i - 1) * 256;
        if (file.size() < at + 256) return "<none>";
        return toUtf8(Str::fromBytes(file.substr(at + 1, uint8_t(file[at]))));
    }
    static std::string record(const std::string& utf8) {
        std::string r(256, '\0');
        const std::string bytes = utf8ToCp866(utf8);
        r[0] = char(bytes.size());
        r.replace(1, bytes.size(), bytes);
        return r;
    }
};

TEST_F(NamedValues, NumbersAndTextsKeepTheirRecords) {
    EXPECT_TRUE(present("extrd.dat"));
    EXPECT_TRUE(setNamedValue(fromUtf8("my value"), StrView(), 5));
    EXPECT_EQ(recordText(1).rfind("my_value N=", 0), 0u) << recordText(1);
    for (const char* name : {"my value", "my_value"}) {
        const NamedValue v = getNamedValue(fromUtf8(name));
        EXPECT_EQ(v.number, 5);
        EXPECT_TRUE(v.text.empty());
        EXPECT_EQ(namedValues.currentRecord, 0);
    }
    // Every byte after the text is zero.
    EXPECT_EQ(get("extrd.dat").find_first_not_of('\0', 1 + recordText(1).size()), std::string::npos);

    // A text over a name that held a number: the same record.
    EXPECT_TRUE(setNamedValue(fromUtf8("my value"), fromUtf8("строка с пробелами"), stringMarker));
    EXPECT_EQ(get("extrd.dat").size(), 256u);
    NamedValue v = getNamedValue(fromUtf8("my_value"));
    EXPECT_TRUE(isStringMarker(v.number));
    EXPECT_EQ(toUtf8(v.text), "строка с пробелами");

    // A name never stored: nothing, then a store appends.
    v = getNamedValue(fromUtf8("другое"));
    EXPECT_EQ(v.number, 0);
    EXPECT_TRUE(v.text.empty());
    EXPECT_EQ(namedValues.currentRecord, -1);
    EXPECT_TRUE(setNamedValue(fromUtf8("другое"), StrView(), -2.5e-7));
    EXPECT_EQ(get("extrd.dat").size(), 512u);

    // After a restart every name is found again through the index built at start.
    restart();
    EXPECT_EQ(toUtf8(getNamedValue(fromUtf8("my value")).text), "строка с пробелами");
    EXPECT_DOUBLE_EQ(getNamedValue(fromUtf8("другое")).number, -2.5e-7);
    EXPECT_EQ(namedValues.currentRecord, 1);
}

TEST_F(NamedValues, EmptyNamesAreRefused) {
    EXPECT_FALSE(setNamedValue(StrView(), StrView(), 1));
    EXPECT_EQ(getNamedValue(StrView()).number, 0);
    EXPECT_EQ(get("extrd.dat"), "");
}

TEST_F(NamedValues, ANameTooLongForItsRecordIsRefusedAndTheFileDoesNotGrow) {
    ASSERT_TRUE(setNamedValue(StrView::of("a"), StrView(), 1));
    const std::string before = get("extrd.dat");
    for (int length : {253, 255, 300}) {
        const std::string name(std::size_t(length), 'k');
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(setNamedValue(StrView::of(name.c_str()), StrView(), i)) << length;
    }
    EXPECT_EQ(get("extrd.dat"), before);
    const std::string longest(252, 'k');  // the key, " N=" and nothing of the number fit
    ASSERT_TRUE(setNamedValue(StrView::of(longest.c_str()), StrView(), 5));
    ASSERT_TRUE(setNamedValue(StrView::of(longest.c_str()), StrView(), 6));
    EXPECT_EQ(get("extrd.dat").size(), before.size() + 256) << "stored again over its own record";
}

TEST_F(NamedValues, RecordsAreReadAsOutsideInput) {
    // Record 1 names "a"; record 2 holds no blank and is skipped; record 3 names "b"; then half a
    // record, torn by a crash.
    put("extrd.dat", record("a N=1.") + record("garbage") + record("b S=x") + std::string(100, 'z'));
    restart();
    EXPECT_EQ(getNamedValue(cp866("a")).number, 1);  // "1." completes to "1.0"
    EXPECT_EQ(toUtf8(getNamedValue(cp866("b")).text), "x");
    EXPECT_EQ(getNamedValue(cp866("garbage")).number, 0);
    // An append goes at the record count: the torn tail is written over, the records stay aligned.
    EXPECT_TRUE(setNamedValue(cp866("c"), StrView(), 3));
    EXPECT_EQ(get("extrd.dat").size(), 4u * 256);
    EXPECT_EQ(recordText(4).rfind("c N=", 0), 0u);

    // A record that no longer names its key (changed outside the program) counts as absent, and a
    // store appends rather than overwriting the other name's value.
    std::string file = get("extrd.dat");
    file.replace(0, 256, record("z N=9"));
    put("extrd.dat", file);
    EXPECT_EQ(getNamedValue(cp866("a")).number, 0);
    EXPECT_EQ(namedValues.currentRecord, -1);
    EXPECT_TRUE(setNamedValue(cp866("a"), StrView(), 2));
    EXPECT_EQ(recordText(1), "z N=9");
    EXPECT_EQ(getNamedValue(cp866("a")).number, 2);
    EXPECT_EQ(namedValues.currentRecord, 4);
}

TEST_F(NamedValues, AFailedAppendLeavesNoHalfRecord) {
    ASSERT_TRUE(setNamedValue(cp866("a"), StrView(), 1));
    io.faults.failWrite = 1;
    EXPECT_FALSE(setNamedValue(cp866("b"), StrView(), 2));
    EXPECT_EQ(capture.messages, std::vector<std::string>{"I/O error: EXTRD.DAT"});
    EXPECT_EQ(get("extrd.dat").size(), 256u);
    EXPECT_EQ(getNamedValue(cp866("b")).number, 0);
    EXPECT_TRUE(setNamedValue(cp866("b"), StrView(), 2));
    EXPECT_EQ(getNamedValue(cp866("b")).number, 2);
}

TEST_F(NamedValues, AFileThatCannotBeOpenedStopsTheStartAndIsNeverEmptied) {
    if (runningAsRoot()) GTEST_SKIP() << "root opens read-only files for writing";
    put("extrd.dat", record("a N=1"));
    ASSERT_EQ(::chmod("extrd.dat", 0444), 0);
    resetNameDictionary();
    KVL_EXPECT_STOP(loadNamedValues(), stop);
    EXPECT_EQ(stop.text, "I/O error: EXTRD.DAT");
    EXPECT_NE(stop.status, 0);
    EXPECT_EQ(get("extrd.dat"), record("a N=1"));
}

TEST_F(NamedValues, AFolderInThePlaceOfTheFileStopsTheStart) {
    std::remove("extrd.dat");
    ASSERT_EQ(::mkdir("EXTRD.DAT", 0755), 0);
    KVL_EXPECT_STOP(loadNamedValues(), stop);
    EXPECT_EQ(stop.text, "I/O error: EXTRD.DAT");
}

}  // namespace
}  // namespace kvl

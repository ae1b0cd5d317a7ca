// The fact store: queries over a small store, with and without the fast index, closings, the
// selection buffer, cuts and the suspended recording.
#include "facts/fact_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "facts/fact_test_support.h"

namespace kvl {
namespace {

using namespace kvl::test;

// Fixture that runs each of its tests twice, with the fast index off and on, so one set of
// expected results holds for the plain scan and the indexed one alike. The tests work on the
// global `facts`, write query outputs into `vars`, and check both against positions in the store
// counted from 0. The plain TESTs near the end do not use it and set up the store themselves.
class FactStore : public ::testing::TestWithParam<bool> {
  protected:
    // The reset comes first because it switches the fast index off; the parameter has to be
    // applied after it. Dates such as 3.05 take their year from workingYear, while formDate dates
    // closings and facts stored with year 0.
    void SetUp() override {
        resetFacts();
        setFastIndex(GetParam());
        facts.workingYear = 2006;
        facts.formDate = FactDate{2006, 4, 25};
    }
    // `facts` is global, so whatever a test leaves behind would be seen by the next one.
    void TearDown() override { resetFacts(); }

    // Six facts: four "pay" of A, B, A, A, a "due", and a "pay" whose third value is a text.
    static void smallStore() {
        // The cases below count on these positions, 0 to 5: "pay" of A at 0, 2 and 3, of B at 1,
        // of C at 5, "due" at 4. The March "pay" amounts sum to 10 + 20 + 30 = 60, those of A to
        // 10 + 30 + 40 = 80. The text in fact 5 turns a total over all "pay" into the mixed case.
        storeValues(2006, 3, 1, {S("pay"), S("A"), N(10)});
        storeValues(2006, 3, 5, {S("pay"), S("B"), N(20)});
        storeValues(2006, 3, 5, {S("pay"), S("A"), N(30)});
        storeValues(2006, 4, 2, {S("pay"), S("A"), N(40)});
        storeValues(2006, 4, 10, {S("due"), S("A"), N(50)});
        storeValues(2006, 4, 20, {S("pay"), S("C"), S("x")});
    }
    // Outputs stay here from one query to the next within a test until they are overwritten or the
    // map is cleared.
    MapVariables vars;
};

// The suffix in the test name tells which scan failed: Plain is false, Indexed is true.
INSTANTIATE_TEST_SUITE_P(Index, FactStore, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Indexed" : "Plain"; });

// Each case gets a fresh small store, runs its own preparation, then one query described slot by
// slot, and compares the three results and X. In the text total X is given a text beforehand and
// the second values A, B, A, A, C are joined in storage order; in the mixed total four numbers are
// followed by 'x', so X ends up with the error text.
TEST_P(FactStore, QueryCases) {
    struct Case {
        const char* what;
        // Runs on the filled store before the query is described, so it may itself run queries,
        // close facts or change the range.
        std::function<void()> before;  // rewinds, earlier queries
        QueryKind kind;
        std::vector<Item> items;
        bool success;
        int found;
        // For select and total this is the last match, for news the newest; a failed query leaves
        // -1.
        int current;    // the current fact, 0-based; -1 none
        // Numbers are shown bare and texts in quotes, so 10 and '10' differ; "unset" means the
        // query did not write X.
        const char* x;  // what variable X holds afterwards
    };
    const auto none = [] {};
    // The preparations capture this pointer and so reach the same variables that the case's final
    // query uses.
    MapVariables* v = &vars;
    const Case cases[] = {
        {"search finds the first",
         none,
         QueryKind::search,
         {eq(S("pay")), eq(S("A")), out("X")},
         true,
         1,
         0,
         "10"},
        {"a second search the next",
         [v] {
             // Takes fact 0 and leaves the position behind it. The case's own search then passes B
             // at 1 and stops at 2.
             runQuery(QueryKind::search, {eq(S("pay")), eq(S("A"))}, *v);
         },
         QueryKind::search,
         {eq(S("pay")), eq(S("A")), out("X")},
         true,
         1,
         2,
         "30"},
        {"news the newest", none, QueryKind::news, {eq(S("pay")), eq(S("A")), out("X")}, true, 1, 3, "40"},
        {"news does not move the search position",
         [v] {
             // Finds fact 3 from the end of the store; the search that follows still begins at the
             // start and takes fact 0.
             runQuery(QueryKind::news, {eq(S("pay")), eq(S("A"))}, *v);
         },
         QueryKind::search,
         {eq(S("pay")), eq(S("A")), out("X")},
         true,
         1,
         0,
         "10"},
        {"select every match, X from the last",
         none,
         QueryKind::select,
         {eq(S("pay")), any(), out("X")},
         true,
         5,
         5,
         "'x'"},
        {"total of numbers over a range",
         [] { rewindRange(3.01, 3.31); },
         QueryKind::total,
         {eq(S("pay")), any(), out("X")},
         true,
         3,
         2,
         "60"},
        {"total of texts",
         [v] { v->values["X"] = S(""); },
         QueryKind::total,
         {eq(S("pay")), out("X")},
         true,
         5,
         5,
         "'ABAAC'"},
        {"total of a number and a text",
         none,
         QueryKind::total,
         {eq(S("pay")), any(), out("X")},
         true,
         5,
         5,
         "'ошибка total - число + стpока'"},
        {"a range with years",
         [] { rewindRange(200603.05, 200604.02); },
         QueryKind::search,
         {eq(S("pay")), eq(S("A")), out("X")},
         true,
         1,
         2,
         "30"},
        {"a range from its first date on",
         [] { rewindRange(4.02, 12.31); },
         QueryKind::news,
         {eq(S("pay")), eq(S("A")), out("X")},
         true,
         1,
         3,
         "40"},
        {"a search before the range starts at it",
         [] {
             // The range begins at fact 1, the first one dated 5 March.
             rewindRange(3.05, 4.30);
             // Puts the position in front of the range by hand. The search has to move up to the
             // range's first fact: starting at 0 it would give 10 instead of 20.
             facts.position = 0;
         },
         QueryKind::search,
         {eq(S("pay")), any(), out("X")},
         true,
         1,
         1,
         "20"},
        {"an empty range",
         [] { rewindRange(5.01, 5.31); },
         QueryKind::search,
         {eq(S("pay"))},
         false,
         0,
         -1,
         "unset"},
        {"a number does not match a text",
         none,
         QueryKind::search,
         {eq(S("pay")), eq(S("C")), eq(N(0))},
         false,
         0,
         -1,
         "unset"},
        {"a text does not match a number",
         none,
         QueryKind::search,
         {eq(S("pay")), eq(S("A")), eq(S("10"))},
         false,
         0,
         -1,
         "unset"},
        {"numbers match in single precision",
         none,
         QueryKind::search,
         {eq(S("pay")), any(), eq(N(30.0000001))},
         true,
         1,
         2,
         "unset"},
        {"a missing value is NO ELEM",
         none,
         QueryKind::search,
         {eq(S("due")), any(), any(), out("X")},
         true,
         1,
         4,
         "'NO ELEM'"},
        {"the first character of the name", none, QueryKind::select, {eq(S("p"))}, false, 0, -1, "unset"},
        {"erase hides what it closed",
         [v] {
             // Limits the erase to March, so facts 0 and 2 are closed and fact 3, of 2 April,
             // stays open.
             rewindRange(3.01, 3.31);
             runQuery(QueryKind::erase, {eq(S("pay")), eq(S("A"))}, *v);
             // Back to the whole store; within March the following search would find no open fact
             // of A.
             rewindFacts();
         },
         QueryKind::search,
         {eq(S("pay")), eq(S("A")), out("X")},
         true,
         1,
         3,
         "40"},
        {"nerase closes only the newest",
         [v] {
             // Closes fact 3 alone, so the news that follows falls back to fact 2.
             runQuery(QueryKind::nerase, {eq(S("pay")), eq(S("A"))}, *v);
         },
         QueryKind::news,
         {eq(S("pay")), eq(S("A")), out("X")},
         true,
         1,
         2,
         "30"},
        {"the buffer: search runs over what was selected",
         [v] {
             // The buffer now holds facts 0, 2 and 3.
             runQuery(QueryKind::select, {eq(S("pay")), eq(S("A"))}, *v);
             // Selecting does not by itself turn later queries to the buffer; this call does,
             // starting from its first entry.
             rewindBuffer();
             // Uses up the first entry. The case's search then reads the second, which is fact 2:
             // the current fact is a position in the store, not in the buffer.
             runQuery(QueryKind::search, {eq(S("pay"))}, *v);
         },
         QueryKind::search,
         {any(), any(), out("X")},
         true,
         1,
         2,
         "30"},
        {"the buffer: news from its end",
         [v] {
             // News reads the buffer 0, 2, 3 from its end and so takes fact 3.
             runQuery(QueryKind::select, {eq(S("pay")), eq(S("A"))}, *v);
             rewindBuffer();
         },
         QueryKind::news,
         {eq(S("pay")), any(), out("X")},
         true,
         1,
         3,
         "40"},
        {"the buffer: select narrows it",
         [v] {
             // Puts 0, 1, 2, 3 and 5 into the buffer, fact 5 with a text as its third value.
             runQuery(QueryKind::select, {eq(S("pay"))}, *v);
             rewindBuffer();
             // Reads the buffer and replaces it with 0, 2 and 3. The total over it is 10 + 30 + 40
             // = 80; with fact 5 still there it would be the error text.
             runQuery(QueryKind::select, {eq(S("pay")), eq(S("A"))}, *v);
         },
         QueryKind::total,
         {any(), any(), out("X")},
         true,
         3,
         3,
         "80"},
        {"rewind facts leaves the buffer",
         [v] {
             // The buffer holds fact 4 alone, so a select still running over it would find no
             // "pay".
             runQuery(QueryKind::select, {eq(S("due"))}, *v);
             rewindBuffer();
             rewindFacts();
         },
         QueryKind::select,
         {eq(S("pay"))},
         true,
         5,
         5,
         "unset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closings, positions and the buffer outlive a query, so every case starts from an empty
        // store; the index setting must be applied again after the reset.
        resetFacts();
        setFastIndex(GetParam());
        facts.workingYear = 2006;
        vars.values.clear();
        smallStore();
        // Has to come before beginQuery, because the queries it runs use the same slots.
        c.before();
        beginQuery(false);
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const Item& item = c.items[i];
            // A one-letter name is filled up with a space: "X" becomes the two bytes 'X' and ' '.
            const uint8_t name[2] = {uint8_t(item.name[0]), uint8_t(item.name[1] ? item.name[1] : ' ')};
            // Slots are numbered from 1, the items from 0.
            ASSERT_TRUE(setQuerySlot(int(i) + 1, item.kind, item.value, name));
        }
        query(c.kind, vars);
        EXPECT_EQ(facts.success, c.success);
        EXPECT_EQ(facts.found, c.found);
        EXPECT_EQ(facts.current, c.current);
        EXPECT_EQ(vars["X"], c.x);
    }
}

TEST_P(FactStore, SearchEnumeratesMatchesAndNewsKeepsTheNewest) {
    for (int d = 1; d <= 5; ++d)
        storeValues(2006, 3, d, {S("rate"), N(d)});
    storeValues(2006, 3, 9, {S("other"), N(9)});
    // Search advances one fact per round, giving 1, 2, 3, while news gives 5 each time: neither
    // disturbs the other.
    for (int round = 1; round <= 3; ++round) {
        runQuery(QueryKind::search, {eq(S("rate")), out("X")}, vars);
        EXPECT_EQ(vars["X"], std::to_string(round));
        runQuery(QueryKind::news, {eq(S("rate")), out("Y")}, vars);
        EXPECT_EQ(vars["Y"], "5");
    }
    // The rounds used up the first three facts; these two searches take 4 and 5, and the third
    // finds nothing further on.
    runQuery(QueryKind::search, {eq(S("rate"))}, vars);
    runQuery(QueryKind::search, {eq(S("rate"))}, vars);
    EXPECT_TRUE(facts.success);
    runQuery(QueryKind::search, {eq(S("rate"))}, vars);
    EXPECT_FALSE(facts.success);
    EXPECT_EQ(facts.found, 0);
    // A fact stored later is inside the whole-store range.
    storeValues(2006, 3, 10, {S("rate"), N(6)});
    // The failed search did not go back to the start, so this one finds the new fact and not the
    // first "rate" again.
    runQuery(QueryKind::search, {eq(S("rate")), out("X")}, vars);
    EXPECT_EQ(vars["X"], "6");
}

// The facts have three values and the brace form 32 slots; slots past a fact's last value must not
// reject it. With slot 2 set to A the matches are facts 0, 2, 3 and 4, the "due" included.
TEST_P(FactStore, BraceFormMatchesAnyNameAndChecksNothingElse) {
    smallStore();
    beginQuery(true);
    const uint8_t zz[2] = {'Z', 'Z'};
    ASSERT_TRUE(setQuerySlot(2, SlotKind::equal, S("A"), zz));
    // Slots 33 and 0 lie outside 1..32. Both are refused and the description stays usable, as the
    // select below shows.
    EXPECT_FALSE(setQuerySlot(33, SlotKind::equal, S("A"), zz));
    EXPECT_FALSE(setQuerySlot(0, SlotKind::equal, S("A"), zz));
    query(QueryKind::select, vars);
    EXPECT_EQ(facts.found, 4);
    EXPECT_EQ(selectedCount(), 4);
    // No slot is an output, so the name ZZ passed with slot 2 is not written.
    EXPECT_TRUE(vars.values.empty());
}

TEST_P(FactStore, CurrentFactFieldsAndDate) {
    // Without a current fact the value count is 0 and any value reads as "NO ELEM".
    EXPECT_EQ(shown(factField(0)), "0");
    EXPECT_EQ(shown(factField(1)), "'NO ELEM'");
    smallStore();
    // Makes fact 4 current; the fields and the date below are read from it.
    runQuery(QueryKind::news, {eq(S("due"))}, vars);
    EXPECT_EQ(shown(factField(0)), "3");
    EXPECT_EQ(shown(factField(1)), "'due'");
    EXPECT_EQ(shown(factField(3)), "50");
    EXPECT_EQ(shown(factField(4)), "'NO ELEM'");
    EXPECT_EQ(shown(factField(-1)), "'NO ELEM'");
    const FactDate d = currentFactDate();
    EXPECT_EQ(d.year, 2006);
    EXPECT_EQ(d.month, 4);
    EXPECT_EQ(d.day, 10);
}

TEST_P(FactStore, FactBuildingLimitsAndTheFormDate) {
    beginFact();
    for (int i = 0; i < maxFactValues; ++i)
        EXPECT_TRUE(addValue(N(i)));
    // The 33rd value is refused without spoiling the 32 already added, which are stored next.
    EXPECT_FALSE(addValue(N(99)));
    EXPECT_TRUE(storeFact(0, 0, 0));
    ASSERT_EQ(factCount(), 1);
    EXPECT_EQ(facts.list[0].count, 32);
    // Year 0 took the form date; the key is 2006 * 10000 + 4 * 100 + 25.
    EXPECT_EQ(dateKey(facts.list[0].date), 20060425);
    EXPECT_EQ(shown(factValue(0, 1)), "31");  // the last value added is the first
    // The first store emptied the builder, so nothing is carried over into a second fact.
    EXPECT_FALSE(storeFact(2006, 1, 1));      // nothing added
    EXPECT_EQ(factCount(), 1);
}

TEST_P(FactStore, PostingFactsTakeTheShapeOfTheBuiltInPrototype) {
    recordPostingFact(FactDate{2006, 3, 7}, fromUtf8("50"), 120.5, 0, fromUtf8("51"), 300,
                      fromUtf8("Оплата"));
    ASSERT_EQ(factCount(), 1);
    // The fact has 7 values, "ta" among them, and the prototype counts 6 words; forms that query
    // by the prototype depend on the two staying in step.
    ASSERT_EQ(prototypeWordCount(1) + 1, facts.list[0].count);
    runQuery(QueryKind::search,
             {eq(S("ta")), eq(S("50")), out("D"), out("C"), eq(S("51")), out("B"), out("T")}, vars);
    EXPECT_TRUE(facts.success);
    EXPECT_EQ(vars["D"], "120.5");
    EXPECT_EQ(vars["C"], "0");
    EXPECT_EQ(vars["B"], "300");
    EXPECT_EQ(vars["T"], "'Оплата'");
}

// Stored in the order 3, "b", missing, -1, "OZ", 3. The missing value sorts as the text "NO ELEM",
// and capitals come before small letters by their codes, so "OZ" precedes "b".
TEST_P(FactStore, SortBufferNumbersThenTextsAndMissingValuesAsNoElem) {
    storeValues(2006, 1, 1, {S("k"), N(3)});
    storeValues(2006, 1, 2, {S("k"), S("b")});
    storeValues(2006, 1, 3, {S("k")});
    storeValues(2006, 1, 4, {S("k"), N(-1)});
    storeValues(2006, 1, 5, {S("k"), S("OZ")});
    storeValues(2006, 1, 6, {S("k"), N(3)});
    runQuery(QueryKind::select, {eq(S("k"))}, vars);
    sortBuffer(2);
    std::vector<uint32_t> order(facts.selection.begin(), facts.selection.end());
    // -1, 3, 3 (kept in order), then "NO ELEM", "OZ", "b" by their bytes.
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 0, 5, 2, 4, 1}));
    // The buffer is now read in sorted order: the first entry is fact 3 with -1, where a scan of
    // the store would begin with 3.
    rewindBuffer();
    runQuery(QueryKind::search, {eq(S("k")), out("X")}, vars);
    EXPECT_EQ(vars["X"], "-1");
}

TEST_P(FactStore, SelectionBufferOverflowKeepsTheFirstHundredThousand) {
    // The bound is inclusive, which stores one fact more than the buffer can hold.
    for (int i = 0; i <= maxSelection; ++i)
        storeValues(2006, 1, 1, {S("s"), N(i)});
    runQuery(QueryKind::select, {eq(S("s"))}, vars);
    // Matches past the limit are still counted; they are just not put into the buffer.
    EXPECT_EQ(facts.found, maxSelection + 1);
    EXPECT_EQ(selectedCount(), maxSelection);
    EXPECT_TRUE(facts.selectionOverflow);
    // A new select replaces the buffer and clears the overflow mark.
    runQuery(QueryKind::select, {eq(S("s")), eq(N(5))}, vars);
    EXPECT_EQ(selectedCount(), 1);
    EXPECT_FALSE(facts.selectionOverflow);
}

TEST_P(FactStore, QueriesOnAnEmptyStoreFail) {
    for (QueryKind kind : {QueryKind::search, QueryKind::news, QueryKind::select, QueryKind::total,
                           QueryKind::erase, QueryKind::nerase}) {
        // Both results are preset to wrong values, so a query that returned early without setting
        // them would be noticed.
        facts.success = true;
        facts.found = 7;
        runQuery(kind, {eq(S("x")), out("X")}, vars);
        EXPECT_FALSE(facts.success);
        EXPECT_EQ(facts.found, 0);
    }
    EXPECT_TRUE(vars.values.empty());
}

// --- Cuts -----------------------------------------------------------------------------------------

TEST_P(FactStore, CutRemovesRebuiltMonthsKeepsLoadedFactsAndReopensClosings) {
    // Two facts as FACTS.B gives them, dated into the year the build will cover.
    const FactValue loaded[] = {S("open"), N(1)};
    appendFact(FactDate{2006, 1, 1}, loaded, 2);
    appendFact(FactDate{2006, 5, 1}, loaded, 2);
    // Set by hand after both appends, as cuts take the first loadedCount facts of the list as
    // untouchable.
    facts.loadedCount = 2;
    // The built facts take positions 2 to 5. The first of them is dated before the loaded May fact
    // in front of it, so the store is no longer in date order.
    storeValues(2006, 2, 10, {S("feb"), N(1)});
    storeValues(2006, 3, 1, {S("mar"), N(1)});
    storeValues(2006, 3, 20, {S("mar"), N(2)});
    storeValues(2006, 4, 2, {S("apr"), N(1)});
    // The February build closed one loaded fact, the March build the other and a February one.
    facts.formDate = FactDate{2006, 2, 15};
    // Closes the newer loaded fact, at 1, on 15 February.
    runQuery(QueryKind::nerase, {eq(S("open"))}, vars);
    facts.formDate = FactDate{2006, 3, 3};
    // Fact 1 is already closed, so this closes fact 0, on 3 March.
    runQuery(QueryKind::nerase, {eq(S("open"))}, vars);
    runQuery(QueryKind::erase, {eq(S("feb"))}, vars);
    runQuery(QueryKind::select, {eq(S("mar"))}, vars);
    rewindBuffer();
    // Leaves a buffer of facts 3 and 4, and fact 3 current. The cut removes both, so any of this
    // state kept would point past the end of the list.
    runQuery(QueryKind::search, {eq(S("mar"))}, vars);
    ASSERT_EQ(facts.current, 3);

    // Facts 3 to 5 go. Loaded fact 1 is dated in May and stays all the same.
    cutFrom(2006, 3, 1);
    ASSERT_EQ(factCount(), 3);         // both loaded facts and February's
    EXPECT_EQ(facts.list[0].open, 1);  // closed on 3 March: reopened
    EXPECT_EQ(facts.list[1].open, 0);  // closed on 15 February: stays closed
    EXPECT_EQ(facts.list[2].open, 1);
    // The query state starts afresh: no buffer, no current fact, the whole store.
    EXPECT_EQ(selectedCount(), 0);
    EXPECT_FALSE(facts.overBuffer);
    EXPECT_EQ(facts.current, -1);
    EXPECT_EQ(shown(factField(1)), "'NO ELEM'");
    runQuery(QueryKind::search, {eq(S("mar"))}, vars);
    EXPECT_FALSE(facts.success);
    // The failed search for "mar" did not move the position, so this one still begins at fact 0,
    // open again after the cut.
    runQuery(QueryKind::search, {eq(S("open")), out("X")}, vars);
    EXPECT_EQ(facts.current, 0);

    // Facts stored after the cut are found, and a cut from January spares the loaded facts.
    storeValues(2006, 3, 2, {S("mar"), N(3)});
    runQuery(QueryKind::news, {eq(S("mar")), out("X")}, vars);
    EXPECT_EQ(vars["X"], "3");
    cutFrom(2006, 1, 1);
    EXPECT_EQ(factCount(), 2);
}

TEST_P(FactStore, CutIsSkippedOnlyWhenNothingWasWrittenSinceAnEarlierCut) {
    storeValues(2006, 2, 1, {S("feb")});
    storeValues(2006, 4, 1, {S("apr")});
    storeValues(2006, 5, 1, {S("may")});
    cutFrom(2006, 5, 1);  // the first cut always runs
    EXPECT_EQ(factCount(), 2);
    // Nothing written since: a later month is skipped, but the query state is still reset.
    runQuery(QueryKind::select, {eq(S("feb"))}, vars);
    // June is after the last cut, of May, and nothing was stored or closed in between.
    cutFrom(2006, 6, 1);
    EXPECT_EQ(selectedCount(), 0);
    EXPECT_EQ(factCount(), 2);
    // Not later than the last cut: runs.
    cutFrom(2006, 4, 1);
    EXPECT_EQ(factCount(), 1);
    // A closing counts as a write: the cut from a later month must reopen it.
    facts.formDate = FactDate{2006, 7, 3};
    runQuery(QueryKind::erase, {eq(S("feb"))}, vars);
    // July is after the last cut, of April, so without the closing counted as a write this call
    // would be skipped and the fact would stay closed.
    cutFrom(2006, 7, 1);
    EXPECT_EQ(facts.list[0].open, 1);
    // A store counts too.
    storeValues(2006, 8, 5, {S("aug")});
    // Runs because of the August fact but removes nothing, as that is dated before September.
    cutFrom(2006, 9, 1);
    EXPECT_EQ(factCount(), 2);
    // Nothing was written since the September cut, but August is not after it, so the cut runs and
    // removes the fact.
    cutFrom(2006, 8, 1);
    EXPECT_EQ(factCount(), 1);
}

TEST_P(FactStore, SuspendedRecordingStoresAndClosesNothingButQueriesRun) {
    storeValues(2006, 1, 1, {S("a"), N(1)});
    suspendFactRecording();
    // Suspensions nest: two of them need two resumes.
    suspendFactRecording();
    storeValues(2006, 1, 2, {S("a"), N(2)});
    recordPostingFact(FactDate{2006, 1, 2}, fromUtf8("50"), 1, 0, fromUtf8("51"), 1, fromUtf8("x"));
    // The erase reports its match and fills X, yet the fact stays open, as checked further down.
    runQuery(QueryKind::erase, {eq(S("a")), out("X")}, vars);
    EXPECT_TRUE(facts.success);
    EXPECT_EQ(vars["X"], "1");
    resumeFactRecording();
    // One suspension is still in force, so this fact is dropped as well.
    storeValues(2006, 1, 3, {S("a"), N(3)});
    EXPECT_EQ(factCount(), 1);
    EXPECT_EQ(facts.list[0].open, 1);
    resumeFactRecording();
    // Were the counter to reach -1, the next suspension would only bring it to 0 and facts would
    // go on being recorded.
    resumeFactRecording();  // never below zero
    storeValues(2006, 1, 4, {S("a"), N(4)});
    EXPECT_EQ(factCount(), 2);
}

// The fast index gives the results of the plain scan over a store of many colliding keys, through
// stores, closings, cuts and ranges.
TEST(FactIndex, GivesTheResultsOfThePlainScan) {
    // The same random script is played twice, first without and then with the index, and the
    // outcomes of its queries are compared one by one.
    std::mt19937 random(7);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Few names, two of them with the same first character, make many facts compete for the same
    // keys.
    const char* names[] = {"a", "ab", "b", "ta"};
    const char* texts[] = {"x", "y", "xy", ""};
    // Values that are awkward as keys: 0 and -0.0 are equal but differ in their bits, 1 and
    // 1.0000000001 as well as 2.5 and 2.4999999 coincide in single precision, and 1e300 is beyond
    // its range.
    const double numbers[] = {0, -0.0, 1, 1.0000000001, 2.5, 2.4999999, 1e30, 1e300, -1e300};
    const auto randomValue = [&]() { return pick(3) == 0 ? S(texts[pick(4)]) : N(numbers[pick(9)]); };
    // What a caller can observe after a query; a difference in hidden state shows up through a
    // later query.
    struct Outcome {
        bool success;
        int64_t found, current, selected;
        std::string x;
        bool operator==(const Outcome&) const = default;
    };
    std::vector<Outcome> results[2];
    for (int indexed = 0; indexed < 2; ++indexed) {
        // Reseeding replays the same steps. No choice depends on a query's result, so the two
        // passes stay aligned even if an outcome differs.
        random.seed(7);
        resetFacts();
        facts.workingYear = 2006;
        // The index is switched on while the store is empty, so it has to be kept up through every
        // store, closing and cut instead of being built at once.
        setFastIndex(indexed == 1);
        MapVariables vars;
        for (int step = 0; step < 3000; ++step) {
            // Of 20 draws, 8 store a fact, one each cuts, sets a range or rewinds, and 9 run a
            // query.
            const int what = pick(20);
            if (what < 8) {
                beginFact();
                const int n = 1 + pick(4);
                FactValue values[4];
                values[0] = S(names[pick(4)]);
                for (int k = 1; k < n; ++k)
                    values[k] = randomValue();
                // Added last to first, because storing reverses them; the name thus becomes value
                // 1.
                for (int k = n; k-- > 0;)
                    addValue(values[k]);
                // The month grows from 1 to 10 over the 3000 steps, so stored dates do not go
                // backwards.
                storeFact(2006, 1 + step / 300, 1);
            } else if (what == 8) {
                cutFrom(2006, 1 + pick(10), 1);
            } else if (what == 9) {
                // The months are drawn independently, so the end may come before the start, as in
                // 9.01 to 3.28.
                rewindRange(1 + pick(10) + 0.01, 2 + pick(10) + 0.28);
            } else if (what == 10) {
                rewindFacts();
            } else {
                const QueryKind kinds[] = {QueryKind::search, QueryKind::search, QueryKind::news,
                                           QueryKind::select, QueryKind::total,  QueryKind::erase,
                                           QueryKind::nerase};
                const QueryKind kind = kinds[pick(7)];
                beginQuery(false);
                const uint8_t x[2] = {'X', ' '};
                setQuerySlot(1, SlotKind::equal, S(names[pick(4)]), x);
                // Slot 2, 3 or 4, which may lie past the last value of a short fact.
                const int slot = 2 + pick(3);
                setQuerySlot(slot, SlotKind::equal, randomValue(), x);
                // Half of the queries also fill X, from a slot other than the compared one.
                if (pick(2) == 0) setQuerySlot(slot == 2 ? 3 : 2, SlotKind::output, FactValue(), x);
                vars.values.clear();
                // Closings fall on the 15th of the running month: a cut from that month or an
                // earlier one can undo them, a cut from a later month leaves them.
                facts.formDate = FactDate{2006, uint8_t(1 + step / 300), 15};
                query(kind, vars);
                results[indexed].push_back(
                    {facts.success, facts.found, facts.current, selectedCount(), vars["X"]});
            }
        }
    }
    EXPECT_GT(results[0].size(), 1000u);
    // The loop indexes both lists by the size of the first.
    ASSERT_EQ(results[0].size(), results[1].size());
    int successes = 0;
    for (std::size_t i = 0; i < results[0].size(); ++i) {
        // Stops at the first difference, since the two stores may diverge from there on.
        ASSERT_TRUE(results[0][i] == results[1][i]) << "query " << i;
        successes += results[0][i].success;
    }
    // Two scans that merely failed alike would also agree; this makes sure that enough queries
    // found something.
    EXPECT_GT(successes, 100);
    resetFacts();
}

TEST(FactMemory, CountsRecordsAndTheIndex) {
    resetFacts();
    // The starting size is measured, not assumed to be zero.
    const int64_t empty = factMemoryBytes();
    for (int i = 0; i < 100; ++i)
        storeValues(2006, 1, 1, {S("m"), N(i)});
    const int64_t plain = factMemoryBytes();
    // These are lower bounds per fact, 10 bytes for the record and below 25 for the index, not
    // exact sizes.
    EXPECT_GT(plain, empty + 100 * 10);
    // Builds the index from the 100 facts already stored.
    setFastIndex(true);
    EXPECT_GE(factMemoryBytes(), plain + 100 * 25);
    resetFacts();
}

}  // namespace
}  // namespace kvl

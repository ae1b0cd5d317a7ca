// The rules file and fragments: round trips, what a reader takes from a record, damaged files and
// failed saves.
#include "rules/rules_file.h"

#include <cerrno>
#include <cstring>

#include "rules/rule_texts.h"
#include "rules/rules_test_fixture.h"
#include "tests/support/save_faults.h"

namespace kvl {
namespace {

using test::record;
using test::RulesTest;

// Builds the expected message separately from the reader's own helper, which is local to its file.
// ioText(702, ENODATA) names the site first and the status in brackets; the trailing blank belongs
// to the text.
std::string ioText(int site, int status) {
    return "DISK I/O ERROR " + std::to_string(site) + " (" + std::to_string(status) + ") ";
}

// Works on real files: put() and get() write and read their bytes, listing() shows what else a
// save left behind, and capture.messages holds what the user would have been told. Trees are
// compared through dump() before and after a trip through a file.
class RulesFileTest : public RulesTest {
  protected:
    // Postings lose their names in a file, so a comparison of trees leaves those names out.
    static void forgetPostingNames(RuleNode& n) {
        if (n.isPosting()) n.name = StrView();
        for (auto& c : n.children)
            if (c) forgetPostingNames(*c);
    }
    // A branch with children in slots 2 and 7 only, and one with postings in slots 1 and 3.
    static void buildSample() {
        // All seven branches are made before any is cut, because a new branch takes the first free
        // slot. Cutting indexes 0, 2, 3, 4 and 5 empties slots 1, 3, 4, 5 and 6, and leaves 2 and
        // 7.
        RuleNode* made[7];
        for (int i = 0; i < 7; ++i)
            made[i] = &branch(root(), "ветвь " + std::to_string(i + 1));
        // The returned owner is dropped at once, so these nodes are destroyed and their pointers
        // in made must not be used again.
        for (int i : {0, 2, 3, 4, 5})
            detachSubtree(*made[i]);
        RuleNode& sale = *made[1];
        sale.name = fromUtf8("Пpодажа \\товаров");
        setNote(sale, "Подсказка\r\nвторая строка");
        posting(sale, "62 90");
        // This posting only holds slot 2 while the next one is added, which puts that one in slot
        // 3; it is cut afterwards to leave the gap.
        RuleNode& middle = posting(sale, "62 68 КОЭФ");
        setNote(posting(sale, "90 41 (-$)*0.5 PRAGMA 1 2"), "проводка");
        detachSubtree(middle);
        RuleNode& buy = *made[6];
        posting(branch(branch(buy, "?A Сумма?"), "#60"), "41 60");
        setNote(root(), "корень");
    }
};

TEST_F(RulesFileTest, ATreeComesBackWithItsSlotsNotesAndTexts) {
    buildSample();
    // Makes sure the sample has its long posting line in slot 3, so that the comparison after
    // loading really covers it.
    ASSERT_EQ(root().child(2)->child(3)->text.text(), fromUtf8("90 41 (-$)*0.5 PRAGMA 1 2").text());
    ASSERT_TRUE(saveRules());
    EXPECT_FALSE(rules.rulesModified);
    // No file existed before this save, so there was nothing to keep as CAS.BAK.
    EXPECT_EQ(listing(), std::vector<std::string>{"CAS.RUL"});
    const std::string saved = get("CAS.RUL");
    // The file holds one record of 321 bytes per node. The sample has 8 nodes, the root included,
    // which gives 2568 bytes.
    EXPECT_EQ(int64_t(saved.size()), fileSizeOf(root()));
    EXPECT_EQ(memorySizeOf(root()), int64_t(countNodes(root())) * int64_t(sizeof(RuleNode)));
    // The names are dropped after the save and before the dump, since the tree read back will not
    // have them.
    forgetPostingNames(root());
    const std::string before = dump(root());

    resetRules();
    // The counter and the flag are set to values the load must change, so the checks below cannot
    // pass on leftovers.
    rules.newBranchCounter = 5;
    rules.rulesModified = true;
    ASSERT_EQ(loadRules(), RuleFileStatus::read);
    EXPECT_EQ(dump(root()), before);
    EXPECT_EQ(root().child(2)->child(1)->name.length(), 0);  // a posting read back has no name
    EXPECT_EQ(rules.currentNode, &root());
    EXPECT_EQ(rules.newBranchCounter, 1);
    EXPECT_FALSE(rules.rulesModified);

    // Saving again writes the same bytes, and the previous file becomes the one backup.
    root().child(7)->name = fromUtf8("Покупка");
    ASSERT_TRUE(saveRules());
    EXPECT_EQ(get("CAS.BAK"), saved);
    // Records have a fixed size, so a changed name alters the bytes but not the length of the
    // file.
    EXPECT_EQ(get("CAS.RUL").size(), saved.size());
    EXPECT_NE(get("CAS.RUL"), saved);
    // With the old name back, the file must equal the first save byte for byte, although the
    // postings in memory have lost their names since then.
    root().child(7)->name = fromUtf8("ветвь 7");
    ASSERT_TRUE(saveRules());
    EXPECT_EQ(get("CAS.RUL"), saved);
    EXPECT_EQ(listing(), (std::vector<std::string>{"CAS.BAK", "CAS.RUL"}));
}

TEST_F(RulesFileTest, WithoutAFileTheTreeIsTheFreshOneAndTheFirstSaveMakesNoBackup) {
    // A branch in the old tree shows that a missing file still replaces the whole tree, not only
    // its flags.
    branch(root(), "старая");
    EXPECT_EQ(loadRules(), RuleFileStatus::missing);
    EXPECT_EQ(dump(root()), "0 B [Деpево видов опеpаций] []\n");
    EXPECT_FALSE(rules.rulesModified);
    // A missing file does not set fileUnread, so this save is allowed, unlike the one after a
    // damaged file.
    ASSERT_TRUE(saveRules());
    EXPECT_EQ(listing(), std::vector<std::string>{"CAS.RUL"});
    EXPECT_EQ(get("CAS.RUL").size(), std::size_t(ruleRecordSize));
}

TEST_F(RulesFileTest, ANoteOf230CharactersComesBackAsItsFirst200) {
    // The switch from a to b lies exactly at the limit, so a cut one character early or late would
    // show.
    setNote(root(), std::string(200, 'a') + std::string(30, 'b'));
    ASSERT_TRUE(saveRules());
    ASSERT_EQ(loadRules(), RuleFileStatus::read);
    ASSERT_TRUE(root().note);
    EXPECT_EQ(toUtf8(*root().note), std::string(200, 'a'));
}

TEST_F(RulesFileTest, AReaderTakesWhatTheFieldsHold) {
    struct Case {
        const char* what;
        uint8_t kind;
        std::string text;
        int textLength;  // the length byte as stored; -1: the text's own
        int32_t marker;
        std::string note;
        int noteLength;
        bool posting;
        std::string name, line;  // as read: the branch's name, the posting's text
        std::string readNote;    // "-": no note
        bool flagsSet = false;
    } cases[] = {
        {"a branch name over 25 is cut", 0, "Расчеты с поставщиками за товары", -1, 0, "", -1, false,
         "Расчеты с поставщиками за", "", "-"},
        {"a posting keeps 48 characters and no name", 1, "51 60 " + std::string(44, '7'), -1, 0, "", -1, true,
         "", "51 60 " + std::string(42, '7'), "-"},
        {"any kind but 0 is a posting", 7, "51 60", -1, 0, "", -1, true, "", "51 60", "-"},
        {"a text length beyond the field is clamped (branch)", 0, std::string(50, 'x'), 255, 0, "", -1, false,
         std::string(25, 'x'), "", "-"},
        {"a text length beyond the field is clamped (posting)", 1, std::string(50, 'x'), 255, 0, "", -1, true,
         "", std::string(48, 'x'), "-"},
        {"a note length beyond the field is clamped", 0, "ветвь", -1, noteMarkerValue, std::string(200, 'n'),
         255, false, "ветвь", "", std::string(200, 'n')},
        {"a marked note is kept", 0, "ветвь", -1, noteMarkerValue, " Подсказка", -1, false, "ветвь", "",
         " Подсказка"},
        {"a note of blanks is dropped", 0, "ветвь", -1, noteMarkerValue, "   ", -1, false, "ветвь", "", "-"},
        {"an empty note is dropped", 0, "ветвь", -1, noteMarkerValue, "", -1, false, "ветвь", "", "-"},
        {"a note without the marker is not read", 1, "51 60", -1, 1, "текст", -1, true, "", "51 60", "-"},
        {"a posting's slot flags are not read", 1, "51 60", -1, 0, "", -1, true, "", "51 60", "-", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroing the record leaves no slot flags set unless the case asks for them.
        RuleRecord r{};
        r.kind = c.kind;
        r.text = fromUtf8(c.text);
        // The assignment above sets the length byte itself, so a false length has to be stored
        // after it.
        if (c.textLength >= 0) r.text.len = uint8_t(c.textLength);
        r.noteMarker = c.marker;
        r.note = fromUtf8(c.note);
        if (c.noteLength >= 0) r.note.len = uint8_t(c.noteLength);
        // If the reader followed these flags it would look for 15 more records, meet the end of
        // the file and fail the load.
        if (c.flagsSet)
            for (int i = 0; i < ruleSlots; ++i)
                r.childFlags[i] = 1;
        // The root flags slot 4 only, so the record under test must turn up as child 4, whatever
        // its kind. Its bytes go into the file exactly as the struct lies in memory.
        put("CAS.RUL", record(0, "корень", {4}) + std::string(reinterpret_cast<const char*>(&r), sizeof r));
        ASSERT_EQ(loadRules(), RuleFileStatus::read);
        const RuleNode* n = root().child(4);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->isPosting(), c.posting);
        EXPECT_EQ(toUtf8(n->name), c.name);
        EXPECT_EQ(toUtf8(n->text), c.line);
        // The dash stands for no note at all, which keeps a dropped note apart from one that is
        // present but empty.
        EXPECT_EQ(n->note ? toUtf8(*n->note) : "-", c.readNote);
        EXPECT_EQ(n->childCount(), 0);
        EXPECT_TRUE(capture.messages.empty());
    }
}

// A chain of branches levels deep below the first, then one posting.
std::string chain(int branches) {
    // Each branch flags slot 1 only, so the records in order form a single line. chain(13) is 13
    // branches and the posting, 14 records.
    std::string bytes;
    for (int i = 0; i < branches; ++i)
        bytes += record(0, "уровень " + std::to_string(i), {1});
    return bytes + record(1, "51 60");
}

TEST_F(RulesFileTest, BranchesGoAtMost12LevelsBelowTheRoot) {
    put("CAS.RUL", chain(13));  // the root and 12 levels of branches
    ASSERT_EQ(loadRules(), RuleFileStatus::read);
    // The posting stands on level 13 and is accepted, because the reader returns a posting before
    // it checks the depth.
    EXPECT_EQ(countNodes(root()), 14);
    EXPECT_TRUE(capture.messages.empty());
    // The same as a fragment puts its top at least one level down: one level too many.
    put("1.RUL", chain(13));
    // A fragment's top counts as level 1, so the thirteenth branch of the same bytes comes to
    // level 13 and is refused.
    EXPECT_FALSE(loadFragment());
    EXPECT_EQ(capture.messages, std::vector<std::string>{toUtf8(textTreeTooDeep)});
    EXPECT_FALSE(rules.cutNode);
}

TEST_F(RulesFileTest, SixteenThousandNodesLoad) {
    Str message;
    // The reader refuses once its count passes maxRuleNodes, so a file with exactly that many
    // nodes is the largest that loads.
    ASSERT_TRUE(writeRuleFile(cp866("CAS.RUL"), StrView(), *test::bigTree(maxRuleNodes), 1, &message));
    ASSERT_EQ(loadRules(), RuleFileStatus::read);
    EXPECT_EQ(countNodes(root()), maxRuleNodes);
}

TEST_F(RulesFileTest, ADamagedFileIsAMessageAndIsNeverReplaced) {
    Str message;
    // The writer does not count nodes, so it can produce the file with one node too many that the
    // reader has to refuse.
    ASSERT_TRUE(writeRuleFile(cp866("BIG.RUL"), StrView(), *test::bigTree(maxRuleNodes + 1), 1, &message));
    const std::string tooMany = get("BIG.RUL");
    // The helper file is removed because the listings below expect CAS.RUL to be alone.
    ASSERT_EQ(::unlink("BIG.RUL"), 0);
    struct Case {
        const char* what;
        std::string bytes;
        int siteOffset;  // -1: the invariant's text; else the file layer's text at this site offset
        int status;
        std::string text;
    } cases[] = {
        {"an empty file", "", 1, ENODATA, ""},
        {"a flagged child missing", record(0, "корень", {1, 2}) + record(1, "51 60"), 1, ENODATA, ""},
        {"a record cut short", record(0, "корень", {1}) + record(1, "51 60").substr(0, 100), 1, ENODATA, ""},
        {"a branch 13 levels down", chain(14), -1, 0, toUtf8(textTreeTooDeep)},
        {"more than 16000 nodes", tooMany, -1, 0, toUtf8(textTooManyNodes)},
        {"a posting after branches", record(0, "корень", {1, 2}) + record(0, "ветвь") + record(1, "51 60"),
         -1, 0, toUtf8(textPostingBesideBranches)},
        {"a branch after postings", record(0, "корень", {3, 9}) + record(1, "51 60") + record(0, "ветвь"), -1,
         0, toUtf8(textBranchBesidePostings)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capture.messages.clear();
        put("CAS.RUL", c.bytes);
        // A site offset of 1 is the read step: 702 for CAS.RUL here and 722 for the same bytes
        // loaded as a fragment.
        const std::string expected = c.siteOffset < 0 ? c.text : ioText(701 + c.siteOffset, c.status);
        // A node in the old tree shows that a failed load puts the fresh tree in its place and
        // keeps nothing of what was there.
        branch(root(), "до загрузки");
        EXPECT_EQ(loadRules(), RuleFileStatus::failed);
        EXPECT_EQ(capture.messages, std::vector<std::string>{expected});
        EXPECT_EQ(dump(root()), "0 B [Деpево видов опеpаций] []\n");
        EXPECT_EQ(rules.currentNode, &root());
        // The fresh tree in its place is never saved over the file.
        capture.messages.clear();
        // The new branch marks the tree modified, and the refused save must leave that mark as
        // well as the file.
        branch(root(), "новая");
        EXPECT_FALSE(saveRules());
        EXPECT_EQ(capture.messages, std::vector<std::string>{toUtf8(textRulesUnread)});
        EXPECT_TRUE(rules.rulesModified);
        EXPECT_EQ(get("CAS.RUL"), c.bytes);
        EXPECT_EQ(listing(), std::vector<std::string>{"CAS.RUL"});

        // As a fragment: a message, and the subtree cut before stays to be pasted.
        capture.messages.clear();
        // Renaming gives the fragment load the same bytes and also clears CAS.RUL away for the
        // next case.
        ASSERT_EQ(::rename("CAS.RUL", "1.RUL"), 0);
        rules.cutNode = std::make_unique<RuleNode>();
        // The address is remembered because the check is that the very same node stays in cutNode,
        // not merely that some node is there.
        const RuleNode* kept = rules.cutNode.get();
        EXPECT_FALSE(loadFragment());
        EXPECT_EQ(capture.messages,
                  std::vector<std::string>{c.siteOffset < 0 ? c.text : ioText(721 + c.siteOffset, c.status)});
        EXPECT_EQ(rules.cutNode.get(), kept);
        ASSERT_EQ(::unlink("1.RUL"), 0);
    }
}

TEST_F(RulesFileTest, RecordsAfterTheCompleteTreeAreNotRead) {
    const std::string tree = record(0, "корень", {2}) + record(1, "51 60");
    // One tail is a whole record and the other only three bytes, so neither more data nor a broken
    // remainder may disturb the load.
    for (const std::string& tail : {record(1, "90 41"), std::string("xyz")}) {
        capture.messages.clear();
        put("CAS.RUL", tree + tail);
        EXPECT_EQ(loadRules(), RuleFileStatus::read);
        // The number in front of each line is the slot: the posting comes back in slot 2, the one
        // its parent flagged.
        EXPECT_EQ(dump(root()), "0 B [корень] []\n  2 P [] [51 60]\n");
        EXPECT_TRUE(capture.messages.empty());
        rules.rulesModified = true;
        EXPECT_TRUE(saveRules()) << "the tree was read, so it may be saved";

        put("1.RUL", tree + tail);
        // Emptied so that the second round cannot pass on the subtree loaded in the first.
        rules.cutNode.reset();
        EXPECT_TRUE(loadFragment());
        ASSERT_NE(rules.cutNode, nullptr);
        EXPECT_EQ(countNodes(*rules.cutNode), 2);
    }
}

TEST_F(RulesFileTest, APostingFragmentCannotBeTheRoot) {
    const std::string leaf = record(1, "51 60");
    put("1.RUL", leaf);
    // The same single record is fine as a fragment, since a posting may be pasted on its own; only
    // CAS.RUL needs a branch at the top.
    EXPECT_TRUE(loadFragment());
    put("CAS.RUL", leaf);
    EXPECT_EQ(loadRules(), RuleFileStatus::failed);
    // Site 703 is 701 + 2, the shape check: the record itself was read without error.
    EXPECT_EQ(capture.messages, std::vector<std::string>{ioText(703, EBADMSG)});
}

TEST_F(RulesFileTest, ARulesFileThatCannotBeOpenedIsAMessageAndIsNeverSavedOver) {
    // A directory under the file's name makes the open fail with something other than ENOENT, so
    // the load counts as failed and not as missing.
    ASSERT_EQ(::mkdir("CAS.RUL", 0777), 0);
    EXPECT_EQ(loadRules(), RuleFileStatus::failed);
    EXPECT_EQ(capture.messages, std::vector<std::string>{ioText(701, EISDIR)});
    EXPECT_FALSE(saveRules());
    EXPECT_TRUE(std::filesystem::is_directory("CAS.RUL"));
    EXPECT_EQ(listing(), std::vector<std::string>{"CAS.RUL"});
}

TEST_F(RulesFileTest, AFailedSaveLeavesBothFilesAndTheChangeUnsaved) {
    // Two saves give CAS.RUL and CAS.BAK different contents, so a mix-up of the two would be
    // noticed. The third branch is the change that the failing saves must not lose.
    branch(root(), "первая");
    ASSERT_TRUE(saveRules());
    const std::string older = get("CAS.RUL");
    branch(root(), "вторая");
    ASSERT_TRUE(saveRules());
    const std::string old = get("CAS.RUL");
    ASSERT_EQ(get("CAS.BAK"), older);
    branch(root(), "третья");
    const std::string changed = dump(root());

    struct Case {
        const char* what;
        // A pointer to member picks the kind of call to fail, and nth tells which call of that
        // kind does. The first rename refreshes the backup and the second moves the new file into
        // place.
        int IoFaults::*fault;
        int nth;
        int status;
    } cases[] = {
        {"the first write", &IoFaults::failWrite, 1, ENOSPC},
        {"a later write", &IoFaults::failWrite, 3, ENOSPC},
        {"the close", &IoFaults::failClose, 1, EIO},
        {"the flush to disk", &IoFaults::failSync, 1, EIO},
        {"the backup's refresh", &IoFaults::failRename, 1, EIO},
        {"the rename into place", &IoFaults::failRename, 2, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capture.messages.clear();
        // Clearing all faults first leaves only this case's fault armed.
        io.faults = IoFaults();
        io.faults.*c.fault = c.nth;
        EXPECT_FALSE(saveRules());
        // Each fault is reported at site 712, even a failed write, because writeRuleFile leaves
        // the write's status for the commit to report.
        EXPECT_EQ(capture.messages, std::vector<std::string>{ioText(712, c.status)});
        EXPECT_EQ(get("CAS.RUL"), old);
        EXPECT_EQ(get("CAS.BAK"), older);
        // Nothing but the two files may remain, so a failed save has to clear away its unfinished
        // replacement.
        EXPECT_EQ(listing(), (std::vector<std::string>{"CAS.BAK", "CAS.RUL"}));
        EXPECT_TRUE(rules.rulesModified);
        EXPECT_EQ(dump(root()), changed);
    }
    // With the faults gone the same change can be saved, and the contents that survived every
    // failure now become the backup.
    io.faults = IoFaults();
    EXPECT_TRUE(saveRules());
    EXPECT_FALSE(rules.rulesModified);
    EXPECT_EQ(get("CAS.BAK"), old);
}

// A fragment file is replaced atomically too: the old one stays at a failure of any step, and the
// message names the step.
TEST_F(RulesFileTest, AFailedFragmentSaveLeavesTheOldFragment) {
    RuleNode& sale = branch(root(), "Продажа");
    posting(branch(sale, "наличные"), "50 90");
    rules.currentNode = &sale;
    rules.fragmentFileName = cp866("1.RUL");
    ASSERT_TRUE(saveFragment());
    const std::string old = get("1.RUL");
    // The subtree changes after the first save, so a failed save that had replaced the file anyway
    // would show in its bytes.
    branch(sale, "безнал");
    for (const test::SaveFault& c : test::everySaveStep) {
        SCOPED_TRACE(c.what);
        capture.messages.clear();
        test::injectFault(c);
        EXPECT_FALSE(saveFragment());
        // Confirms that the save got as far as the injected step, so the failure is the one meant
        // by the case.
        EXPECT_TRUE(test::faultReached(c));
        // 732 is siteSaveFragment + 1, the number writeRuleFile gives to a failed commit.
        EXPECT_EQ(capture.messages, std::vector<std::string>{ioText(732, c.status)});
        EXPECT_EQ(get("1.RUL"), old);
        EXPECT_EQ(listing(), std::vector<std::string>{"1.RUL"});
    }
    io.faults = IoFaults();
    ASSERT_TRUE(saveFragment());
    EXPECT_NE(get("1.RUL"), old);
}

TEST_F(RulesFileTest, AFragmentOfAPostingIsOneRecord) {
    RuleNode& group = branch(root(), "Продажа");
    posting(group, "62 90");
    // The current node may be a posting; the fragment then consists of that one record.
    rules.currentNode = &posting(group, "90 41 0.5");
    rules.fragmentFileName = cp866("LEAF.RUL");
    ASSERT_TRUE(saveFragment());
    const std::string bytes = get("LEAF.RUL");
    ASSERT_EQ(bytes.size(), std::size_t(ruleRecordSize));
    RuleRecord r;
    // The bytes are copied into a record of its own instead of being read through a cast pointer
    // into the string.
    std::memcpy(&r, bytes.data(), sizeof r);
    EXPECT_EQ(r.kind, rulePosting);
    EXPECT_EQ(int32_t{r.hadParent}, 1);  // a copy: the field is unaligned

    ASSERT_TRUE(loadFragment());
    ASSERT_TRUE(rules.cutNode);
    // Without a parent the node shows slot 0, and its name is empty because only the posting's
    // line is kept in a file.
    EXPECT_EQ(dump(*rules.cutNode), "0 P [] [90 41 0.5]\n");
    EXPECT_EQ(rules.cutNode->parent, nullptr);
}

TEST_F(RulesFileTest, ASubtreeTravelsThroughAFragmentFile) {
    RuleNode& sale = branch(root(), "Продажа");
    branch(sale, "наличные");
    // This branch takes slot 2 so that the next lands in slot 3. Cutting it later leaves a gap
    // that must survive the file and the paste.
    RuleNode& gap = branch(sale, "пропуск");
    posting(branch(sale, "безнал"), "62 90");
    detachSubtree(gap);
    setNote(sale, "заметка");
    rules.currentNode = &sale;
    rules.fragmentFileName = cp866("frag.rul    ");  // as typed into its field
    ASSERT_TRUE(saveFragment());
    EXPECT_EQ(listing(), std::vector<std::string>{"frag.rul"});
    // The names go only after the save, to match what the load will give back.
    forgetPostingNames(sale);
    const std::string subtree = dump(sale);

    rules.cutNode = std::make_unique<RuleNode>();  // replaced by the load
    ASSERT_TRUE(loadFragment());
    RuleNode& other = branch(root(), "Другая");
    Str refusal;
    ASSERT_TRUE(pasteSubtree(other, rules.cutNode, &refusal));
    EXPECT_FALSE(rules.cutNode);
    // The first lines agree too, because the subtree stood in slot 1 of the root and is pasted
    // into slot 1 of the empty branch.
    EXPECT_EQ(dump(*other.child(1)), subtree);
    EXPECT_EQ(other.child(1)->parent, &other);
}

TEST_F(RulesFileTest, AMissingFragmentIsAMessage) {
    rules.fragmentFileName = cp866("НЕТ.RUL");
    // A missing fragment is told apart from a damaged one by its status, so the user gets the
    // file's name instead of a disk error.
    EXPECT_FALSE(loadFragment());
    EXPECT_EQ(capture.messages, std::vector<std::string>{" Файл НЕТ.RUL не найден"});
}

}  // namespace
}  // namespace kvl

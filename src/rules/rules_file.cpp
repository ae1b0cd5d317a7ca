// Reading and writing the rules file and fragments; the shape checks of a file read from disk.
#include "rules/rules_file.h"

#include <cerrno>
#include <string>

#include "rules/rule_texts.h"
#include "rules/rules_state.h"
#include "runtime/atomic_file.h"
#include "runtime/file_var.h"
#include "runtime/host.h"
#include "ui/messages.h"

namespace kvl {

namespace {

constexpr int siteLoadRules = 701;  // 701..703
constexpr int siteSaveRules = 711;  // 711, 712
constexpr int siteLoadFragment = 721;
constexpr int siteSaveFragment = 731;

const auto casRul = cp866("CAS.RUL");
const auto casBak = cp866("CAS.BAK");

// "DISK I/O ERROR <site> (<status>) ", the text of the file layer's stop, here as a message.
Str ioErrorText(int site, int status) {
    return cp866("DISK I/O ERROR ") + fromUtf8(std::to_string(site)) + cp866(" (") +
           fromUtf8(std::to_string(status)) + cp866(") ");
}

struct TreeReader {
    TreeReader(FileVar& f, int s) : file(f), site(s) {}
    FileVar& file;
    int site;
    int nodes = 0;
    Str message;

    // One node at level and its subtree; null with the message when the file is not a sound tree.
    // A branch deeper than the limit is refused before its children are read, which bounds the
    // recursion whatever the file holds.
    std::unique_ptr<RuleNode> readNode(int level) {
        RuleRecord r;
        readRecord(file, &r);
        if (const int status = ioResult(); status != 0) {
            message = ioErrorText(site + 1, status);
            return nullptr;
        }
        if (++nodes > maxRuleNodes) {
            message = textTooManyNodes;
            return nullptr;
        }
        std::unique_ptr<RuleNode> n = nodeOf(r);
        if (n->isPosting()) return n;  // a posting's flags are not read
        if (level > maxRuleDepth) {
            message = textTreeTooDeep;
            return nullptr;
        }
        for (int s = 1; s <= ruleSlots; ++s) {
            if (r.childFlags[s - 1] == 0) continue;
            std::unique_ptr<RuleNode> c = readNode(level + 1);
            if (!c) return nullptr;
            if (c->isBranch() ? n->hasPostingChild() : n->hasBranchChild()) {
                message = c->isBranch() ? Str(textBranchBesidePostings) : Str(textPostingBesideBranches);
                return nullptr;
            }
            c->parent = n.get();
            n->children[std::size_t(s - 1)] = std::move(c);
        }
        return n;
    }
};

bool writeNode(FileVar& f, const RuleNode& n) {
    const RuleRecord r = recordOf(n);
    writeRecord(f, &r);
    if (io.status != 0) return false;
    for (const auto& c : n.children)
        if (c && !writeNode(f, *c)) return false;
    return true;
}

// A name typed into a 12-character field: trailing blanks are no part of the file's name.
Str fragmentName() {
    return stripTrailingBlanks(rules.fragmentFileName);
}

}  // namespace

RuleFileStatus readRuleFile(StrView name, int topLevel, int site, std::unique_ptr<RuleNode>* top,
                            Str* message) {
    FileVar f;
    assignFile(f, name);
    openFile(f, "rb", ruleRecordSize, site);
    if (const int status = ioResult(); status != 0) {
        if (status == ENOENT) return RuleFileStatus::missing;
        *message = ioErrorText(site, status);
        return RuleFileStatus::failed;
    }
    TreeReader reader(f, site);
    std::unique_ptr<RuleNode> tree = reader.readNode(topLevel);
    // A posting cannot be the root. Records after the complete tree are not read, as the file
    // is read up to the end of its tree.
    if (tree && topLevel == 0 && tree->isPosting()) reader.message = ioErrorText(site + 2, EBADMSG);
    closeFile(f, site);
    ioResult();  // the records are in; a failed close of a read loses nothing
    if (!tree || !reader.message.empty()) {
        *message = reader.message;
        return RuleFileStatus::failed;
    }
    *top = std::move(tree);
    return RuleFileStatus::read;
}

bool writeRuleFile(StrView name, StrView backupName, const RuleNode& top, int site, Str* message) {
    FileVar f;
    openReplacement(f, name, ruleRecordSize, site);
    if (const int status = ioResult(); status != 0) {
        *message = ioErrorText(site, status);
        return false;
    }
    writeNode(f, top);  // a failed write makes the commit refuse with its error
    if (!commitReplacement(f, backupName)) {
        *message = ioErrorText(site + 1, ioResult());
        return false;
    }
    return true;
}

RuleFileStatus loadRules() {
    showStatus(textLoadingRules);
    std::unique_ptr<RuleNode> root;
    Str message;
    const RuleFileStatus status = readRuleFile(casRul, 0, siteLoadRules, &root, &message);
    if (status == RuleFileStatus::failed) showMessageText(message);
    if (status != RuleFileStatus::read) root = freshRulesRoot();
    rules.rulesRoot = std::move(root);
    rules.currentNode = rules.rulesRoot.get();
    rules.newBranchCounter = 1;
    rules.rulesModified = false;
    rules.rulesCompiled = false;
    // Saving the fresh tree would replace the user's rules with nothing.
    rules.fileUnread = status == RuleFileStatus::failed;
    return status;
}

bool saveRules() {
    if (rules.fileUnread) {
        showMessageText(textRulesUnread);
        return false;
    }
    showStatus(textSavingRules);
    clock().sleepMs(400);  // long enough to be read
    Str message;
    const bool saved = writeRuleFile(casRul, casBak, *rules.rulesRoot, siteSaveRules, &message);
    showStatus(StrView());
    if (!saved) {
        showMessageText(message);
        return false;
    }
    rules.rulesModified = false;
    return true;
}

bool saveFragment() {
    showStatus(cp866(" Запись файла ") + rules.fragmentFileName + cp866("..."));
    Str message;
    const RuleNode& top = rules.currentNode != nullptr ? *rules.currentNode : *rules.rulesRoot;
    const bool saved = writeRuleFile(fragmentName(), StrView(), top, siteSaveFragment, &message);
    showStatus(StrView());
    if (!saved) showMessageText(message);
    return saved;
}

bool loadFragment() {
    showStatus(cp866(" Загpузка файла ") + rules.fragmentFileName + cp866("..."));
    std::unique_ptr<RuleNode> top;
    Str message;
    switch (readRuleFile(fragmentName(), 1, siteLoadFragment, &top, &message)) {
        case RuleFileStatus::read:
            rules.cutNode = std::move(top);
            return true;
        case RuleFileStatus::missing:
            message = cp866(" Файл ") + rules.fragmentFileName + cp866(" не найден");
            break;
        case RuleFileStatus::failed:
            break;
    }
    showStatus(StrView());
    showMessageText(message);
    return false;
}

}  // namespace kvl

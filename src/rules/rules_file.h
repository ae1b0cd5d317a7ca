// The rules file CAS.RUL (backup CAS.BAK) and the fragment files through which subtrees are
// exchanged: 321-byte records in pre-order, each branch followed by the subtrees of its flagged
// slots 1..15.
#pragma once

#include <memory>

#include "rules/rule_node.h"
#include "runtime/short_string.h"

namespace kvl {

enum class RuleFileStatus : uint8_t { read, missing, failed };

// Reads the tree in the file name into *top. topLevel is the level the top node will have: 0 for
// CAS.RUL, whose top must be a branch, 1 for a fragment (the shallowest place it can be pasted).
// failed, with the program's message in *message, for a file that exists but cannot be read or
// is damaged: cut short, branches deeper than 12 levels, more than 16000 nodes, a branch holding
// both branches and postings, a posting at the top of CAS.RUL. Records after the complete tree
// are not read. Lengths beyond their fields are
// clamped. The site numbers site, site + 1 and site + 2 name the open, the read and the shape.
RuleFileStatus readRuleFile(StrView name, int topLevel, int site, std::unique_ptr<RuleNode>* top,
                            Str* message);

// Writes top and its subtree as the file name, atomically; with backupName the old file becomes
// that backup. False with the program's message when the file is left as it was.
bool writeRuleFile(StrView name, StrView backupName, const RuleNode& top, int site, Str* message);

// Start-up: the tree of CAS.RUL, or the fresh tree when there is none; the root is current and the
// names of new branches count from 1 again. A CAS.RUL that exists but cannot be read or is damaged
// gives its message and the fresh tree (failed), and is never saved over in this run.
RuleFileStatus loadRules();

// The whole tree as CAS.RUL, the old file kept as CAS.BAK. A failure, or a CAS.RUL that could not
// be read at start-up, shows its message and leaves both files as they were and the tree marked
// modified.
bool saveRules();

// The subtree of currentNode as the file fragmentFileName (no backup).
bool saveFragment();

// The file fragmentFileName into cutNode, replacing what was there. A missing or damaged file is
// a message and cutNode stays as it was: the caller pastes only on true.
bool loadFragment();

}  // namespace kvl

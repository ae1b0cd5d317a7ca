// The name dictionary's character tree.
#include "shell/name_dictionary.h"

namespace kvl {

NameDictionary nameDictionary;

namespace {

// The head of the child list of parent (-1: the first characters).
int32_t& childList(int32_t parent) {
    return parent < 0 ? nameDictionary.firstRoot : nameDictionary.nodes[std::size_t(parent)].firstChild;
}

// The child of parent for ch, added in front of its siblings when missing and create is set.
int32_t childFor(int32_t parent, uint8_t ch, bool create) {
    for (int32_t i = childList(parent); i >= 0; i = nameDictionary.nodes[std::size_t(i)].nextSibling)
        if (nameDictionary.nodes[std::size_t(i)].ch == ch) return i;
    if (!create) return -1;
    NameNode node;
    node.ch = ch;
    node.nextSibling = childList(parent);
    nameDictionary.nodes.push_back(node);
    const auto added = int32_t(nameDictionary.nodes.size() - 1);
    childList(parent) = added;  // looked up again: the push may have moved the nodes
    return added;
}

}  // namespace

void resetNameDictionary() {
    nameDictionary = NameDictionary();
}

void setNamedNumber(StrView key, int64_t value) {
    if (key.len <= 0) return;
    int32_t node = -1;
    for (int i = 0; i < key.len; ++i)
        node = childFor(node, key.data[i], true);
    nameDictionary.nodes[std::size_t(node)].value = value;
}

int64_t getNamedNumber(StrView key) {
    if (key.len <= 0) return 0;
    int32_t node = -1;
    for (int i = 0; i < key.len; ++i) {
        node = childFor(node, key.data[i], false);
        if (node < 0) return 0;
    }
    return nameDictionary.nodes[std::size_t(node)].value;
}

}  // namespace kvl

// The shared text store of the form language.
#include "forms/text_store.h"

#include <algorithm>

namespace kvl {

TextStore& formTexts = *new TextStore();

TextStore::TextStore() {
    grow();
    // Slot 0 is the empty text: never handed out, never freed.
    free_.erase(std::find(free_.begin(), free_.end(), emptyText));
}

void TextStore::grow() {
    const auto first = uint32_t(refs_.size());
    chunks_.push_back(std::make_unique<Chunk>());
    refs_.resize(refs_.size() + chunkTexts, 0);
    free_.reserve(refs_.size());
    // Hand out low ids first.
    for (uint32_t id = first + chunkTexts; id-- > first;)
        free_.push_back(id);
}

TextId TextStore::make(StrView s) {
    if (s.len <= 0) return emptyText;
    if (free_.empty()) grow();
    const TextId id = free_.back();
    free_.pop_back();
    refs_[id] = 1;
    slot(id).assign(s);
    return id;
}

TextId TextStore::append(TextId a, StrView b) {
    if (a != emptyText && refs_[a] == 1) {
        slot(a).append(b);
        return a;
    }
    Str joined = concat(view(a), b);
    release(a);
    return make(joined);
}

}  // namespace kvl

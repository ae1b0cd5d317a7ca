// The texts of the form language's values, kept once and shared by handle: the value stack,
// the variables, the saved locals and the programs' own texts hold TextIds, so pushing,
// assigning and saving a text never copies its characters.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "forms/form_value.h"
#include "runtime/short_string.h"

namespace kvl {

// Each text has a reference count; a text whose last holder lets go is reused by the next
// make(). Slots come in chunks that are never moved, so growing costs an allocation per chunk
// and nothing per text. The empty text is 0 and is never counted.
class TextStore {
  public:
    TextStore();
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    // A new text (cut to 255) with one reference; the empty text gives emptyText.
    TextId make(StrView s);
    void retain(TextId id) {
        if (id != emptyText) ++refs_[id];
    }
    void release(TextId id) {
        if (id == emptyText) return;
        assert(refs_[id] > 0);
        if (--refs_[id] == 0) free_.push_back(id);
    }
    StrView view(TextId id) const { return slot(id).view(); }

    // a followed by b (cut to 255). Takes over the caller's reference to a and gives one to the
    // result; a text held only by the caller is extended where it lies.
    TextId append(TextId a, StrView b);

    // Texts in use, for the tests' leak checks, and the bytes the store has taken.
    std::size_t liveTexts() const { return refs_.size() - 1 - free_.size(); }
    std::size_t memoryBytes() const {
        return chunks_.size() * (sizeof(Chunk) + chunkTexts * sizeof(uint32_t));
    }

  private:
    static constexpr uint32_t chunkShift = 8;
    static constexpr uint32_t chunkTexts = 1u << chunkShift;
    struct Chunk {
        Str texts[chunkTexts];
    };
    Str& slot(TextId id) const { return chunks_[id >> chunkShift]->texts[id & (chunkTexts - 1)]; }
    void grow();

    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::vector<uint32_t> refs_;  // by id; refs_[0] belongs to the empty text
    std::vector<TextId> free_;    // capacity kept at the number of slots, so release never allocates
};

// The one store of the program's form-language texts. It is never destroyed, so that programs
// and variables destroyed at exit can still let go of their texts.
extern TextStore& formTexts;

}  // namespace kvl

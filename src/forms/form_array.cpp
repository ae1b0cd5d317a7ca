// Form arrays: blocks allocated on the first store, inline and heap texts, the sorts and the
// budget accounting.
#include "forms/form_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "runtime/memory.h"

namespace kvl {

// Keeps numbers and texts in blocks of elements that are allocated when needed. An element's
// payload holds a number, a short text behind its length byte, or a pointer to a heap copy of a
// longer text. Stores go through prepare, which charges the budget before it allocates, so a
// refused store changes nothing. bytes_ must match what the array holds, because clear and
// setBudget return that amount to the budget. Each block's used and hasLongTexts tell clear and
// assign where heap texts may be, so they may overstate but must not understate.
uint8_t* FormArray::payloadPointer(const Element& e) {
    uint8_t* p;
    std::memcpy(&p, e.payload, sizeof p);
    return p;
}

void FormArray::storePointer(Element& e, uint8_t* p) {
    static_assert(sizeof p <= sizeof e.payload);
    std::memcpy(e.payload, &p, sizeof p);
}

// For text elements only: any kind but inline is read as a heap pointer, which a number's payload
// is not. The view points into the element or its heap block and ends when the element is changed
// or freed.
StrView FormArray::textOf(const Element& e) {
    if (e.kind == kindInline) return StrView(e.payload + 1, std::min<int>(e.payload[0], inlineTextLength));
    const uint8_t* p = payloadPointer(e);
    return StrView(p + 1, p[0]);
}

// The sort order: numbers ascending, NaN after every number, then the texts by their codes.
// Total, so the sort stays within its range whatever the data.
bool FormArray::elementLess(const Element& a, const Element& b) {
    // Ranks 0, 1 and 2 stand for ordinary numbers, NaN and texts; values are compared only within
    // one rank.
    const auto rank = [](const Element& e) {
        if (e.kind != kindNumber) return 2;
        return std::isnan(payloadNumber(e)) ? 1 : 0;
    };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    if (ra == 0) return payloadNumber(a) < payloadNumber(b);
    // Two NaNs count as equal. std::sort needs a consistent order, which a plain comparison of NaN
    // with numbers would not give.
    if (ra == 1) return false;
    return compareBytes(textOf(a), textOf(b)) < 0;
}

ArrayValue FormArray::readText(const Element& e) {
    return {stringMarker, textOf(e)};
}

bool FormArray::charge(std::ptrdiff_t bytes) {
    if (budget_) {
        // The min stops the unsigned subtraction from wrapping when used is already over the
        // limit, as setBudget can leave it: limit 100 and used 120 give no room rather than a huge
        // one. Negative amounts are never refused.
        if (bytes > 0 && std::size_t(bytes) > budget_->limit - std::min(budget_->limit, budget_->used))
            return false;
        budget_->used = std::size_t(std::ptrdiff_t(budget_->used) + bytes);
    }
    // Counted even without a budget, so that setBudget can charge the whole array later.
    bytes_ = std::size_t(std::ptrdiff_t(bytes_) + bytes);
    return true;
}

// The index must already be checked, as it is used unguarded. The new block, if needed, and
// extraBytes are charged in one step, so a null result leaves the array as it was.
FormArray::Element* FormArray::prepare(int64_t index, std::ptrdiff_t extraBytes) {
    const int32_t i = int32_t(index - 1);
    Block& b = blocks_[i / blockElements];
    if (!charge(extraBytes + (b.elements ? 0 : std::ptrdiff_t(blockBytes)))) return nullptr;
    if (!b.elements) {
        b.elements = static_cast<Element*>(allocate(blockBytes));
        std::memset(b.elements, 0, blockBytes);
    }
    const int pos = i % blockElements;
    // used is one past the highest position stored so far: a store at position 4 makes it at least
    // 5.
    if (pos + 1 > b.used) b.used = uint16_t(pos + 1);
    if (index > length_) length_ = int32_t(index);
    return &b.elements[pos];
}

// Leaves a number with all payload bytes zero. The budget is not touched here; the caller has
// already passed the refund to prepare.
void FormArray::freeLongText(Element& e) {
    if (e.kind == kindHeap) std::free(payloadPointer(e));
    e.kind = kindNumber;
    std::memset(e.payload, 0, sizeof e.payload);
}

// Returns -1 when there is no heap text, so callers can tell that from a length. A heap text of
// this length occupies one byte more, for the length itself.
int FormArray::heapLengthAt(int64_t index) const {
    const int32_t i = int32_t(index - 1);
    const Block& b = blocks_[i / blockElements];
    if (!b.elements) return -1;
    const Element& e = b.elements[i % blockElements];
    return e.kind == kindHeap ? int(payloadPointer(e)[0]) : -1;
}

bool FormArray::setNumberSlow(int64_t index, double x) {
    if (index < 1 || index > maxElements) return false;
    const int oldHeap = heapLengthAt(index);
    // Replacing a heap text of 100 bytes refunds 101. Such an element's block already exists, so
    // the amount is negative and the charge cannot fail.
    Element* e = prepare(index, oldHeap >= 0 ? -std::ptrdiff_t(oldHeap + 1) : 0);
    if (!e) return false;
    freeLongText(*e);
    std::memcpy(e->payload, &x, sizeof x);
    return true;
}

bool FormArray::setTextSlow(int64_t index, StrView text) {
    if (index < 1 || index > maxElements) return false;
    // The length is kept in a single byte, so a text is cut at 255 bytes.
    const int n = text.len < 0 ? 0 : text.len > 255 ? 255 : text.len;
    const int oldHeap = heapLengthAt(index);
    const bool onHeap = n > inlineTextLength;
    const bool reuse = onHeap && oldHeap == n;
    // Net change for the heap: a text of 200 bytes replaced by one of 100 gives 101 - 201 = -100.
    // With equal heap lengths the old block is reused and nothing is charged.
    std::ptrdiff_t delta = 0;
    if (!reuse) {
        if (onHeap) delta += n + 1;
        if (oldHeap >= 0) delta -= oldHeap + 1;
    }
    Element* e = prepare(index, delta);
    if (!e) return false;
    const int32_t i = int32_t(index - 1);
    Block& b = blocks_[i / blockElements];
    if (reuse) {
        // memmove, because the text may be a view of this same heap block. The length byte is
        // already right.
        std::memmove(payloadPointer(*e) + 1, text.data, std::size_t(n));
        return true;
    }
    // The text may be a view of this very element: copy it before the old one goes.
    uint8_t* old = e->kind == kindHeap ? payloadPointer(*e) : nullptr;
    if (onHeap) {
        auto* fresh = static_cast<uint8_t*>(allocate(std::size_t(n) + 1));
        fresh[0] = uint8_t(n);
        std::memcpy(fresh + 1, text.data, std::size_t(n));
        e->kind = kindHeap;
        storePointer(*e, fresh);
        b.hasLongTexts = 1;
    } else {
        // The text may be a view of this element's payload, which the memset below wipes, so it
        // goes through a local copy.
        uint8_t inlineCopy[inlineTextLength];
        if (n > 0) std::memcpy(inlineCopy, text.data, std::size_t(n));
        e->kind = kindInline;
        std::memset(e->payload, 0, sizeof e->payload);
        e->payload[0] = uint8_t(n);
        if (n > 0) std::memcpy(e->payload + 1, inlineCopy, std::size_t(n));
    }
    // Freed last, after the text has been copied out of it; a null pointer is harmless to free.
    std::free(old);
    return true;
}

void FormArray::clear() {
    for (Block& b : blocks_) {
        if (!b.elements) continue;
        // The flag saves scanning blocks that never held a heap text, and positions from used
        // onwards own nothing.
        if (b.hasLongTexts) {
            for (int pos = 0; pos < b.used; ++pos)
                if (b.elements[pos].kind == kindHeap) std::free(payloadPointer(b.elements[pos]));
        }
        std::free(b.elements);
        b = Block();
    }
    if (budget_) budget_->used -= std::min(budget_->used, bytes_);
    bytes_ = 0;
    length_ = 0;
}

void FormArray::setBudget(ArrayBudget* budget) {
    if (budget_) budget_->used -= std::min(budget_->used, bytes_);
    budget_ = budget;
    // Added without checking the limit, so a large array can take the budget over it; charge then
    // refuses growth until enough is returned.
    if (budget_) budget_->used += bytes_;
}

bool FormArray::assign(const FormArray& other) {
    // Without this test, clear would destroy the source before it is copied.
    if (&other == this) return true;
    clear();
    // Covers all the blocks and heap texts allocated below at once. A refusal leaves this array
    // empty, as its old contents are already gone.
    if (!charge(std::ptrdiff_t(other.bytes_))) return false;
    for (int k = 0; k < blockCount; ++k) {
        const Block& from = other.blocks_[k];
        if (!from.elements) continue;
        Block& to = blocks_[k];
        to.elements = static_cast<Element*>(allocate(blockBytes));
        // This also copies the source's heap pointers. The loop below replaces each with a copy of
        // its own; otherwise both arrays would free the same text.
        std::memcpy(to.elements, from.elements, blockBytes);
        to.used = from.used;
        to.hasLongTexts = from.hasLongTexts;
        if (!from.hasLongTexts) continue;
        for (int pos = 0; pos < to.used; ++pos) {
            Element& e = to.elements[pos];
            if (e.kind != kindHeap) continue;
            const uint8_t* src = payloadPointer(e);
            auto* copy = static_cast<uint8_t*>(allocate(std::size_t(src[0]) + 1));
            std::memcpy(copy, src, std::size_t(src[0]) + 1);
            storePointer(e, copy);
        }
    }
    length_ = other.length_;
    return true;
}

bool FormArray::sort() {
    const int32_t n = length_;
    if (n < 2) return true;
    // Elements move anywhere in 1..length, so every block of that range must exist, and each
    // block's used must then cover it whole.
    const int lastBlock = (n - 1) / blockElements;
    int missing = 0;
    for (int k = 0; k <= lastBlock; ++k)
        missing += blocks_[k].elements ? 0 : 1;
    // Charged before any element moves, so a refusal leaves the array unsorted but intact.
    if (!charge(std::ptrdiff_t(missing) * std::ptrdiff_t(blockBytes))) return false;
    std::vector<Element> all(static_cast<std::size_t>(n));
    for (int k = 0; k <= lastBlock; ++k) {
        Block& b = blocks_[k];
        if (!b.elements) {
            b.elements = static_cast<Element*>(allocate(blockBytes));
            std::memset(b.elements, 0, blockBytes);
        }
        // The last block may be partly in range: 10 elements in blocks of 4 would give 4, 4 and 2.
        const int count = std::min(blockElements, n - k * blockElements);
        std::memcpy(&all[std::size_t(k) * blockElements], b.elements, std::size_t(count) * sizeof(Element));
    }
    // Elements move as plain records and heap pointers travel with them, so each text keeps one
    // owner and nothing is charged.
    std::sort(all.begin(), all.end(), elementLess);
    for (int k = 0; k <= lastBlock; ++k) {
        Block& b = blocks_[k];
        const int count = std::min(blockElements, n - k * blockElements);
        std::memcpy(b.elements, &all[std::size_t(k) * blockElements], std::size_t(count) * sizeof(Element));
        b.used = uint16_t(count);
        // Worked out afresh, because the sort may have moved heap texts into a block that had
        // none.
        b.hasLongTexts = 0;
        for (int pos = 0; pos < count && !b.hasLongTexts; ++pos)
            b.hasLongTexts = b.elements[pos].kind == kindHeap;
    }
    return true;
}

// Leaves this array's order alone and writes 1-based positions: for 30, 10, 20 the order is 2, 3,
// 1.
bool FormArray::sortOrderInto(FormArray& order) const {
    const int32_t n = length_;
    const std::size_t need = std::size_t((n + blockElements - 1) / blockElements) * blockBytes;
    if (order.budget_) {
        // order's own bytes are left out, since clearing it returns them. Checking before the
        // clear means a refusal here keeps its old contents.
        const std::size_t othersUse = order.budget_->used - std::min(order.budget_->used, order.bytes_);
        if (need > order.budget_->limit - std::min(order.budget_->limit, othersUse)) return false;
    }
    std::vector<Element> keys(std::size_t(n), Element{});
    for (int k = 0; k * blockElements < n; ++k) {
        const Block& b = blocks_[k];
        if (!b.elements) continue;
        const int count = std::min<int>(b.used, n - k * blockElements);
        // The copied keys borrow heap texts that this array still owns, so it must not change
        // until the sort is done.
        std::memcpy(&keys[std::size_t(k) * blockElements], b.elements, std::size_t(count) * sizeof(Element));
    }
    std::vector<int32_t> positions(static_cast<std::size_t>(n));
    std::iota(positions.begin(), positions.end(), 1);
    std::sort(positions.begin(), positions.end(), [&keys](int32_t a, int32_t b) {
        return elementLess(keys[std::size_t(a - 1)], keys[std::size_t(b - 1)]);
    });
    // From here the keys may dangle (order may be this array); they are no longer read.
    order.clear();
    for (int32_t i = 0; i < n; ++i)
        if (!order.setNumber(i + 1, positions[std::size_t(i)])) return false;
    return true;
}

}  // namespace kvl

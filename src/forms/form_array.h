// The letter-named arrays of the form language: up to a million numbers or texts each, held in
// blocks of 5000 allocated on the first store, with the memory figure of the resources screen
// and an optional budget that a store may not pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "forms/form_value.h"
#include "runtime/short_string.h"

namespace kvl {

inline constexpr int formArrayCount = 29;
inline constexpr uint32_t noArray = UINT32_MAX;

// The index of an array name: ">", "?", "@" and "A".."Z" (either case) give 0..28; noArray for
// anything else. The three signs are the sorted subaccount loop's own.
constexpr uint32_t formArrayIndex(uint8_t name) {
    if (name >= 'a' && name <= 'z') name = uint8_t(name - 'a' + 'A');
    return name >= '>' && name <= 'Z' ? uint32_t(name - '>') : noArray;
}

// One element as read. The text points into the array and stays valid until the array changes.
struct ArrayValue {
    double number = 0;  // stringMarker for a text
    StrView text;
    bool isText() const { return isStringMarker(number); }
};

// The memory a group of arrays may take together, in the units of memoryBytes().
struct ArrayBudget {
    std::size_t limit = std::size_t(512) << 20;
    std::size_t used = 0;
};

class FormArray {
  public:
    static constexpr int32_t maxElements = 1000000;
    static constexpr int32_t blockElements = 5000;
    static constexpr int blockCount = maxElements / blockElements;
    // A text up to this length is kept inside its element; a longer one on the heap.
    static constexpr int inlineTextLength = 10;

    // Without a budget only the element limit bounds the array.
    explicit FormArray(ArrayBudget* budget = nullptr) : budget_(budget) {}
    ~FormArray() { clear(); }
    FormArray(const FormArray&) = delete;
    FormArray& operator=(const FormArray&) = delete;

    // The largest index stored since the array was last cleared; 0 when empty.
    int32_t length() const { return length_; }

    // Index 0 gives the length as a number. An element never stored, and any index outside
    // 0..maxElements, reads as the number 0 with the empty text.
    ArrayValue get(int64_t index) const {
        const Element* e = find(index);
        if (!e) return ArrayValue{index == 0 ? double(length_) : 0, {}};
        if (e->kind == kindNumber) return ArrayValue{payloadNumber(*e), {}};
        if (e->kind == kindInline) return ArrayValue{stringMarker, StrView(e->payload + 1, e->payload[0])};
        return readText(*e);
    }
    // The number of the element (stringMarker for a text), as get(index).number.
    double number(int64_t index) const {
        const Element* e = find(index);
        if (!e) return index == 0 ? double(length_) : 0;
        return e->kind == kindNumber ? payloadNumber(*e) : stringMarker;
    }

    // Stores at 1..maxElements and raises the length to index. A text of up to 10 characters
    // is kept inline, a longer one on the heap. False, with nothing changed, when the index is
    // outside 1..maxElements or the store would pass the budget.
    [[nodiscard]] bool setNumber(int64_t index, double x) {
        // The common case inline: the block exists and the element holds no heap text.
        if ((uint64_t(index) - 1u) < uint64_t(maxElements)) {
            const auto i = int32_t(index - 1);
            Block& b = blocks_[i / blockElements];
            const int pos = i % blockElements;
            if (b.elements && b.elements[pos].kind != kindHeap) {
                Element& e = b.elements[pos];
                e.kind = kindNumber;
                std::memcpy(e.payload, &x, sizeof x);
                if (pos >= b.used) b.used = uint16_t(pos + 1);
                if (index > length_) length_ = int32_t(index);
                return true;
            }
        }
        return setNumberSlow(index, x);
    }
    [[nodiscard]] bool setText(int64_t index, StrView text) {
        // Inline: a short text into an existing block over anything but a heap text.
        if ((uint64_t(index) - 1u) < uint64_t(maxElements) && text.len >= 0 && text.len <= inlineTextLength) {
            const auto i = int32_t(index - 1);
            Block& b = blocks_[i / blockElements];
            const int pos = i % blockElements;
            if (b.elements && b.elements[pos].kind != kindHeap) {
                Element copy{kindInline, {uint8_t(text.len)}};
                if (text.len > 0) std::memcpy(copy.payload + 1, text.data, std::size_t(text.len));
                b.elements[pos] = copy;
                if (pos >= b.used) b.used = uint16_t(pos + 1);
                if (index > length_) length_ = int32_t(index);
                return true;
            }
        }
        return setTextSlow(index, text);
    }
    // A form value: a text when number is the marker, else the number.
    [[nodiscard]] bool set(int64_t index, double number, StrView text) {
        return isStringMarker(number) ? setText(index, text) : setNumber(index, number);
    }

    // Frees every block and text; length 0.
    void clear();
    // Makes this array a copy of other, texts included. False when the copy would pass the
    // budget; the array is then left empty.
    [[nodiscard]] bool assign(const FormArray& other);

    // Sorts elements 1..length in place: numbers ascending, NaN after them, then the texts in
    // ascending order of their character codes. False, with nothing changed, when the blocks
    // the sort must fill would pass the budget.
    [[nodiscard]] bool sort();
    // Replaces order by the numbers 1..length of this array, arranged so that they visit this
    // array's elements in the order of sort(). This array is not changed (unless it is order).
    [[nodiscard]] bool sortOrderInto(FormArray& order) const;

    // 60000 bytes per allocated block plus the bytes of the heap texts.
    std::size_t memoryBytes() const { return bytes_; }

    ArrayBudget* budget() const { return budget_; }
    // Moves the array's memory over to another budget (or to none).
    void setBudget(ArrayBudget* budget);

  private:
    // A kind byte and an 11-byte payload: a number, an inline ShortString of 10, or a pointer to
    // a heap text (its length byte, then its characters).
    struct Element {
        uint8_t kind;
        uint8_t payload[11];
    };
    static_assert(sizeof(Element) == 12);
    static constexpr std::size_t blockBytes = sizeof(Element) * blockElements;

    struct Block {
        Element* elements = nullptr;
        uint8_t hasLongTexts = 0;
        uint16_t used = 0;  // the largest position within the block stored so far
    };

    static constexpr uint8_t kindNumber = 0;
    static constexpr uint8_t kindInline = 1;
    static constexpr uint8_t kindHeap = 2;

    static double payloadNumber(const Element& e) {
        double x;
        std::memcpy(&x, e.payload, sizeof x);
        return x;
    }
    // The stored element at index (1..maxElements), or nullptr when it was never stored.
    const Element* find(int64_t index) const {
        if ((uint64_t(index) - 1u) >= uint64_t(maxElements)) return nullptr;
        const auto i = int32_t(index - 1);
        const Block& b = blocks_[i / blockElements];
        const int pos = i % blockElements;
        return b.elements && pos < b.used ? &b.elements[pos] : nullptr;
    }
    static ArrayValue readText(const Element& e);
    static uint8_t* payloadPointer(const Element& e);
    static void storePointer(Element& e, uint8_t* p);
    static StrView textOf(const Element& e);
    static bool elementLess(const Element& a, const Element& b);
    bool setNumberSlow(int64_t index, double x);
    bool setTextSlow(int64_t index, StrView text);
    // The element for a store at index (1..maxElements), its block allocated; nullptr when the
    // block is missing and extraBytes more would pass the budget. Raises used and length.
    Element* prepare(int64_t index, std::ptrdiff_t extraBytes);
    bool charge(std::ptrdiff_t bytes);
    // The length of the heap text at index (1..maxElements), or -1 when it holds none.
    int heapLengthAt(int64_t index) const;
    void freeLongText(Element& e);

    Block blocks_[blockCount];
    int32_t length_ = 0;
    std::size_t bytes_ = 0;
    ArrayBudget* budget_ = nullptr;
};

}  // namespace kvl

// The shared text store: counted references, reuse of freed texts, appending in place only
// when nobody else holds the text, and the 255-character cut.
#include "forms/text_store.h"

#include <gtest/gtest.h>

#include <string>

namespace kvl {
namespace {

TEST(TextStore, TextsLiveWhileHeldAndAreReused) {
    TextStore store;
    EXPECT_EQ(store.make(StrView()), emptyText);
    const TextId a = store.make(StrView::of("abc"));
    EXPECT_NE(a, emptyText);
    EXPECT_EQ(store.view(a).text(), "abc");
    EXPECT_EQ(store.liveTexts(), 1u);
    store.retain(a);
    store.release(a);
    EXPECT_EQ(store.view(a).text(), "abc");
    store.release(a);
    EXPECT_EQ(store.liveTexts(), 0u);
    EXPECT_EQ(store.make(StrView::of("x")), a);  // the freed slot comes back first

    // Growing past a chunk keeps earlier texts (and views of them) in place.
    const StrView early = store.view(a);
    for (int i = 0; i < 1000; ++i)
        store.make(StrView::of("filler"));
    EXPECT_EQ(early.text(), "x");
    EXPECT_EQ(store.liveTexts(), 1001u);
    store.retain(emptyText);  // the empty text is never counted
    store.release(emptyText);
}

TEST(TextStore, AppendExtendsAnUnsharedTextAndCopiesASharedOne) {
    TextStore store;
    TextId a = store.make(StrView::of("ab"));
    const TextId first = a;
    a = store.append(a, StrView::of("cd"));
    EXPECT_EQ(a, first);
    EXPECT_EQ(store.view(a).text(), "abcd");

    store.retain(a);  // now a variable holds it too
    const TextId b = store.append(a, StrView::of("!"));
    EXPECT_NE(b, a);
    EXPECT_EQ(store.view(a).text(), "abcd");
    EXPECT_EQ(store.view(b).text(), "abcd!");

    // A text joined with itself, and the cut at 255.
    TextId c = store.make(StrView::of(std::string(200, 'q')));
    c = store.append(c, store.view(c));
    EXPECT_EQ(store.view(c).len, 255);
    TextId e = store.append(emptyText, StrView::of("x"));
    EXPECT_EQ(store.view(e).text(), "x");
    store.release(a);
    store.release(b);
    store.release(c);
    store.release(e);
    EXPECT_EQ(store.liveTexts(), 0u);
}

}  // namespace
}  // namespace kvl

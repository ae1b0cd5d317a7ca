// The table of user labels: its limit, repeated names by the label rule, generated labels kept
// out, and the messages.
#include "forms/label_table.h"

#include <gtest/gtest.h>

#include <string>

#include "forms/text_store.h"

namespace kvl {
namespace {

SourcePosition line(int n) {
    return SourcePosition{uint16_t(n), 1, sourceForm};
}

void addLabel(Program& p, std::string_view name, int at) {
    Operands o;
    o.label = StrView::of(name);
    p.append(opLabel, o, line(at));
}

TEST(LabelTable, HoldsThreeThousandLabelsAndRefusesTheNext) {
    Program p;
    for (int i = 1; i <= 3000; ++i)
        addLabel(p, "L" + std::to_string(i), i);
    addLabel(p, "eB 1 1", 3001);  // generated: not counted
    LabelTable table;
    Str error;
    uint32_t failedAt = 0;
    EXPECT_TRUE(enterUserLabels(p, table, &error, &failedAt));
    EXPECT_EQ(table.size(), 3000);
    ASSERT_NE(table.find(StrView::of("l2999")), nullptr);
    EXPECT_EQ(table.find(StrView::of("l2999"))->at.line, 2999);
    EXPECT_EQ(table.find(StrView::of("eB 1 1")), nullptr);

    addLabel(p, "L3001", 3002);
    table.clear();
    EXPECT_FALSE(enterUserLabels(p, table, &error, &failedAt));
    EXPECT_EQ(toUtf8(error), " Пеpеполнение таблицы меток");
    EXPECT_EQ(p.position(failedAt).line, 3002);
}

TEST(LabelTable, ARepeatedNameFailsWithTheName) {
    Program p;
    addLabel(p, "TOTAL", 1);
    addLabel(p, "", 2);  // an empty name matches nothing, so it never repeats
    addLabel(p, "", 3);
    addLabel(p, fromUtf8("\\ТОТAL").text(), 4);  // Cyrillic Т and О, and a marker
    LabelTable table;
    Str error;
    uint32_t failedAt = 0;
    EXPECT_FALSE(enterUserLabels(p, table, &error, &failedAt));
    EXPECT_EQ(toUtf8(error), " Неуникальная метка: \\ТОТAL");
    EXPECT_EQ(p.position(failedAt).line, 4);
    EXPECT_EQ(table.size(), 3);
}

}  // namespace
}  // namespace kvl

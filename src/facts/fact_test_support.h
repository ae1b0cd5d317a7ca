// Helpers shared by the facts tests: values, query items, the variables a query writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>

#include "facts/fact_store.h"

namespace kvl::test {

inline FactValue N(double x) {
    return FactValue::ofNumber(x);
}
inline FactValue S(const char* utf8) {
    return FactValue::ofText(fromUtf8(utf8));
}

// A value as a test reads it: numbers as %g, texts in quotes (UTF-8).
inline std::string shown(const FactValue& v) {
    if (v.isText()) return "'" + toUtf8(v.text) + "'";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%g", v.number);
    return buf;
}

// Stores a fact the interpreter's way: values pushed first to last, popped last to first.
inline void storeValues(int year, int month, int day, std::initializer_list<FactValue> values) {
    beginFact();
    for (auto it = values.end(); it != values.begin();)
        ASSERT_TRUE(addValue(*--it));
    ASSERT_TRUE(storeFact(year, month, day));
}

struct Item {
    SlotKind kind;
    FactValue value;
    const char* name = "ZZ";
};
inline Item eq(FactValue v) {
    return {SlotKind::equal, v};
}
inline Item out(const char* name) {
    return {SlotKind::output, FactValue(), name};
}
inline Item any() {
    return {SlotKind::any, FactValue()};
}

class MapVariables : public FactVariables {
  public:
    FactValue get(const uint8_t name[2]) override {
        const auto it = values.find(key(name));
        return it == values.end() ? FactValue() : it->second;
    }
    void set(const uint8_t name[2], const FactValue& value) override { values[key(name)] = value; }
    std::string operator[](const char* name) const {
        const auto it = values.find(name);
        return it == values.end() ? "unset" : shown(it->second);
    }
    std::map<std::string, FactValue> values;

  private:
    static std::string key(const uint8_t name[2]) {
        std::string k(1, char(name[0]));
        if (name[1] != ' ') k.push_back(char(name[1]));
        return k;
    }
};

// The item form: item i describes value i.
inline void runQuery(QueryKind kind, std::initializer_list<Item> items, FactVariables& variables) {
    beginQuery(false);
    int i = 0;
    for (const Item& item : items) {
        const uint8_t name[2] = {uint8_t(item.name[0]), uint8_t(item.name[1] ? item.name[1] : ' ')};
        ASSERT_TRUE(setQuerySlot(++i, item.kind, item.value, name));
    }
    query(kind, variables);
}

}  // namespace kvl::test

// Test fixture of the accounts tests (included only by *_test.cpp): a fresh chart and state in a
// temporary working directory, a small chart built through the model operations, and record
// access to the files the program wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "accounts/account_record.h"
#include "accounts/chart.h"
#include "session/rebuild_marks.h"
#include "session/run_error.h"
#include "session/options.h"
#include "session/period.h"
#include "tests/support/file_test_dir.h"

namespace kvl::test {

class ChartTest : public FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        resetOptions();
        resetPeriod();
        resetRunError();
        resetRebuildMarks();
        resetChartHooks();
        resetChart();
    }
    void TearDown() override {
        resetChart();
        resetChartHooks();
        FileTest::TearDown();
    }

    static Account& root() { return *chart.planRoot; }

    // addChild with UTF-8 texts; the test fails when it is refused.
    static Account& add(Account& parent, const std::string& designation, const std::string& name = "") {
        Account* record = addChild(parent, fromUtf8(designation), fromUtf8(name));
        EXPECT_NE(record, nullptr) << designation;
        return record != nullptr ? *record : parent;
    }
    static Account& at(const std::string& designation) {
        Account* record = findAccount(fromUtf8(designation));
        EXPECT_NE(record, nullptr) << designation;
        return record != nullptr ? *record : *chart.planRoot;
    }

    // 01 (active, two subaccounts), 51 (active-passive, bookmarked, a leaf with an opening
    // balance), 60 (passive, one subaccount); every list sorted, nothing pending.
    static void buildSmallChart() {
        Account& fixed = add(root(), "01", "Основные средства");
        fixed.typeLetter = typeActive;
        fixed.parameters[0].parameterName = fromUtf8("Кол-во");
        fixed.parameters[1].parameterName = fromUtf8("Цена");
        Account& building = add(fixed, "0101", "Здание");
        setOpeningBalance(building, 1000);
        building.parameters[0].openingValue = 1;
        building.parameters[1].openingValue = 1000;
        setOpeningBalance(add(fixed, "0102", "Станок @ в цехе 2"), 250.5);
        Account& cash = add(root(), "51", "Касса");
        cash.typeLetter = typeActivePassive;
        setBookmark(cash, true);
        setOpeningBalance(cash, 75.25);
        Account& suppliers = add(root(), "60", "Поставщики");
        suppliers.typeLetter = typePassive;
        setOpeningBalance(add(suppliers, "6001", "ООО Лес"), -325.75);
        sortChildren();
        chart.changesPending = false;
    }

    // Records of a file as the program wrote it.
    static std::vector<Account> records(const std::string& path) {
        const std::string bytes = get(path);
        std::vector<Account> out(bytes.size() / sizeof(Account));
        if (!out.empty())
            std::memcpy(static_cast<void*>(out.data()), bytes.data(), out.size() * sizeof(Account));
        return out;
    }
    static void putRecords(const std::string& path, const std::vector<Account>& recs) {
        put(path, std::string(reinterpret_cast<const char*>(recs.data()), recs.size() * sizeof(Account)));
    }
    static std::vector<std::string> designationsInFileOrder() {
        std::vector<std::string> out;
        forEachRecord([&](const Account& a) { out.push_back(toUtf8(a.designation)); });
        return out;
    }
};

}  // namespace kvl::test

// The fixture of the accounts, turnovers and subaccount screen tests (included only by tests): a
// small chart on the scripted console in a temporary folder, pictures of the screen taken at F1,
// and the helpers that cut and trim their rows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "accounts/accounts_file.h"
#include "accounts/chart.h"
#include "balance/balance_reads.h"
#include "forms/evaluate.h"
#include "runtime/number_format.h"
#include "runtime/number_text.h"
#include "session/options.h"
#include "session/period.h"
#include "session/run_error.h"
#include "shell/account_editing.h"
#include "shell/accounts_screen.h"
#include "shell/account_list.h"
#include "shell/main_loop.h"
#include "shell/state_file.h"
#include "shell/subaccount_list.h"
#include "terminal/screen.h"
#include "tests/support/toolkit_fixture.h"
#include "ui/calculator.h"
#include "tests/support/work_dir.h"

namespace kvl::test {

namespace fs = std::filesystem;

// The screen as it was when F1 came, row by row (UTF-8, glyphs as shown).
inline std::vector<std::vector<std::string>> snapshots;

inline void recordScreen(StrView) {
    std::vector<std::string> rows;
    for (int y = 1; y <= screenRowCount(); ++y) {
        Str row;
        for (int x = 1; x <= 80; ++x)
            row.push(cellChar(screenCellAt(x, y)));
        rows.push_back(toUtf8(row, true));
    }
    snapshots.push_back(rows);
}

class AccountsScreenTest : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        capture.install();  // messages are recorded instead of waiting for Esc
        workDir_.enter("kvl-accscreen");
        resetMainLoop();
        resetChart();
        resetChartHooks();
        resetRunError();
        resetAccountLists();
        resetAccountsScreenHooks();
        resetSubaccountList();
        savedState = SavedState();
        options.thousandsSeparators = false;
        options.showKopecks = false;
        numberFormat.thousandsSeparators = false;
        numberFormat.showKopecks = false;
        period.periodStartMonth = 1;
        period.periodEndMonth = 12;
        toolkit.help = recordScreen;
        snapshots.clear();
        buildChart();
    }
    void TearDown() override {
        resetChart();
        workDir_.leave();
        ToolkitTest::TearDown();
    }

    // A packed field read into a value: a reference to it would be misaligned.
    template <typename T>
    static T copied(T value) {
        return value;
    }
    static Account& add(Account& parent, const char* designation, const char* name, double opening = 0) {
        Account* r = addChild(parent, fromUtf8(designation), fromUtf8(name));
        EXPECT_NE(r, nullptr);
        if (opening != 0) setOpeningBalance(*r, opening);
        return *r;
    }
    static Account& at(const char* designation) {
        Account* r = findAccount(fromUtf8(designation));
        EXPECT_NE(r, nullptr) << designation;
        return r ? *r : *chart.planRoot;
    }

    // 01 active with two subaccounts and two named slots, 51 a bookmarked leaf with a balance,
    // 60 passive with one subaccount; the plan sums to 0.
    static void buildChart() {
        Account& root = *chart.planRoot;
        Account& fixed = add(root, "01", "Основные средства");
        fixed.typeLetter = typeActive;
        fixed.parameters[0].parameterName = fromUtf8("Кол-во");
        fixed.parameters[1].parameterName = fromUtf8("Цена");
        Account& building = add(fixed, "0101", "Здание", 1000);
        building.parameters[0].openingValue = 1;
        building.parameters[1].openingValue = 1000.25;
        add(fixed, "0102", "Станок", 250);
        Account& cash = add(root, "51", "Касса", 75);
        cash.typeLetter = typeActivePassive;
        setBookmark(cash, true);
        Account& suppliers = add(root, "60", "Поставщики");
        suppliers.typeLetter = typePassive;
        add(suppliers, "6001", "ООО Лес", -1325);
        sortChildren();
        chart.currentAccount = chart.planRoot;
        chart.changesPending = false;
    }

    void keys(std::initializer_list<VirtualKey> list) {
        for (VirtualKey k : list)
            console.key(k);
    }
    // F1 takes a picture of the screen; the last one is returned.
    void snap() { console.key(VirtualKey::f1); }
    const std::vector<std::string>& shot(std::size_t i = 0) {
        static const std::vector<std::string> none(50);
        EXPECT_GT(snapshots.size(), i);
        return i < snapshots.size() ? snapshots[i] : none;
    }
    // n characters of a row from column x (1-based) of a picture.
    static std::string cut(const std::string& row, int x, int n) {
        const Str s = fromUtf8(row);
        return toUtf8(copySub(s, x, n), true);
    }
    // Without the blanks on both sides.
    static std::string both(const std::string& s) {
        const auto first = s.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(' ') - first + 1);
    }
    static std::string trimmed(const std::string& s) {
        return toUtf8(stripTrailingBlanks(fromUtf8(s)), true);
    }
    void runAccounts() {
        console.key(VirtualKey::esc);
        accountsScreen();
    }
    void runTurnovers() {
        console.key(VirtualKey::esc);
        turnoversScreen();
    }

    WorkDir workDir_;
};

}  // namespace kvl::test

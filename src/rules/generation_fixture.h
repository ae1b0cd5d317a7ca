// Test fixture of the compiler and generation tests (included only by *_test.cpp): a small chart,
// trees built through the tree's own edits, operations by their path elements, and a sink that
// records what the balance would receive.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "accounts/chart.h"
#include "accounts/correspondence.h"
#include "forms/form_arrays.h"
#include "forms/form_error.h"
#include "forms/interpreter.h"
#include "forms/statement_hooks.h"
#include "forms/variables.h"
#include "rules/compiled_posting.h"
#include "rules/posting_generation.h"
#include "rules/posting_sink.h"
#include "rules/rules_compiler.h"
#include "rules/rules_test_fixture.h"
#include "session/options.h"
#include "session/period.h"
#include "session/run_error.h"

namespace kvl::test {

// What the balance would be given: one line per pass ("pass") and per posting.
class RecordingSink final : public PostingSink {
  public:
    bool beforePass(const Operation&, int) override {
        lines.push_back("pass");
        return true;
    }
    bool apply(const AppliedPosting& p) override {
        char amount[40];
        std::snprintf(amount, sizeof amount, "%.2f", p.amount);
        std::string line = toUtf8(p.debit) + " " + toUtf8(p.credit) + " " + amount;
        if (p.parameterSlot != 0) line += " p" + std::to_string(p.parameterSlot);
        if (p.debitRecord != nullptr) line += " D";
        if (p.pair != nullptr) line += " pair";
        lines.push_back(line);
        return true;
    }
    std::vector<std::string> lines;
};

class GenerationTest : public RulesTest {
  protected:
    void SetUp() override {
        RulesTest::SetUp();
        resetState();
        buildChart();
    }
    void TearDown() override {
        resetState();
        RulesTest::TearDown();
    }
    static void resetState() {
        resetRulesCompile();
        clearCorrespondences();
        resetGeneration();
        resetOptions();
        resetPeriod();
        resetRunError();
        resetChartHooks();
        resetChart();
        resetFormVariables();
        resetFormArrays();
        resetInterpreter();
        resetFormError();
        resetStatementHooks();
    }

    static Account& add(Account& parent, const std::string& designation, const std::string& name = "счет") {
        Account* a = addChild(parent, fromUtf8(designation), fromUtf8(name));
        EXPECT_NE(a, nullptr) << designation;
        return a != nullptr ? *a : parent;
    }
    // Leaves 19 44 50 51 60 90; 62 with 6201..6203, 41 with 4101 and 4102 (its name has "@"),
    // 70 with 7001 and 7002; every list sorted.
    static void buildChart() {
        Account& root = *chart.planRoot;
        for (const char* d : {"19", "44", "50", "51", "60", "90"})
            add(root, d);
        Account& buyers = add(root, "62", "Покупатели");
        for (const char* d : {"6201", "6202", "6203"})
            add(buyers, d, std::string("Покупатель ") + d);
        Account& goods = add(root, "41", "Товары @ по складам");
        add(goods, "4101", "Склад 1");
        add(goods, "4102", "Склад 2");
        Account& staff = add(root, "70", "Работники");
        add(staff, "7001", "Иванов");
        add(staff, "7002", "Петров");
        sortChildren();
        chart.changesPending = false;
    }

    // A posting group at the end of the branch names given, with the posting lines.
    static RuleNode& group(std::initializer_list<const char*> branches,
                           std::initializer_list<const char*> lines) {
        RuleNode* at = &root();
        for (const char* b : branches) {
            RuleNode* existing = findChild(*at, fromUtf8(b));
            at = existing != nullptr ? existing : &branch(*at, b);
        }
        for (const char* l : lines)
            posting(*at, l);
        return *at;
    }

    static Operation operation(double amount, std::initializer_list<const char*> elements, int day = 5) {
        Operation op;
        op.amount = amount;
        op.day = uint8_t(day);
        int i = 0;
        for (const char* e : elements)
            op.path[i++] = fromUtf8(e);
        return op;
    }
    // The element of a subaccount choice: the character 0, the designation, a blank, the name.
    static PathElement choice(const std::string& designation) {
        Str e;
        e.push(0);
        e.append(fromUtf8(designation));
        e.append(fromUtf8(" имя"));
        return PathElement(e);
    }

    // The table of the last generation, one "debit credit amount [text]" a line.
    static std::vector<std::string> postings() {
        std::vector<std::string> out;
        for (const Posting& p : generation.postings) {
            char amount[40];
            std::snprintf(amount, sizeof amount, "%.2f", p.amount);
            std::string line = toUtf8(p.debit) + " " + toUtf8(p.credit) + " " + amount;
            if (p.text.length() > 0) line += " " + toUtf8(p.text);
            out.push_back(line);
        }
        return out;
    }

    static GenerationMode listing() {
        GenerationMode m;
        m.evaluate = true;
        m.month = 1;
        return m;
    }

    // Generates op for listing; the error text, empty on success.
    static std::string generate(Operation& op, const GenerationMode& mode = listing()) {
        Str error;
        const bool ok = generatePostings(op, mode, &error);
        if (ok) {
            EXPECT_EQ(error.length(), 0);
        }
        return ok ? std::string() : "error:" + toUtf8(error);
    }

    static std::string compileError() {
        return compileRules() ? std::string() : toUtf8(rulesCompile.compileError);
    }

    // A coefficient file in the working folder; lines in UTF-8, written in CP866 with CR LF.
    static void coefficientFile(const std::string& name, std::initializer_list<const char*> lines) {
        std::string bytes;
        for (const char* l : lines) {
            const Str s = fromUtf8(l);
            bytes += std::string(reinterpret_cast<const char*>(s.chars), std::size_t(s.length())) + "\r\n";
        }
        put(name, bytes);
    }

    static void setVariable(const char* name, double number) {
        assignVariable(formVariables.rulesVariables
                           .slots[variableSlot(uint8_t(name[0]), uint8_t(name[1] ? name[1] : ' '))],
                       number, emptyText);
    }
};

}  // namespace kvl::test

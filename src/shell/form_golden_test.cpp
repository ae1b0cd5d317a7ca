// Reports of small forms compiled and run as `kvelano report` runs them, against golden files.
// tests/golden/CASE/ holds FORM.RPT, and FIRST.RPT or LIBRARY.RPT where the case needs them, in
// UTF-8 with LF line ends (written to the working folder in code page 866 with CR LF); report.txt
// is the report expected, in UTF-8 with LF; error.txt, where the run stops with an error, is that
// error as FILE:LINE:COLUMN: message; NAME.TXT a file the form writes, as expected. With
// KVL_GOLDEN_WRITE set the run's results are written there instead, to be read through. A question
// is answered by its prompt run as an expression.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "forms/evaluate.h"
#include "forms/form_error.h"
#include "forms/statement_hooks.h"
#include "forms/interpreter_fixture.h"
#include "runtime/code_page.h"
#include "session/run_error.h"
#include "shell/form_run.h"
#include "tests/support/file_test_dir.h"

namespace kvl::test {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string withCrLf(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

std::string withoutCr(const std::string& text) {
    std::string out;
    for (char ch : text)
        if (ch != '\r') out += ch;
    return out;
}

std::vector<std::string> goldenCases() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(KVL_GOLDEN_DIR))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A question is answered by its prompt evaluated as an expression: a run inside the run, as the
// calculator runs inside a question field. An expression that fails answers with its error.
bool answerByEvaluating(StrView prompt, Str* answer) {
    const Evaluated e = evaluateExpression(prompt);
    if (!e.ok)
        *answer = e.errorText;
    else if (e.isText)
        *answer = e.text;
    else
        *answer = fromUtf8(std::to_string(e.number));
    return true;
}

class GoldenReport : public FileTest, public testing::WithParamInterface<std::string> {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        resetFormLanguage();
        statementHooks.answerQuestion = answerByEvaluating;
    }
    void TearDown() override {
        resetFormLanguage();
        FileTest::TearDown();
    }
};

TEST_P(GoldenReport, MatchesItsReportAndError) {
    const fs::path dir = fs::path(KVL_GOLDEN_DIR) / GetParam();
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".RPT") put(name, utf8ToCp866(withCrLf(readAll(entry.path()))));
    }
    Form form;
    const FormRun result = runFormToReport(fromUtf8("FORM"), &form);
    ASSERT_NE(result, FormRun::reportFailed) << toUtf8(runError.runErrorText);
    std::string error;
    if (result != FormRun::done)
        error = toUtf8(errorFileName(formError.errorSource, form.name)) + ":" +
                std::to_string(formError.errorLine) + ":" + std::to_string(formError.errorColumn) + ": " +
                toUtf8(formError.errorText) + "\n";
    const std::string report = withoutCr(cp866ToUtf8(get("report.txt")));
    if (std::getenv("KVL_GOLDEN_WRITE") != nullptr) {
        // Writes what the run gave as the new golden files, to be read through before they are kept.
        std::ofstream(dir / "report.txt", std::ios::binary) << report;
        if (!error.empty()) std::ofstream(dir / "error.txt", std::ios::binary) << error;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".TXT")
                std::ofstream(entry.path(), std::ios::binary) << withoutCr(cp866ToUtf8(get(entry.path().filename())));
    }
    EXPECT_EQ(error, fs::exists(dir / "error.txt") ? readAll(dir / "error.txt") : std::string());
    EXPECT_EQ(report, readAll(dir / "report.txt"));
    // Files the form wrote besides the report (NAME.TXT in the case's folder).
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".TXT") {
            EXPECT_EQ(withoutCr(cp866ToUtf8(get(entry.path().filename()))), readAll(entry.path()))
                << entry.path().filename();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, GoldenReport, testing::ValuesIn(goldenCases()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace kvl::test

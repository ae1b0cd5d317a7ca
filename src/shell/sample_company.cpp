// Writing the sample company's books into a directory with the program's own save routines.
#include "shell/sample_company.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "accounts/accounts_file.h"
#include "accounts/chart.h"
#include "session/rebuild_marks.h"
#include "journal/loaded_month.h"
#include "journal/month_editing.h"
#include "journal/month_file.h"
#include "rules/rules_file.h"
#include "rules/rules_state.h"
#include "runtime/atomic_file.h"
#include "runtime/date_time.h"
#include "runtime/file_text.h"
#include "runtime/file_var.h"
#include "session/options.h"
#include "shell/options_file.h"
#include "session/period.h"
#include "shell/sample_company_reader.h"

namespace kvl {

SampleSources embeddedSampleSources() {
    SampleSources sources;
    for (const DemoFile* f = demoFiles; f->name != nullptr; ++f) {
        const std::string_view name = f->name;
        if (name == "accounts.txt") sources.accounts = f->text;
        if (name == "rules.txt") sources.rules = f->text;
        if (name == "operations.txt") sources.operations = f->text;
        if (name == "label.txt") sources.label = f->text;
    }
    return sources;
}

namespace {

constexpr int siteSaveLabel = 52;

// Where a name stands among the files that make a directory hold books, compared ignoring case
// as the program opens them: 0 ACNT.KCH, 1 CAS.RUL, 2 KVL.OPT, 3 a month file; -1 for any other.
int booksRank(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (name == "ACNT.KCH") return 0;
    if (name == "CAS.RUL") return 1;
    if (name == "KVL.OPT") return 2;
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".KOM") == 0) return 3;
    return -1;
}

// The books file of dir a message names first into *found (empty when there is none, or no dir
// yet). False when dir cannot be looked into.
bool findBooks(const std::string& dir, std::string* found, std::string* error) {
    namespace fs = std::filesystem;
    found->clear();
    std::error_code ec;
    const fs::file_status status = fs::status(dir, ec);
    if (status.type() == fs::file_type::not_found) return true;
    if (ec || !fs::is_directory(status)) {
        *error = dir + " is not a directory";
        return false;
    }
    int best = 4;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const int rank = booksRank(name);
        if (rank >= 0 && (rank < best || (rank == best && name < *found))) {
            best = rank;
            *found = name;
        }
    }
    if (ec) {
        *error = "cannot read " + dir + ": " + ec.message();
        return false;
    }
    return true;
}

// The state the sample is built in: fresh, and the caller's own put back afterwards, so that
// writing a sample leaves a running session's chart, tree and month as they were.
class FreshBooksState {
  public:
    FreshBooksState()
        : chart_(std::move(chart)),
          rules_(std::move(rules)),
          journal_(std::move(journal)),
          period_(period),
          options_(options),
          hooks_(chartHooks),
          marks_(rebuildMarks) {
        resetChart();
        resetRules();
        resetJournal();
        resetPeriod();
        resetOptions();
        resetChartHooks();
    }
    ~FreshBooksState() {
        chart = std::move(chart_);
        rules = std::move(rules_);
        journal = std::move(journal_);
        period = period_;
        options = options_;
        chartHooks = hooks_;
        rebuildMarks = marks_;
    }
    FreshBooksState(const FreshBooksState&) = delete;
    FreshBooksState& operator=(const FreshBooksState&) = delete;

  private:
    ChartState chart_;
    RulesState rules_;
    JournalState journal_;
    PeriodState period_;
    Options options_;
    ChartHooks hooks_;
    RebuildMarks marks_;
};

// Works in dir for its lifetime, as -C does, and goes back to the directory it was in.
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const std::string& dir)
        : home_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (home_ < 0) {
            error_ = std::string("cannot open the working directory: ") + std::strerror(errno);
        } else if (::chdir(dir.c_str()) != 0) {
            error_ = "cannot work in " + dir + ": " + std::strerror(errno);
        } else {
            entered_ = true;
        }
    }
    ~WorkingDirectory() {
        if (entered_ && ::fchdir(home_) != 0) {
            // nowhere better to be: the directory we came from is gone
        }
        if (home_ >= 0) ::close(home_);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

    bool entered() const { return entered_; }
    const std::string& error() const { return error_; }

  private:
    int home_;
    bool entered_ = false;
    std::string error_;
};

bool notWritten(std::string* error, StrView name, const std::string& dir) {
    *error = "cannot write " + toUtf8(name) + " in " + dir;
    return false;
}

bool writeMonths(const SampleBooks& books, const std::string& dir, std::string* error) {
    for (int month = 1; month <= 12; ++month) {
        bool any = false;
        for (const SampleOperation& s : books.operations)
            any = any || s.month == month;
        if (!any) continue;
        if (!loadMonth(month)) return notWritten(error, monthFileName(month), dir);
        for (const SampleOperation& s : books.operations) {
            if (s.month != month) continue;
            if (!newOperation() || !storeOperation(journal.currentIndex, s.op))
                return notWritten(error, monthFileName(month), dir);
        }
        sortMonth(false);
        if (!saveMonth()) return notWritten(error, monthFileName(month), dir);
    }
    loadMonth(0);
    return true;
}

bool writeLabel(StrView label) {
    FileVar f;
    openReplacement(f, cp866("KVL.LBL"), 1, siteSaveLabel, "w");
    if (ioResult() != 0) return false;
    writeText(f, label + cp866("\n"));
    const bool written = commitReplacement(f);
    ioResult();
    return written;
}

bool writeBooks(const SampleBooks& books, const std::string& dir, std::string* error) {
    if (!saveAccounts(true)) return notWritten(error, accountsFileName, dir);
    if (!saveRules()) return notWritten(error, cp866("CAS.RUL"), dir);
    if (!writeMonths(books, dir, error)) return false;
    if (!writeLabel(books.label)) return notWritten(error, cp866("KVL.LBL"), dir);
    // The sample's defaults, except that amounts are shown to the kopeck as an accountant checks them.
    options.showKopecks = true;
    if (!saveOptions()) return notWritten(error, cp866("KVL.OPT"), dir);
    return true;
}

}  // namespace

int writeSampleCompany(const std::string& dir, std::string* error) {
    return writeSampleCompany(dir, embeddedSampleSources(), error);
}

int writeSampleCompany(const std::string& dir, const SampleSources& sources, std::string* error) {
    std::string books;
    if (!findBooks(dir, &books, error)) return 1;
    if (!books.empty()) {
        *error = dir + " already holds books (" + books +
                 "); the sample company goes into a directory without them";
        return 1;
    }
    FreshBooksState state;
    period.workingYear = today().year;
    SampleBooks sample;
    if (!readSampleCompany(sources, &sample, error)) return 1;

    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        *error = "cannot create " + dir + ": " + ec.message();
        return 1;
    }
    WorkingDirectory inDir(dir);
    if (!inDir.entered()) {
        *error = inDir.error();
        return 1;
    }
    return writeBooks(sample, dir, error) ? 0 : 1;
}

}  // namespace kvl

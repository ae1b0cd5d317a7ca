// Writing the sample company's books into a directory with the program's own save routines.
#include "shell/sample_company.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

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

constexpr int siteSaveLabel = 52, siteSaveForm = 53;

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

}  // namespace

bool writeCompanyLabel(StrView label) {
    FileVar f;
    openReplacement(f, cp866("KVL.LBL"), 1, siteSaveLabel, "w");
    if (ioResult() != 0) return false;
    writeText(f, label + cp866("\n"));
    const bool written = commitReplacement(f);
    ioResult();
    return written;
}

namespace {

// demo/NAME.rpt.txt: the sample's forms, written as NAME.RPT in code page 866 with CR LF.
bool isDemoForm(std::string_view name) {
    constexpr std::string_view suffix = ".rpt.txt";
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

bool writeDemoForms(const std::string& dir, std::string* error) {
    for (const DemoFile* f = demoFiles; f->name != nullptr; ++f) {
        std::string name = f->name;
        if (!isDemoForm(name)) continue;
        name.resize(name.size() - 4);
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        const Str fileName = Str::fromBytes(name);
        FileVar out;
        openReplacement(out, fileName, 1, siteSaveForm, "w");
        if (ioResult() != 0) return notWritten(error, fileName, dir);
        std::string_view text = f->text;
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            writeText(out, fromUtf8(line) + cp866("\n"));
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        }
        const bool written = commitReplacement(out);
        ioResult();
        if (!written) return notWritten(error, fileName, dir);
    }
    return true;
}

bool writeBooks(const SampleBooks& books, const std::string& dir, std::string* error) {
    if (!saveAccounts(true)) return notWritten(error, accountsFileName, dir);
    if (!saveRules()) return notWritten(error, cp866("CAS.RUL"), dir);
    if (!writeMonths(books, dir, error)) return false;
    if (!writeCompanyLabel(books.label)) return notWritten(error, cp866("KVL.LBL"), dir);
    if (!writeDemoForms(dir, error)) return false;
    // The sample's defaults, except that amounts are shown to the kopeck as an accountant checks them.
    options.showKopecks = true;
    if (!saveOptions()) return notWritten(error, cp866("KVL.OPT"), dir);
    return true;
}

bool makeStagingFolder(const std::string& parent, std::string* path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = temporaryName(parent);
        if (::mkdir(path->c_str(), 0777) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// The names of a folder's entries; false when it cannot be read.
bool entriesOf(const std::string& folder, std::vector<std::string>* names) {
    names->clear();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names->push_back(it->path().filename().string());
    return !ec;
}

// The staging folder holds only the files written into it.
void removeFlat(const std::string& folder) {
    std::vector<std::string> names;
    entriesOf(folder, &names);
    for (const std::string& name : names)
        ::unlink((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Moves the written company to target: the folder whole when target is missing or empty, else file
// by file into the folder that is there (it held no books, only other files of the user's).
bool putInPlace(const std::string& staging, const std::string& target, const std::string& dir,
                std::string* error) {
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    std::vector<std::string> present;
    struct stat st;
    if (errno == EEXIST && entriesOf(target, &present) && present.empty() &&
        ::stat(target.c_str(), &st) == 0 && ::chmod(staging.c_str(), st.st_mode & 07777) == 0 &&
        ::rename(staging.c_str(), target.c_str()) == 0)
        return true;  // the empty folder is replaced, its permissions kept
    std::vector<std::string> names;
    if (!entriesOf(staging, &names)) {
        *error = "cannot read " + staging + ": " + std::strerror(errno);
        return false;
    }
    for (const std::string& name : names) {
        // A form of the user's own under a sample form's name stays; the sample's copy goes.
        const std::string from = staging + "/" + name, to = target + "/" + name;
        const bool form = name.size() > 4 && name.compare(name.size() - 4, 4, ".RPT") == 0;
        const int moved = form ? ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE)
                               : ::rename(from.c_str(), to.c_str());
        if (moved != 0 && form && errno == EEXIST) {
            ::unlink(from.c_str());
            continue;
        }
        if (moved != 0) {
            *error = "cannot put " + name + " into " + dir + ": " + std::strerror(errno);
            return false;
        }
    }
    ::rmdir(staging.c_str());
    syncFolder(target);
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

    // The company is written into a hidden folder beside dir and put in place whole, so that a
    // demo killed half-way leaves no part of a company in dir (a later run sweeps the folder).
    std::string target = dir;
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    std::string parent = std::filesystem::path(target).parent_path().string();
    if (parent.empty()) parent = ".";
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) {
        *error = "cannot create " + parent + ": " + ec.message();
        return 1;
    }
    removeStaleTemporaries(parent);
    std::string staging;
    if (!makeStagingFolder(parent, &staging)) {
        *error = "cannot create a folder in " + parent + ": " + std::strerror(errno);
        return 1;
    }
    bool written;
    {
        WorkingDirectory inStaging(staging);
        if (!inStaging.entered()) {
            *error = inStaging.error();
            removeFlat(staging);
            return 1;
        }
        written = writeBooks(sample, dir, error);
    }
    if (!written || !putInPlace(staging, target, dir, error)) {
        removeFlat(staging);
        return 1;
    }
    syncFolder(parent);
    return 0;
}

}  // namespace kvl

// The table of batch commands.
#include "app/batch_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/accounts_view.h"
#include "balance/balance_engine.h"
#include "balance/balance_view.h"
#include "forms/evaluate.h"
#include "forms/form_error.h"
#include "forms/form_files.h"
#include "forms/program_dump.h"
#include "forms/statement_hooks.h"
#include "journal/journal_query.h"
#include "journal/journal_view.h"
#include "journal/month_file.h"
#include "rules/posting_generation.h"
#include "rules/rules_compiler.h"
#include "rules/rules_view.h"
#include "runtime/code_page.h"
#include "runtime/date_time.h"
#include "runtime/host.h"
#include "session/period.h"
#include "session/run_error.h"
#include "shell/books_opening.h"
#include "shell/form_run.h"
#include "shell/form_statement_hooks.h"
#include "shell/sample_company.h"
#include "ui/calculator.h"

namespace kvl {

namespace {

// Batch commands have no screen, so the pauses that let a person read the status line are skipped;
// the time they would have taken still passes on the clock, so a wait for a moment ends at once.
class BatchClock final : public Clock {
  public:
    uint64_t monotonicMs() override { return systemClock().monotonicMs() + skippedMs_; }
    void sleepMs(uint32_t ms) override { skippedMs_ += ms; }
    CivilTime localNow() override { return systemClock().localNow(); }

  private:
    // The sum of all skipped waits. After sleepMs(500) the monotonic clock reads 500 ms further
    // on, so a loop waiting for a moment sees it reached. The local time leaves the sum out, so
    // dates and times of day stay real.
    uint64_t skippedMs_ = 0;
};

void enterBatchMode() {
    // Static because host.clock keeps the address after this function returns. A second call
    // installs the same clock again with its skipped time intact, so the monotonic time does not
    // jump back.
    static BatchClock batchClock;
    host.clock = &batchClock;
    installFormStatementHooks();
}

// A command that works on the books rather than print them: false when a book is damaged (its
// message has gone to stderr).
bool openBooksInBatch() {
    enterBatchMode();
    return !openBooks(OpeningPurpose::batch).damaged();
}

// A path as the shell reads it back: kept bare when it holds only safe characters.
std::string shellQuoted(const std::string& path) {
    // An empty path must not stay bare, or the shell would see no argument at all; it comes out as
    // a pair of quotes.
    if (!path.empty() && path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789/._-+,:@") == std::string::npos)
        return path;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting opened again: it's becomes 'it'\''s'.
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string absolutePath(const std::string& path) {
    std::error_code ignored;
    // A relative path is taken from the current folder. The normal form then drops . and .. by
    // text alone, without following links: ../b in /srv/a gives /srv/b. On failure the path comes
    // back as it was given.
    const std::filesystem::path full = std::filesystem::absolute(path, ignored);
    return full.empty() ? path : full.lexically_normal().string();
}

// The running program as a command that works from any folder: "kvelano" when that name on
// PATH is this very program, else its full path.
std::string startCommand() {
    std::error_code ignored;
    // On Linux this link leads to the running executable. The canonical path has its links
    // resolved, which the comparison with the folders of PATH relies on. Without it nothing can be
    // compared, and the bare name is returned.
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ignored);
    if (self.empty()) return "kvelano";
    if (const char* pathList = std::getenv("PATH")) {
        std::string_view rest = pathList;
        while (!rest.empty()) {
            // Takes one folder off the front: /usr/bin:/bin gives /usr/bin and leaves /bin. The
            // last folder has no colon, so rest becomes empty and the loop ends.
            const std::size_t colon = rest.find(':');
            const std::string folder(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            // An empty or relative folder means something else in each current folder, so it
            // cannot support a command meant to work from anywhere.
            if (folder.empty() || folder[0] != '/') continue;
            const std::filesystem::path found = std::filesystem::canonical(folder + "/kvelano", ignored);
            // The first folder that has the name decides, as it does for the shell. If another
            // program stands there, the bare name would start that one, so the full path is given
            // and later folders are not looked at. Both sides are canonical, so a link to this
            // program counts as this program.
            if (!found.empty()) return found == self ? "kvelano" : shellQuoted(self.string());
        }
    }
    return shellQuoted(self.string());
}

int noArguments(const char* name, int argc) {
    // The result is an exit status: 0 lets the caller go on, 2 marks a wrong command line. The
    // command name is a parameter because argv holds only the words after it.
    if (argc == 0) return 0;
    std::fprintf(stderr, "kvelano: %s takes no arguments (try %s --help)\n", name, name);
    return 2;
}

// A month argument: 1..12 as one or two digits; -1 when it is none.
int monthArgument(const char* mm) {
    // The tests run from left to right and stop at the terminator, so a short text is not read
    // past its end. 7 and 07 pass; an empty text, 1a and 007 do not.
    const bool digits =
        mm[0] >= '0' && mm[0] <= '9' && (mm[1] == 0 || (mm[1] >= '0' && mm[1] <= '9' && mm[2] == 0));
    // With two digits at most, atoi cannot overflow. 00 and 13 are digits but fall to the range
    // test and give -1 as well.
    const int month = digits ? std::atoi(mm) : -1;
    return month >= 1 && month <= 12 ? month : -1;
}

int runAccounts(int argc, char**) {
    if (const int bad = noArguments("accounts", argc)) return bad;
    enterBatchMode();
    // The view goes along as a function for printFromBooks to use, and the result of that call is
    // the exit status.
    return printFromBooks(printAccountsView, stdout);
}

int runRules(int argc, char**) {
    if (const int bad = noArguments("rules", argc)) return bad;
    enterBatchMode();
    return printFromBooks(printRulesView, stdout);
}

int runJournal(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "kvelano: journal takes at most one month (try journal --help)\n");
        return 2;
    }
    // Month 0 asks for all twelve months and is passed on only when no argument was given. Bad
    // input gives -1, so the two cannot be confused.
    int month = 0;
    if (argc == 1) {
        month = monthArgument(argv[0]);
        if (month < 0) {
            std::fprintf(stderr, "kvelano: the month must be 1..12 (01..12), not %s\n", argv[0]);
            return 2;
        }
    }
    enterBatchMode();
    return printFromBooks([month](std::FILE* out) { return printJournalView(out, month); }, stdout);
}

// The postings of operation number (1-based, file order) of month as the postings view lists
// them; the generation's error on stderr with status 1.
int printPostingsOf(std::FILE* out, int month, long number) {
    // The rules are compiled first because generatePostings walks the compiled tree. The error
    // text is trimmed because it may carry blanks at its ends.
    if (!compileRules()) {
        std::fprintf(stderr, "%s\n", toUtf8(trimBlanks(rulesCompile.compileError)).c_str());
        return 1;
    }
    MonthFileReader reader;
    if (!reader.open(month)) {
        std::fprintf(stderr, "%s\n", toUtf8(cp866("Ошибка чтения файла ") + monthFileName(month)).c_str());
        return 1;
    }
    const Operation* found = nullptr;
    // The number is compared with the record count before the seek, which counts from 0: operation
    // 1 is record 0. A number too large, a failed seek and a failed read all leave found null and
    // share one message.
    if (number <= reader.recordCount && reader.seek(number - 1)) found = reader.next();
    if (found == nullptr) {
        std::fprintf(stderr, "kvelano: month %02d has %lld operations, not %ld\n", month,
                     static_cast<long long>(reader.recordCount), number);
        reader.close();
        return 1;
    }
    // The copy is taken before the reader closes, so nothing below depends on the pointer that
    // next gave. It is also what clampLengths may change, since found is const.
    Operation op = *found;
    reader.close();
    clampLengths(op);
    GenerationMode mode;
    mode.evaluate = true;
    mode.month = month;
    // The cast loses nothing, since runPostingsOf admits numbers up to 1000000 only.
    mode.operationNumber = int(number);
    Str error;
    if (!generatePostings(op, mode, &error)) {
        std::fprintf(stderr, "%s\n", toUtf8(trimBlanks(error)).c_str());
        return 1;
    }
    // The heading waits until the postings exist, so a compile, read or generation error leaves
    // the output empty.
    std::fputs("debit\tcredit\tamount\ttext\n", out);
    for (const Posting& p : generation.postings)
        std::fprintf(out, "%s\t%s\t%.2f\t%s\n", toUtf8(p.debit).c_str(), toUtf8(p.credit).c_str(), p.amount,
                     toUtf8(p.text).c_str());
    // Lines may still sit in the buffer. Flushing here lets a failed write change the exit status,
    // which a flush at program end could not.
    return std::fflush(out) == 0 ? 0 : 1;
}

int runPostingsOf(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr,
                     "kvelano: postings-of needs a month and an operation number (try postings-of --help)\n");
        return 2;
    }
    const int month = monthArgument(argv[0]);
    if (month < 0) {
        std::fprintf(stderr, "kvelano: the month must be 1..12 (01..12), not %s\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const long number = std::strtol(argv[1], &end, 10);
    // strtol would accept leading blanks and a sign, so the first character must be a digit; this
    // also refuses an empty text. Letters after the number, as in 12x, leave *end non-zero. A
    // number too large for long comes back as the largest long and fails the upper limit.
    if (argv[1][0] < '0' || argv[1][0] > '9' || *end != 0 || number < 1 || number > 1000000) {
        std::fprintf(stderr, "kvelano: the operation number must be 1 or more, not %s\n", argv[1]);
        return 2;
    }
    enterBatchMode();
    return printFromBooks([month, number](std::FILE* out) { return printPostingsOf(out, month, number); },
                          stdout);
}

// The query's lines go to stdout; its error line (E-...) to stderr with status 1.
int runQuery(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "kvelano: query needs one query text (try query --help)\n");
        return 2;
    }
    // Converted before the length is measured, because the limit counts one-byte CP866 characters.
    // 200 Cyrillic letters take 400 bytes in UTF-8 but count as 200 here and pass.
    const std::string text = utf8ToCp866(argv[0]);
    if (text.size() > 255) {
        std::fprintf(stderr, "kvelano: the query text is longer than 255 characters\n");
        return 2;
    }
    enterBatchMode();
    // The lambda holds text by reference, so it may run only during this call and must not be kept
    // for later.
    return printFromBooks(
        [&text](std::FILE* out) {
            const std::vector<std::string> lines = journalQueryLines(StrView::of(text));
            // An error is a result of exactly one line that begins with E-. rfind with position 0
            // looks at the beginning only, so E- further along in a line is ordinary text. An
            // empty result prints nothing and counts as success.
            if (lines.size() == 1 && lines[0].rfind("E-", 0) == 0) {
                std::fprintf(stderr, "%s\n", cp866ToUtf8(lines[0], false).c_str());
                return 1;
            }
            for (const std::string& line : lines)
                std::fprintf(out, "%s\n", cp866ToUtf8(line, false).c_str());
            return std::fflush(out) == 0 ? 0 : 1;
        },
        stdout);
}

int runDemo(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "kvelano: demo needs one directory (try demo --help)\n");
        return 2;
    }
    // No books are opened here: the command writes new ones into DIR and has no need of any in the
    // current folder.
    enterBatchMode();
    std::string error;
    if (writeSampleCompany(argv[0], &error) != 0) {
        std::fprintf(stderr, "kvelano: %s\n", error.c_str());
        return 1;
    }
    // DIR is shown as typed in the sentence but absolute and quoted in the command, which has to
    // work from any folder. For my firm, given in /srv, the command ends in -C '/srv/my firm'.
    std::printf("The sample company is in %s; start it with: %s -C %s\n", argv[0], startCommand().c_str(),
                shellQuoted(absolutePath(argv[0])).c_str());
    return 0;
}

// A compile or run error of a form: FILE:LINE:COLUMN: message.
void printFormError(StrView formName) {
    // The error may lie in FIRST.RPT or LIBRARY.RPT, which are compiled with the form, so the file
    // name is worked out from errorSource and not simply taken from the form.
    std::fprintf(stderr, "%s:%d:%d: %s\n", toUtf8(errorFileName(formError.errorSource, formName)).c_str(),
                 formError.errorLine, formError.errorColumn, toUtf8(formError.errorText).c_str());
}

int runCheckForm(int argc, char** argv) {
    bool dump = false;
    const char* name = nullptr;
    for (int i = 0; i < argc; ++i) {
        // The name and --dump may come in either order. A second name and an unknown option both
        // fall through to the message, the latter because a name may not begin with a dash.
        if (std::strcmp(argv[i], "--dump") == 0)
            dump = true;
        else if (name == nullptr && argv[i][0] != '-')
            name = argv[i];
        else {
            std::fprintf(stderr,
                         "kvelano: check-form takes one form name and --dump (try check-form --help)\n");
            return 2;
        }
    }
    if (name == nullptr) {
        std::fprintf(stderr, "kvelano: check-form needs a form name (try check-form --help)\n");
        return 2;
    }
    if (!openBooksInBatch()) return 1;
    Form form;
    const Str formName = fromUtf8(name);
    if (!compileForm(formName, true, &form)) {
        printFormError(form.name);
        return 1;
    }
    // Success is silent without --dump; the exit status alone tells that the form compiled.
    if (!dump) return 0;
    std::fputs(dumpProgram(form.mainList).c_str(), stdout);
    // Each row refers to a list inside form rather than copying it, so form has to outlive the
    // table. A section the form lacks is an empty optional, and the loop skips it together with
    // its title.
    const struct {
        const char* title;
        const std::optional<Program>& list;
    } sections[] = {{"EVERYDAY", form.everyDayList},
                    {"EVERYDEBET", form.everyDebitList},
                    {"EVERYOPERATION", form.everyOperationList},
                    {"EPILOG", form.epilogList}};
    for (const auto& section : sections) {
        if (!section.list) continue;
        std::printf("%s\n", section.title);
        std::fputs(dumpProgram(*section.list).c_str(), stdout);
    }
    return 0;
}

int runEncipher(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "kvelano: encipher needs IN.RPT and OUT.RPT (try encipher --help)\n");
        return 2;
    }
    // Only the two named files are involved, so the books stay closed and damage in them cannot
    // stop this command.
    enterBatchMode();
    Str message;
    if (!encipherFormFile(fromUtf8(argv[0]), fromUtf8(argv[1]), &message)) {
        std::fprintf(stderr, "kvelano: %s\n", toUtf8(message).c_str());
        return 1;
    }
    return 0;
}

// "D.M-D.M": the first and last day of the period, both within the working year's months and
// in order. False for anything else.
bool parsePeriod(const char* text, PeriodState* p) {
    int d1 = 0, m1 = 0, d2 = 0, m2 = 0;
    char end = 0;
    // Exactly four conversions must succeed. A missing part gives fewer, and the closing %c
    // succeeds only when something follows the last month, so 1.1-31.3x gives five and is refused.
    if (std::sscanf(text, "%d.%d-%d.%d%c", &d1, &m1, &d2, &m2, &end) != 4) return false;
    if (m1 < 1 || m1 > 12 || m2 < 1 || m2 > 12) return false;
    // The months are known to be in range before daysInMonth gets them. The day limit depends on
    // the working year, which must therefore be set in *p beforehand: 29.2 passes only in a leap
    // year.
    if (d1 < 1 || d1 > daysInMonth(m1, p->workingYear) || d2 < 1 || d2 > daysInMonth(m2, p->workingYear))
        return false;
    // The same day at both ends is allowed, so 5.3-5.3 is a period of one day.
    if (m1 > m2 || (m1 == m2 && d1 > d2)) return false;
    // Nothing is written until every check has passed, so a refused text leaves *p as it was. The
    // caller relies on this when it passes the global period itself.
    p->periodStartDay = d1;
    p->periodStartMonth = m1;
    p->periodEndDay = d2;
    p->periodEndMonth = m2;
    return true;
}

// The period of --period (when given) for this run only; 2 with the message when it is no period.
int applyPeriodArgument(const char* periodText) {
    // Without --period the period stays as it stands and the result is 0. The global period is
    // changed in place, so this has to follow the opening of the books, whose working year the day
    // check needs.
    if (periodText == nullptr || parsePeriod(periodText, &period)) return 0;
    std::fprintf(stderr, "kvelano: the period is D.M-D.M within the year, first day first, not %s\n", periodText);
    return 2;
}

// The answers given with --answer, taken in the order the questions come; the first question
// left without one is kept for the message.
struct GivenAnswers {
    std::vector<Str> answers;
    std::size_t next = 0;
    Str unanswered;
    bool missing = false;
};
// Global because the question hook receives only the prompt and the place for the answer, with no
// room for a state of its own.
GivenAnswers givenAnswers;

bool answerFromCommandLine(StrView prompt, Str* answer) {
    // With two answers given, the third question arrives here with next at 2. Returning false
    // reports that there is no answer, and the saved prompt lets runReport name the question after
    // the run has ended.
    if (givenAnswers.next >= givenAnswers.answers.size()) {
        givenAnswers.missing = true;
        givenAnswers.unanswered = prompt;
        return false;
    }
    *answer = givenAnswers.answers[givenAnswers.next++];
    return true;
}

// report.txt on stdout in UTF-8, its CR LF line ends as LF.
bool printReport() {
    std::FILE* f = std::fopen(std::string(StrView(reportFileName).text()).c_str(), "rb");
    if (f == nullptr) return false;
    std::string bytes;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        bytes.append(buf, n);
    std::fclose(f);
    std::string text = cp866ToUtf8(bytes, false);
    std::string out;
    out.reserve(text.size());
    // Only a CR directly before an LF is dropped; a lone CR stays. The check for i + 1 keeps a CR
    // at the very end from reading past the text.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    // Both tests are needed: fwrite may have filled only the buffer, and the flush shows whether
    // the rest could be written.
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0;
}

int runReport(int argc, char** argv) {
    const char* name = nullptr;
    const char* periodText = nullptr;
    // Starts from no answers and next at 0, so that nothing from an earlier run in the same
    // process is taken for this one.
    givenAnswers = GivenAnswers();
    for (int i = 0; i < argc; ++i) {
        // An option in last place has no value. It then matches neither option branch, fails the
        // name test through its dash and ends in the usage message.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--period") == 0 && hasValue) {
            periodText = argv[++i];
        } else if (std::strcmp(argv[i], "--answer") == 0 && hasValue) {
            // The value is taken whatever it begins with, so --answer -5 answers -5. Repeated
            // answers queue up in order, whereas a repeated --period replaces the earlier one.
            givenAnswers.answers.push_back(fromUtf8(argv[++i]));
        } else if (name == nullptr && argv[i][0] != '-') {
            name = argv[i];
        } else {
            std::fprintf(
                stderr,
                "kvelano: report takes NAME [--period D.M-D.M] [--answer TEXT]... (try report --help)\n");
            return 2;
        }
    }
    if (name == nullptr) {
        std::fprintf(stderr, "kvelano: report needs a form name (try report --help)\n");
        return 2;
    }
    if (!openBooksInBatch()) return 1;
    if (const int bad = applyPeriodArgument(periodText)) return bad;
    // Set after openBooksInBatch, which installs the form statement hooks, and cleared right after
    // the run, so a form run later does not draw on these answers.
    statementHooks.answerQuestion = answerFromCommandLine;
    Form form;
    const FormRun result = runFormToReport(fromUtf8(name), &form);
    statementHooks.answerQuestion = nullptr;
    switch (result) {
        case FormRun::done:
            return printReport() ? 0 : 1;
        case FormRun::reportFailed:
        case FormRun::balanceStopped:
            std::fprintf(stderr, "kvelano: %s\n", toUtf8(runError.runErrorText).c_str());
            return 1;
        case FormRun::compileError:
        case FormRun::runError:
            // A question without an answer ends the run as an error too. Its text is then more
            // useful than a place in the form, so the missing flag is looked at first.
            if (givenAnswers.missing) {
                std::fprintf(stderr, "%s\n", toUtf8(givenAnswers.unanswered).c_str());
            } else {
                printFormError(form.name);
            }
            return 1;
    }
    // Each case above returns; this line serves a value outside them and gives the compiler a
    // return on every path.
    return 1;
}

// --period D.M-D.M and the options a balance command takes; 2 with the message for anything else.
int balanceArguments(const char* name, int argc, char** argv, const char** periodText, const char** format) {
    for (int i = 0; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        // A null pointer means the command does not take that option, which is then refused like
        // an unknown word. The targets are written only when the option is present, so a default
        // set by the caller stands otherwise.
        if (std::strcmp(argv[i], "--period") == 0 && hasValue && periodText != nullptr) {
            *periodText = argv[++i];
        } else if (std::strcmp(argv[i], "--format") == 0 && hasValue && format != nullptr) {
            *format = argv[++i];
        } else {
            std::fprintf(stderr, "kvelano: %s: unexpected argument %s (try %s --help)\n", name, argv[i], name);
            return 2;
        }
    }
    return 0;
}

// The books opened for a build, the period of --period set for this run only.
int openBooksForBalance(const char* periodText) {
    if (!openBooksInBatch()) return 1;
    if (const int bad = applyPeriodArgument(periodText)) return bad;
    // Without this hook a build has no source of postings, so the command stops here with a
    // message before any output begins.
    if (balanceHooks.generate == nullptr) {
        std::fprintf(stderr, "kvelano: the postings of the rules cannot be generated in this build\n");
        return 1;
    }
    return 0;
}

int runBalance(int argc, char** argv) {
    const char* periodText = nullptr;
    if (const int bad = balanceArguments("balance", argc, argv, &periodText, nullptr)) return bad;
    if (const int failed = openBooksForBalance(periodText)) return failed;
    // Lines and errors go to separate streams, so redirected output holds the table alone.
    return printBalanceView(stdout, stderr);
}

int runPostings(int argc, char** argv) {
    const char* periodText = nullptr;
    const char* format = "tsv";
    if (const int bad = balanceArguments("postings", argc, argv, &periodText, &format)) return bad;
    const bool ledger = std::strcmp(format, "ledger") == 0;
    // The format is checked before the books are opened, so a misspelt one costs no build and
    // leaves the host untouched.
    if (!ledger && std::strcmp(format, "tsv") != 0) {
        std::fprintf(stderr, "kvelano: postings: the format is ledger or tsv, not %s\n", format);
        return 2;
    }
    if (const int failed = openBooksForBalance(periodText)) return failed;
    return printPostingsView(stdout, stderr, ledger ? PostingsFormat::ledger : PostingsFormat::tsv);
}

int runCheck(int argc, char** argv) {
    // With both targets null every argument is refused. The check covers the whole year, so it
    // takes no period either.
    if (const int bad = balanceArguments("check", argc, argv, nullptr, nullptr)) return bad;
    if (const int failed = openBooksForBalance(nullptr)) return failed;
    return checkBooks(stderr);
}

// The value as the calculator's result line shows it, or the error on stderr.
int runEval(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "kvelano: eval needs one expression (try eval --help)\n");
        return 2;
    }
    // The expression is evaluated on the books, so they have to be open first, even for plain
    // arithmetic.
    if (!openBooksInBatch()) return 1;
    const Evaluated e = evaluateExpression(fromUtf8(argv[0]));
    if (!e.ok) {
        std::fprintf(stderr, "%s\n", toUtf8(e.errorText).c_str());
        return 1;
    }
    if (e.isText) {
        std::printf("%s\n", toUtf8(e.text).c_str());
        return 0;
    }
    // Tested before the number is formatted, so a value beyond the calculator's limit gives its
    // overflow message and no result line.
    if (calculatorOverflows(e.number)) {
        std::fprintf(stderr, "%s\n", toUtf8(calculatorOverflowText).c_str());
        return 1;
    }
    const Str shown = calculatorResultText(e.number, StrView());
    // The calculator shows trailing zeros as blanks, so they are stripped before printing; 40
    // characters leave room for its 33-character line.
    std::printf("%s\n", toUtf8(copySub(stripTrailingBlanks(shown), 1, 40)).c_str());
    return 0;
}

// Each row holds a name, a summary, a usage line, the help text and the function. The function
// receives the words after the command name and returns the exit status: 0 for success, 1 for a
// failure, 2 for a wrong command line. The null row ends the table, and a new command goes before
// it.
const BatchCommand commands[] = {
    {"accounts", "the chart of accounts, one line per record", "accounts",
     "Prints ACNT.KCH in file order: level (0 plan, 1 account, 2 subaccount), designation, type,\n"
     "opening balance, bookmark, name, p1..p9 (an account's parameter names, a subaccount's\n"
     "opening values). Exits 1 with the program's message when the file is damaged.",
     runAccounts},
    {"rules", "the tree of operation kinds, one line per node", "rules",
     "Prints CAS.RUL in pre-order: depth (0 the root), slot (1..15, 0 the root), kind (branch or\n"
     "posting), text (branch name or posting line), note. Exits 1 with the program's message\n"
     "when the file is damaged.",
     runRules},
    {"journal", "the operations of a month, or of the whole working year", "journal [MM]",
     "Prints the operations of month MM (01..12) of the working year, or of all twelve months:\n"
     "month, n, day, position, document, amount, comment, e1..e12 (a branch as its text, an\n"
     "answer as ?key=answer, a subaccount as @designation). Exits 1 with the program's message\n"
     "when a month file is damaged.",
     runJournal},
    {"postings-of", "the postings of one operation", "postings-of MM N",
     "Walks the kind path of operation N (1-based, file order) of month MM (01..12) through the\n"
     "compiled tree of operation kinds and prints its postings as the postings view lists them:\n"
     "debit, credit, amount (2 decimals), text (the expression or coefficient file the amount\n"
     "came from). A compile or generation error goes to stderr with exit status 1.",
     runPostingsOf},
    {"query", "the journal query of the forms' J command", "query 'QUERY TEXT'",
     "Runs the journal query over the month files of the working year and prints its lines: days\n"
     "(D or D1,D2), MC=M1[,M2], SUM=S1[,S2], WORD=word or WORD=\u00b7words\u00b7, USER=name[,name],\n"
     "ALL, O (one line per operation), { (groups), KEY=letter+number or letter+code, and last\n"
     "PATH=kind\u00b7kind... A blank text lists the current user's operations of the working day.\n"
     "An error line (E-...) goes to stderr with exit status 1.",
     runQuery},
    {"demo", "writes the sample company into a directory", "demo DIR",
     "Writes the books of a small sample trading firm into DIR (created when missing): the chart\n"
     "of accounts, the tree of operation kinds, three months of operations, the label and the\n"
     "options. A DIR that already holds books is refused and left untouched.",
     runDemo},
    {"check-form", "compiles a form as the forms screen would", "check-form NAME [--dump]",
     "Compiles form NAME (.RPT added when missing) with FIRST.RPT before it and LIBRARY.RPT behind\n"
     "it. Each error goes to stderr as FILE:LINE:COLUMN: message and the exit status is 1; a form\n"
     "that compiles prints nothing and exits 0. --dump prints the instructions, one a line: index,\n"
     "opcode name, line, column, operands; each section's list follows under its name.",
     runCheckForm},
    {"eval", "the value of an expression of the form language", "eval 'EXPRESSION'",
     "Compiles and runs one expression of the form language on the books and prints its value as\n"
     "the calculator's result line shows it (width 33, 22 decimals, trailing zeros blanked), or a\n"
     "text's value. An error (or a value beyond 1e18) goes to stderr with exit status 1.",
     runEval},
    {"report", "runs a form and prints report.txt", "report NAME [--period D.M-D.M] [--answer TEXT]...",
     "Runs form NAME as the forms screen does (FIRST.RPT before it, LIBRARY.RPT behind it; the\n"
     "PROLOG and EPILOG of a form with sections, else the whole form), writes report.txt in the\n"
     "working folder and prints it in UTF-8. --period sets the balance period for this run only;\n"
     "each --answer answers the next question or dialog the form asks (IY: yes or no, IM: the\n"
     "item's number, IR: a number, IS: a text, IA: a subaccount's code). One left without an answer\n"
     "ends the run with its text on stderr; compile and run errors print FILE:LINE:COLUMN: message;\n"
     "the exit status is then 1.",
     runReport},
    {"balance", "the turnovers and balances of every record for the period", "balance [--period D.M-D.M]",
     "Builds the balance for the period (default: the period saved in KVL.KSV when the state file\n"
     "is kept, else 1.1-31.12; the saved period is not changed) and prints, per record of the\n"
     "chart in file order: level, designation, start (the balance at the period start), debit and\n"
     "credit (the period's turnovers), end (the balance at the period end), name. A build that\n"
     "stops prints its error on stderr with exit status 1.",
     runBalance},
    {"postings", "every posting a full build of the period applies",
     "postings [--period D.M-D.M] [--format ledger|tsv]",
     "Builds the balance for the period from its first month and prints every posting applied, in\n"
     "build order (parameter assignments left out). tsv: month, day, n, debit, credit, amount, kind.\n"
     "ledger: a journal that hledger and ledger read: the opening balances of the leaf records\n"
     "against Equity:Opening on the last day of the previous year, then one transaction a posting,\n"
     "the debit record (Plan:ACCOUNT or Plan:ACCOUNT:SUBACCOUNT) receiving the amount.",
     runPostings},
    {"check", "compiles the rules and builds the whole year", "check",
     "Compiles the rules and builds the balance of the whole working year. Prints nothing and exits\n"
     "0 when all is well; else the error with its month and operation on stderr, exit status 1.",
     runCheck},
    {"encipher", "writes the enciphered variant of a form", "encipher IN.RPT OUT.RPT",
     "Writes OUT.RPT as the enciphered variant of the plain form IN.RPT: its first line in the\n"
     "clear, the text scrambled. This hides a form's text from casual reading and protects nothing.",
     runEncipher},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The null row is taken off: 14 rows give 13 commands.
constexpr int commandCount = int(sizeof commands / sizeof commands[0]) - 1;

}  // namespace

int batchCommandCount() {
    return commandCount;
}

const BatchCommand& batchCommand(int i) {
    // The index must lie in 0..commandCount - 1 and is not checked here; commandCount itself would
    // give the null row.
    return commands[i];
}

const BatchCommand* findBatchCommand(const char* name) {
    // The loop ends before the null row, whose name strcmp could not take. The comparison is
    // exact, so case matters and a shortened name is not found. The result points into the
    // constant table and stays valid as long as the program runs.
    for (int i = 0; i < commandCount; ++i)
        if (std::strcmp(commands[i].name, name) == 0) return &commands[i];
    return nullptr;
}

}  // namespace kvl

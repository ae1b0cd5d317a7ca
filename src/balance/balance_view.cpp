// The command-line views of the balance.
#include "balance/balance_view.h"

#include <cmath>
#include <string>

#include "accounts/chart.h"
#include "balance/balance_engine.h"
#include "balance/balance_reads.h"
#include "runtime/number_text.h"
#include "session/period.h"
#include "session/rebuild_marks.h"
#include "session/run_error.h"

namespace kvl {

namespace {

// A small negative such as -0.001 rounds to "-0.00"; without the test a zero would show a minus
// sign.
std::string amountColumn(double x) {
    std::string text = fixedText(x, 2);
    return text == "-0.00" ? "0.00" : text;
}

// A ledger amount: enough decimals that the sums agree to the kopeck, trailing zeros cut.
std::string ledgerAmount(double x) {
    std::string text = fixedText(x, 6);
    // Stops when two decimals are left, that is when the point is third from the end: "4.500000"
    // becomes "4.50" and "1.234500" becomes "1.2345". The "-0.00" test has to follow, as it
    // matches only the trimmed text.
    while (text.size() > 3 && text.back() == '0' && text[text.size() - 3] != '.')
        text.pop_back();
    return text == "-0.00" ? "0.00" : text;
}

// Control bytes become their screen glyphs, so a stray tab or line end cannot break a column.
std::string textColumn(StrView s) {
    return toUtf8(stripTrailingBlanks(s), true);
}

// The name as messages show it: without its "@" comment, its runs of blanks (the name is kept in
// lines of 20) one blank.
std::string nameColumn(const Account& a) {
    return textColumn(displayName(a));
}

// The run error text, after its month and operation when asked for.
void reportStop(std::FILE* err, bool withPosition) {
    std::string where;
    // A stop without a month prints the bare text, and one without an operation number prints the
    // month alone.
    if (withPosition && balance.stopMonth >= 1) {
        where = "month " + std::to_string(balance.stopMonth);
        if (balance.stopOperation >= 1) where += ", operation " + std::to_string(balance.stopOperation);
        where += ": ";
    }
    std::fprintf(err, "%s%s\n", where.c_str(), toUtf8(stripTrailingBlanks(runError.runErrorText)).c_str());
}

// Writes to stderr itself and not to the err stream of the views, since the hook is given only the
// text.
void warnToStderr(StrView text) {
    std::fprintf(stderr, "%s\n", toUtf8(text).c_str());
}

// The period's build; false after a stop, reported on err.
bool buildPeriod(std::FILE* err, bool withPosition = false) {
    // Stays in force after the return, so the corrected reads that follow the build warn here too
    // and not on the message line.
    balanceWarning = warnToStderr;
    if (buildBalance(period.periodStartMonth, period.periodEndMonth, 0, false)) return true;
    reportStop(err, withPosition);
    return false;
}

// The flush is part of the test: a full disk may show only when the buffered bytes are written
// out.
bool written(std::FILE* out, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

// "Plan:ACCOUNT" or "Plan:ACCOUNT:SUBACCOUNT".
std::string ledgerAccount(const Account& a) {
    // Climbs from the record to the plan root, putting each designation in front, and leaves the
    // root out: 0101 under 01 gives "Plan:01:0101".
    std::string name;
    for (const Account* r = &a; r != nullptr && !isPlanRoot(*r); r = r->parent)
        name = ":" + textColumn(r->designation) + name;
    return "Plan" + name;
}

std::string date(int year, int month, int day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year % 10000, month % 100, day % 100);
    return text;
}

// Carries the format and the growing text between printPostingsView and exportPosting, which
// receives nothing but the entry.
struct PostingsExport {
    PostingsFormat format = PostingsFormat::tsv;
    std::string text;
};
PostingsExport postingsExport;

void exportPosting(const AppliedEntry& e) {
    std::string& t = postingsExport.text;
    // An entry may come without an operation; its kind is then empty.
    const std::string kind =
        e.operation ? toUtf8(stripTrailingBlanks(kindPathText(*e.operation)), true) : std::string();
    if (postingsExport.format == PostingsFormat::tsv) {
        t += std::to_string(e.month) + '\t' + std::to_string(e.day) + '\t' + std::to_string(e.operationNumber) + '\t' +
             textColumn(e.debit->designation) + '\t' + textColumn(e.credit->designation) + '\t' +
             amountColumn(e.amount) + '\t' + kind + '\n';
        return;
    }
    t += date(period.workingYear, e.month, e.day) + " (" + std::to_string(e.month) + "." +
         std::to_string(e.operationNumber) + ") " + kind + "\n";
    t += "    " + ledgerAccount(*e.debit) + "  " + ledgerAmount(e.amount) + "\n";
    // The credit line repeats the amount with its sign turned, so the two lines sum to zero; the
    // empty line ends the transaction.
    t += "    " + ledgerAccount(*e.credit) + "  " + ledgerAmount(-e.amount) + "\n\n";
}

std::string openingTransaction() {
    std::string lines;
    forEachRecord([&](const Account& a) {
        // Parents get no line, because ledger programs add subaccounts into them and the balance
        // would count twice. The limit is half of the sixth decimal, below which ledgerAmount
        // would print 0.00.
        if (isPlanRoot(a) || hasChildren(a) || std::fabs(a.openingBalance) < 0.0000005) return;
        lines += "    " + ledgerAccount(a) + "  " + ledgerAmount(a.openingBalance) + "\n";
    });
    if (lines.empty()) return lines;
    // The equity line has no amount: in the ledger format it takes whatever balances the
    // transaction. For a working year of 2006 the date is 2005-12-31.
    return date(period.workingYear - 1, 12, 31) + " Opening balances\n" + lines + "    Equity:Opening\n\n";
}

}  // namespace

int printBalanceView(std::FILE* out, std::FILE* err) {
    if (!buildPeriod(err)) return 1;
    const int s = period.periodStartMonth, e = period.periodEndMonth;
    std::string text = "level\tdesignation\tstart\tdebit\tcredit\tend\tname\n";
    forEachRecord([&](const Account& a) {
        // Start and turnovers are corrected together, so what was posted before the start day
        // moves from the turnovers into the start balance. The end balance contains those days
        // anyway and is read uncorrected.
        text += std::to_string(levelOf(a)) + '\t' + textColumn(a.designation) + '\t' +
                amountColumn(balanceAt(a, s - 1, true)) + '\t' + amountColumn(debitTurnover(a, s, e, true)) + '\t' +
                amountColumn(creditTurnover(a, s, e, true)) + '\t' + amountColumn(balanceAt(a, e, false)) + '\t' +
                nameColumn(a) + '\n';
    });
    return written(out, text) ? 0 : 1;
}

// The text is collected in memory and written only after a complete build, so a stop leaves
// nothing on out. The export must be reset and given its heading before the hook is set, as the
// build appends to it.
int printPostingsView(std::FILE* out, std::FILE* err, PostingsFormat format) {
    postingsExport = PostingsExport{format, {}};
    if (format == PostingsFormat::tsv)
        postingsExport.text = "month\tday\tn\tdebit\tcredit\tamount\tkind\n";
    else
        postingsExport.text = openingTransaction();
    invalidateFrom(1);  // every posting of the period goes through the export
    balanceHooks.posted = exportPosting;
    const bool ok = buildPeriod(err);
    // Removed before the result is looked at, so that after a stop, too, later builds do not add
    // to the export.
    balanceHooks.posted = nullptr;
    const std::string text = std::move(postingsExport.text);
    postingsExport = PostingsExport();
    if (!ok) return 1;
    return written(out, text) ? 0 : 1;
}

// Widens the shared period to 1 January to 31 December for one build and puts it back whether or
// not the build stopped.
int checkBooks(std::FILE* err) {
    const PeriodState kept = period;
    period.periodStartMonth = period.periodStartDay = 1;
    period.periodEndMonth = 12;
    period.periodEndDay = 31;
    invalidateAll();
    const bool ok = buildPeriod(err, true);
    period = kept;
    // A snapshot taken during the check belongs to a start on 1 January; kept, it would pass as
    // valid for the restored period.
    forgetPeriodStartSnapshot();
    return ok ? 0 : 1;
}

}  // namespace kvl

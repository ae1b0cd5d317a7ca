// The command-line view of the chart of accounts.
#include "accounts/accounts_view.h"

#include <string>

#include "accounts/accounts_file.h"
#include "accounts/chart.h"
#include "runtime/number_text.h"

namespace kvl {

namespace {

// Control bytes become their screen glyphs, so a stray tab or line end in a name cannot break
// the columns.
std::string textColumn(StrView s) {
    return toUtf8(stripTrailingBlanks(s), true);
}

// Whole, however large: a damaged file can hold any double.
std::string amountColumn(double x) {
    std::string text = fixedText(x, 2);
    if (text == "-0.00") text = "0.00";
    return text;
}

std::string recordLine(const Account& a) {
    const int level = levelOf(a);
    std::string line = std::to_string(level);
    line += '\t';
    line += textColumn(a.designation);
    line += '\t';
    if (level == 1) line += toUtf8(charToString(a.typeLetter), true);
    line += '\t';
    line += amountColumn(a.openingBalance);
    line += '\t';
    line += level == 1 && isBookmarked(a) ? '1' : '0';
    line += '\t';
    line += textColumn(a.name);
    for (int k = 0; k < parameterSlotCount; ++k) {
        line += '\t';
        const ParameterSlot& slot = a.parameters[k];
        if (level == 1) {
            line += textColumn(slot.parameterName);
        } else if (level == 2 && !isZeroAmount(slot.openingValue)) {
            line += amountColumn(slot.openingValue);
        }
    }
    line += '\n';
    return line;
}

}  // namespace

int printAccountsView(std::FILE* out) {
    std::string text = "level\tdesignation\ttype\topening\tbookmark\tname";
    for (int k = 1; k <= parameterSlotCount; ++k)
        text += "\tp" + std::to_string(k);
    text += '\n';
    forEachRecord([&](const Account& a) { text += recordLine(a); });
    const bool written =
        std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
    return written ? 0 : 1;
}

}  // namespace kvl

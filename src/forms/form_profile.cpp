// Writing and removing the profiles of forms.
#include "forms/form_profile.h"

#include <cinttypes>
#include <cstdio>

#include "runtime/atomic_file.h"
#include "runtime/file_ops.h"
#include "runtime/file_text.h"
#include "runtime/file_var.h"

namespace kvl {

namespace {

// Writes a form's instruction times out as a text file, one figure per group of instructions of a
// source line, and names or deletes that file. writeFormProfile goes through the form's lists
// twice by forEachList: once to add up the total, which has to stand first in the file, and once
// to write the lines. Both passes skip the instructions of other sources and divide by
// countsPerUnit after adding.
constexpr int siteProfile = 9901;
constexpr uint64_t countsPerUnit = 16;

template <typename F>
void forEachList(const Form& form, F&& f) {
    f(form.mainList);
    for (const std::optional<Program>* list :
         {&form.everyDayList, &form.everyDebitList, &form.everyOperationList, &form.epilogList})
        if (*list) f(**list);
}

Str numberLine(uint64_t a) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64 "\n", a);
    return Str::fromBytes(text);
}

Str pairLine(unsigned line, uint64_t time) {
    char text[48];
    std::snprintf(text, sizeof text, "%u %" PRIu64 "\n", line, time);
    return Str::fromBytes(text);
}

}  // namespace

Str formProfileName(StrView sourceName) {
    const Str name = trimRight(sourceName);
    return copySub(name, 1, name.length() - 4) + cp866(".PRF");
}

bool writeFormProfile(const Form& form, StrView fileName, SourceKind source) {
    uint64_t total = 0;
    forEachList(form, [&](const Program& p) {
        for (uint32_t i = 0; i < p.size(); ++i)
            if (p.position(i).source == source) total += p.cycles(i);
    });
    FileVar f;
    openReplacement(f, formProfileName(fileName), 1, siteProfile, "w");
    if (ioResult() != 0) return false;
    // Dividing once, after the sum, keeps fractions that the lines lose: two lines of 24 counts
    // each give a total of 3 but show 1 and 1.
    writeText(f, numberLine(total / countsPerUnit));
    forEachList(form, [&](const Program& p) {
        bool open = false;
        unsigned line = 0;
        uint64_t sum = 0;
        for (uint32_t i = 0; i < p.size(); ++i) {
            const SourcePosition at = p.position(i);
            if (at.source != source) continue;
            // The finished group is written before its sum is cleared below, so these two tests
            // must stay in this order.
            if (open && at.line != line) writeText(f, pairLine(line, sum / countsPerUnit));
            if (!open || at.line != line) sum = 0;
            open = true;
            line = at.line;
            sum += p.cycles(i);
        }
        // No later instruction closes the last group of a list.
        if (open) writeText(f, pairLine(line, sum / countsPerUnit));
    });
    const bool ok = commitReplacement(f);
    ioResult();
    return ok;
}

void removeFormProfile(StrView sourceName) {
    FileVar f;
    assignFile(f, formProfileName(sourceName));
    eraseFile(f);
    ioResult();
}

}  // namespace kvl

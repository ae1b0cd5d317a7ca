// The sample company's readable sources: the input stands in for each of the four in turn, the
// other three being the embedded ones.
#include <string>
#include <string_view>

#include "accounts/chart.h"
#include "fuzz/fuzz_support.h"
#include "rules/rules_state.h"
#include "session/period.h"
#include "shell/sample_company.h"
#include "shell/sample_company_reader.h"

using namespace kvl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input input;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string_view SampleSources::*const sources[] = {&SampleSources::accounts, &SampleSources::rules,
                                                       &SampleSources::operations, &SampleSources::label};
    for (auto source : sources) {
        SampleSources s = embeddedSampleSources();
        s.*source = text;
        resetChart();
        resetRules();
        resetPeriod();
        period.workingYear = 2031;
        SampleBooks books;
        std::string error;
        fuzz::guarded([&] { readSampleCompany(s, &books, &error); });
    }
    resetChart();
    resetRules();
    return 0;
}

// KVL.AFM and the first lines of form files as outside input to the forms list: any bytes give a
// list within its 2000 lines, every header marked, at most twelve quick forms with their titles
// cut, and the quick list written back reads back the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "shell/forms_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kvl;
    fuzz::Input in;
    fuzz::putFile("KVL.AFM", data, size);
    fuzz::putFile("A.RPT", data, size);
    fuzz::putFile("H-B.rpt", data, size);
    resetFormsList();
    fuzz::guarded([] { buildFormsList(); });
    const auto& list = formsList.entries;
    if (list.size() < 9 || list.size() > std::size_t(maxFormListLines)) std::abort();
    for (std::size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i].group > list[i + 1].group) std::abort();
    if (formsList.quickForms.size() > std::size_t(maxQuickForms)) std::abort();
    const std::vector<QuickForm> quick = formsList.quickForms;
    fuzz::guarded([] { writeQuickForms(); });
    resetFormsList();
    fuzz::guarded([] { buildFormsList(); });
    if (formsList.quickForms.size() != quick.size()) std::abort();
    for (std::size_t i = 0; i < quick.size(); ++i)
        if (!(formsList.quickForms[i].name == StrView(quick[i].name))) std::abort();
    resetFormsList();
    return 0;
}

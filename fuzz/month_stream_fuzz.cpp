// A month file read through the read-ahead stream, beside the block reader: the same records byte
// for byte and the same ends, with a ring of blocks of a few records so that the input crosses
// several of them. The file is also month 10, cut to half, so that the stream goes on to a second
// month after closing the first midway.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "journal/month_stream.h"
#include "session/period.h"

using namespace kvl;

namespace {

// Records of month m through r, at most limit of them, folded into a fingerprint with its ends.
uint64_t withState(uint64_t h, const MonthReadState& s) {
    for (const int64_t v :
         {int64_t(s.status), int64_t(s.error), s.recordCount, int64_t(s.partialTail), s.position})
        h = (h ^ uint64_t(v)) * 0x100000001B3ull;
    return h;
}

// Records of month m through r, at most limit of them, folded into a fingerprint with the
// reader's state after the open and at the end.
template <class Reader>
uint64_t readMonth(Reader& r, int m, int limit) {
    MonthReadState state;
    const bool opened = r.open(m);
    state = {r.status, r.error, r.recordCount, r.partialTail, r.position};
    uint64_t h = withState(opened ? 1 : 2, state);
    for (int n = 0; opened && n < limit; ++n) {
        const Operation* op = r.next();
        if (op == nullptr) break;
        const auto* b = reinterpret_cast<const uint8_t*>(op);
        for (std::size_t k = 0; k < sizeof *op; ++k)
            h = (h ^ b[k]) * 0x100000001B3ull;
    }
    state = {r.status, r.error, r.recordCount, r.partialTail, r.position};
    r.close();
    return withState(h, state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input input;
    fuzz::putFile("203110.KOM", data, size / 2);
    fuzz::putFile("203111.KOM", data, size);
    period.workingYear = 2031;
    const int limit = size > 0 ? data[0] % 8 : 0;  // records read of month 10 before its close
    MonthFileReader reader;
    MonthStream stream(3, 2);
    if (!stream.start(monthBit(10) | monthBit(11))) std::abort();
    if (readMonth(stream, 10, limit) != readMonth(reader, 10, limit)) std::abort();
    if (readMonth(stream, 11, 1 << 30) != readMonth(reader, 11, 1 << 30)) std::abort();
    stream.stop();
    resetPeriod();
    return 0;
}

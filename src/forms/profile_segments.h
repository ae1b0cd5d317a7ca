// Inside the interpreter: the profile counts and times of a run kept per straight run of
// instructions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "forms/interpreter.h"
#include "forms/opcodes.h"
#include "forms/program.h"

namespace kvl {

// The profile counts without a memory write per instruction: a run executes straight runs of
// instructions between its jumps, so each run is noted once, as +1 at its first instruction and
// -1 after its last, and the counts per instruction are the running sum, added to the counts
// per opcode from time to time (a window): at every Esc check and at the end of the run. The
// window's time is read from the processor's counter at those points and around the statements
// timed on their own.
class SegmentCounter {
  public:
    explicit SegmentCounter(uint32_t size) {
        const auto depth = std::size_t(interpreter.depth);  // a nested run has its own
        while (pool().size() < depth)
            pool().push_back(std::make_unique<std::vector<int64_t>>());
        std::vector<int64_t>& v = *pool()[depth - 1];
        if (v.size() < std::size_t(size) + 1) v.resize(std::size_t(size) + 1);
        d_ = v.data();
    }
    // +1 at the first instruction of a straight run, -1 after its last.
    int64_t* differences() const { return d_; }
    // Adds the counts of the straight runs noted within lo..hi to the profile and shares the
    // time they took, elapsed, among the instructions they executed, an equal share for each
    // execution (the statements that take long are timed on their own, see execute); leaves the
    // differences zero.
    void flush(const Program& program, uint32_t lo, uint32_t hi, uint64_t elapsed) {
        if (lo > hi) return;
        int64_t running = 0, executed = 0;
        for (uint32_t i = lo; i <= hi; ++i) {
            running += d_[i];
            executed += running;
        }
        const double share = executed > 0 ? double(elapsed) / double(executed) : 0;
        running = 0;
        for (uint32_t i = lo; i <= hi; ++i) {
            running += d_[i];
            d_[i] = 0;
            if (running != 0) {
                const Instruction& ins = program[i];
                profileCounters.count[profileEntryOf(ins.opcode, ins.small)] += uint64_t(running);
                program.addCycles(i, uint64_t(share * double(running) + 0.5));
            }
        }
        d_[hi + 1] = 0;
    }

  private:
    static std::vector<std::unique_ptr<std::vector<int64_t>>>& pool() {
        static std::vector<std::unique_ptr<std::vector<int64_t>>> segments;
        return segments;
    }
    int64_t* d_ = nullptr;  // one more than the program's instructions
};

}  // namespace kvl

// Inside the interpreter: the profile counts of a run kept per straight run of instructions.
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
// per opcode when the run ends.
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
    // Adds the counts to the profile and leaves the differences zero for the next run.
    void fold(const Program& program) {
        int64_t running = 0;
        for (uint32_t i = 0; i < program.size(); ++i) {
            running += d_[i];
            d_[i] = 0;
            if (running != 0) {
                const Instruction& ins = program[i];
                profileCounters.count[profileEntryOf(ins.opcode, ins.small)] += uint64_t(running);
            }
        }
        d_[program.size()] = 0;
    }

  private:
    static std::vector<std::unique_ptr<std::vector<int64_t>>>& pool() {
        static std::vector<std::unique_ptr<std::vector<int64_t>>> segments;
        return segments;
    }
    int64_t* d_ = nullptr;  // one more than the program's instructions
};

}  // namespace kvl

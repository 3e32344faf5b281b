// What the simulated ARM7 board really holds, for the hosts of the drivers that reach it (TS_ARM
// through uvhost; TS_ADS and Y6M_ADS through rdihost).
#pragma once
#include "sim/arm7/Arm7Board.h"
#include "tools/truth/TargetTruth.h"

namespace truth {

class Arm7BoardTruth : public TargetTruth {
public:
    explicit Arm7BoardTruth(sim::Arm7Board& board) : board_(board) {}
    bool Running() override { return !board_.Halted(); }
    uint32_t Pc() override { return board_.CoreRegister(15); }
    bool Memory(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) override {
        bytes = board_.Peek(address, length);
        return true;
    }
    bool SetResumeMatch(bool on) override {
        board_.SetResumeMatch(on);
        return true;
    }

private:
    sim::Arm7Board& board_;
};

}  // namespace truth

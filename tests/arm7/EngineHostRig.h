// What a minimal host of the ARM7 engine needs in a test, whatever port the engine drives: a host
// that records its messages and the reset state and expects the simulated board's IDCODE, the
// host's runs (a go or a step from its first run to its end), and a small loop program for RAM.
#pragma once
#include <cstdint>
#include <vector>

#include "arm7/Arm7Engine.h"
#include "arm7/Arm7Messages.h"
#include "sim/arm7/Arm7Board.h"

namespace arm7test {

constexpr uint32_t kLoop = sim::Arm7Board::kRamBase;
// mov r0,#0; loop: add r0,r0,#1; here: add r0,r0,#1; b loop
inline const std::vector<uint8_t> kLoopProgram = {0x00, 0x00, 0xA0, 0xE3, 0x01, 0x00, 0x80, 0xE2,
                                                  0x01, 0x00, 0x80, 0xE2, 0xFC, 0xFF, 0xFF, 0xEA};
constexpr uint32_t kLoopHere = kLoop + 8;

struct RecordingEngineHost : arm7::EngineHost {
    std::vector<uint16_t> messages;
    uint32_t resetPc = 0xFFFFFFFF;
    void ShowMessage(uint16_t number, bool) override { messages.push_back(number); }
    void CoreReset(const arm7::TArmRegisters& regs) override {
        resetPc = uint32_t(regs[arm7::TArmRegisters::PC]);
    }
    uint16_t CheckIdcode(int32_t idcode) override {
        return uint32_t(idcode) == sim::Arm7Board::kIdcode ? 0 : arm7::kMsgIdcodeMismatch;
    }
};

// A register as the host reads it: the core state fetched when the engine's copy is stale.
inline uint32_t HostReg(arm7::Arm7Engine& engine, size_t slot) {
    engine.EnsureCoreState();
    return uint32_t(engine.RegisterWord(slot));
}

inline void HostGo(arm7::Arm7Engine& engine) {
    engine.BeginRun();
    engine.GoOnce();
    engine.EndRun();
}

inline void HostStep(arm7::Arm7Engine& engine) {
    engine.BeginRun();
    engine.StepOnce();
    engine.EndRun();
}

}  // namespace arm7test

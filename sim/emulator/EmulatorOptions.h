// The emulator simulator's set-up as one text, "K=V,K=V,...", for the test hosts:
//   logic=A|B1|B2|X           the logic device
//   configured=0|1            whether it holds its configuration (and the identity names it)
//   monitor=current|stale|torn|minor15
//   answer=TEXT               the identify answer instead of "V1" (at most 64 characters)
//   serial=WORD  pod=WORD     the emulator's and the POD's serial words (decimal or 0x hex)
//   volt=N                    the target-voltage sample (0 to 65535)
//   pipes=ok|none|fail:K      pipes there, none, or the first K opens failing
//   late-reply=R              every reply only after R reads that bring nothing
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/Y6Model.h"

namespace sim {

struct EmulatorOptions {
    Y6Setup y6;
    bool pipesPresent = true;
    uint32_t failFirstOpens = 0;
    std::optional<std::string> answer;
    uint32_t lateReply = 0;
};

// False with a one-line reason in error when the text is not valid; out is then unchanged.
bool ParseEmulatorOptions(const std::string& text, EmulatorOptions& out, std::string& error);
// The pipe part of the options onto a simulator.
void ApplyPipeOptions(const EmulatorOptions& options, EmulatorSimulator& simulator);

}  // namespace sim

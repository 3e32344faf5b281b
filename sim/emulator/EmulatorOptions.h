// The emulator simulator's set-up as one text, "K=V,K=V,...", for the test hosts. The kind of
// emulator comes first in meaning wherever it stands:
//   kind=y6|rq                the Y6 emulator (default) or an RQ emulator
// For the Y6 emulator:
//   logic=A|B1|B2|X           the logic device
//   configured=0|1            whether it holds its configuration (and the identity names it)
//   monitor=current|stale|torn|minor15
//   serial=WORD  pod=WORD     the emulator's and the POD's serial words (decimal or 0x hex)
//   volt=N                    the target-voltage sample (0 to 65535)
// For an RQ emulator:
//   model=CODE serial=N built=YYYY-MM   its model code, serial number and build date
//   pod-row=ROW               the catalogue row of the POD it carries
//   idcode=ID                 its FPGA's IDCODE instead of the model's own
//   clock=3|4|6|unstable      the clock type its calibration reports
//   good=X/Y/FIRST-LAST+...   where a calibration sample is good (for d = 1)
//   never-stops               (no value) its CPU ignores breakpoints and break requests
//   state=fresh|current       a blank FPGA and parameter store (default), or already holding
//                             what its POD row asks for (the host makes it so)
// For both:
//   pipes=ok|none|fail:K      pipes there, none, or the first K opens failing
//   absent                    (no value) as pipes=none
//   never-v1                  (no value) the identify answer is never "V1"
//   answer=TEXT               the identify answer instead of "V1" (at most 64 characters)
//   late-reply=R              every reply only after R reads that bring nothing
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/RqModel.h"
#include "sim/emulator/Y6Model.h"

namespace sim {

enum class EmulatorKind { Y6, Rq };

struct EmulatorOptions {
    EmulatorKind kind = EmulatorKind::Y6;
    Y6Setup y6;
    RqSetup rq;
    uint32_t rqPodRow = 3;      // the catalogue row of the RQ emulator's POD
    bool rqCurrent = false;     // state=current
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

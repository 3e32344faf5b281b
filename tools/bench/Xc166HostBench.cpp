// TS_XC166 through its exports on the simulated probe and XC166 board, in round trips (one target
// command to the probe and its reply), each job beside the least for the same work:
//   a program loaded into PSRAM with plain writes (AG_MemAcc 2, in the host's 1 KB pieces): the
//     least is the read of the same bytes from a cold cache, 64 bytes a block; the load must cost
//     exactly that (a write is sent as the host gave it, nothing read back). The PSRAM holds
//     32 KB, so the program is 32 KB, not 64.
//   100 single steps of a two-instruction loop (AG_GoStep 2, one step a call): the least is the
//     sequence that arms, starts, polls and ends a step and reads the register block after it:
//       breakpoint set-up (prepare, 2 x select and offset, break control)          6
//       run indicator on                                                          1
//       step: prepare, break on the next instruction (5), step command, a poll    8
//       the run's poll that sees the halt                                         1
//       the pc, the breakpoint registers cleared (5), run indicator off           7
//       the register block: prepare, PSW, MDH-SP, R0-R15, DPP0-3, MRW-MSW,
//         QX0-QR1, IDX0-SPSEG, MAL-MAH                                             9
//     32 a step.
// Counts, never time. Exits 1 when a job costs more than its least (or, for the load, other than
// it), or when the target does not hold what the host was shown.
#include <cstdio>
#include <vector>

#include "link/agdi/AgdiHost.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "sim/ProbeSim.h"
#include "sim/xc166/Xc166Board.h"
#include "ui/ScriptedBackend.h"
#include "xc166-uvision/Xc166Driver.h"

namespace {

constexpr uint32_t kPsram = 0xE00000, kPsramSize = 0x8000;
constexpr uint32_t kHostPiece = 0x400;
constexpr uint32_t kReadBlock = 64;
constexpr size_t kSteps = 100;
constexpr size_t kLeastPerStep = 32;

struct Rig {
    sim::Xc166Board board;
    sim::ProbeSimulator probe;
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    ui::ScriptedBackend ui;
    platform::QuietHostWindow window;
    xc166::Xc166Driver driver{xc166::DriverSeams{probe, clock, codePage, files, ui, window}};
    uint32_t pcVariable = 0;

    bool Connect() {
        probe.attach(&board);
        tslink::TUvOptionsBlock block{};
        std::snprintf(block.optionText, sizeof block.optionText, "%s", "-O0 -H00(2018B083)");
        driver.EnumUv3167(&block, 2);
        driver.AG_Init(tslink::kAgHostWindow, reinterpret_cast<void*>(uintptr_t(1)));
        driver.AG_Init(tslink::kAgPcVariable, &pcVariable);
        tslink::TAgMemAttRecord record{};
        record.address = kPsram;
        record.length = 0x10000;
        driver.AG_MemAtt(1, 0, &record);
        return driver.AG_Init(tslink::kAgConnectGroup, nullptr) == 0;
    }
};

bool Row(const char* what, size_t trips, size_t least, bool equal) {
    const bool ok = equal ? trips == least : trips <= least;
    std::printf("%-44s %6zu round trips (least: %zu)%s\n", what, trips, least, ok ? "" : "  <- more than the least");
    return ok;
}

bool LoadIntoPsram(Rig& rig) {
    std::vector<uint8_t> program(kPsramSize);
    for (uint32_t i = 0; i < kPsramSize; ++i) program[i] = uint8_t(i * 13 + (i >> 8));
    rig.probe.ResetRecord();
    bool ok = true;
    for (uint32_t done = 0; done < kPsramSize; done += kHostPiece) {
        tslink::TAgMemAccRecord record{kPsram + done, 0};
        ok &= rig.driver.AG_MemAcc(xc166::kMemWrite, program.data() + done, &record, kHostPiece) == tslink::kAgOk;
    }
    const size_t written = rig.probe.RoundTrips();
    ok &= rig.board.Peek(kPsram, kPsramSize) == program;

    // The least: the same bytes read from a cold cache.
    rig.driver.Engine().Cache().InvalidateMemoryCache();
    rig.probe.ResetRecord();
    std::vector<uint8_t> back(kPsramSize);
    tslink::TAgMemAccRecord record{kPsram, 0};
    ok &= rig.driver.AG_MemAcc(xc166::kMemRead, back.data(), &record, kPsramSize) == tslink::kAgOk;
    const size_t read = rig.probe.RoundTrips();
    ok &= back == program && read == kPsramSize / kReadBlock;
    if (!ok) std::printf("  the load or its read did not give the program back\n");
    return Row("32 KB program into PSRAM with plain writes", written, read, true) && ok;
}

bool StepLoop(Rig& rig) {
    // loop: ADD R8,#1; JMPR cc_UC,loop
    rig.board.LoadImage(kPsram, {0x08, 0x81, 0x0D, 0xFE});
    uint32_t pc = kPsram;
    bool ok = rig.driver.AG_RegAcc(2, xc166::kRegPc, &pc) == tslink::kAgOk;
    const uint16_t r8 = rig.board.R(8);
    rig.probe.ResetRecord();
    for (size_t i = 0; i < kSteps; ++i) ok &= rig.driver.AG_GoStep(tslink::kGoStep, 1, nullptr) == tslink::kAgOk;
    const size_t trips = rig.probe.RoundTrips();
    // Fifty passes of the loop, and the host shown where the core stands.
    ok &= rig.board.R(8) == uint16_t(r8 + kSteps / 2) && rig.board.Pc() == kPsram && rig.pcVariable == kPsram;
    if (!ok) std::printf("  the steps did not run the loop as the host was shown\n");
    return Row("100 single steps of a loop", trips, kSteps * kLeastPerStep, false) && ok;
}

}  // namespace

int main() {
    Rig rig;
    if (!rig.Connect()) {
        std::printf("xc166 host bench: no connect\n");
        return 1;
    }
    bool ok = LoadIntoPsram(rig);
    ok &= StepLoop(rig);
    ok &= !rig.driver.Engine().LostConnection();
    return ok ? 0 : 1;
}

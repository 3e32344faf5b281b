// The host-call fuzzer of TS_XC166: uVision's calls into the driver, decoded from the input, against
// the simulated probe and XC166 board, with link faults at exchanges the input chooses and faults
// of the board (bad statuses, a core that ignores halts). The frame and its checks are
// HostCallFuzz.h's; the probe seam (exchange count, faults, the stop during a run) is
// ProbeLinkFuzz.h's.
//
// The input: the board's memory declared and one connect first, as uVision makes them; then,
// until the input ends, a byte that picks the next operation of kOperations (by its index, modulo
// the table's size) followed by what that operation takes.
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "link/probe/USBXC1662.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "sim/ProbeSim.h"
#include "sim/xc166/Xc166Board.h"
#include "tests/host-fuzz/HostCallFuzz.h"
#include "tests/host-fuzz/HostCallOps.h"
#include "tests/host-fuzz/ProbeLinkFuzz.h"
#include "tests/host-fuzz/TruthCheck.h"
#include "tools/asm166/Asm166.h"
#include "ui/Backend.h"
#include "ui/Form.h"
#include "xc166-uvision/Xc166Driver.h"

namespace {

using hostfuzz::Hex;
using hostfuzz::Input;
using tslink::TAgMemAttRecord;
using tslink::TUvBreakpoint;

// Small programs in PSRAM: a counting loop, a jump to itself, a call and return, and an opcode
// outside the board's table.
constexpr uint32_t kPsram = 0xE00000;
constexpr uint32_t kLoop = kPsram, kSelf = kPsram + 0x10, kCall = kPsram + 0x20, kUndefined = kPsram + 0x40;
const char* kPrograms = R"(
        org 0xE00000
loop:   add r8, #1
        jmpr cc_uc, loop
        org 0xE00010
self:   jmpr cc_uc, self
        org 0xE00020
call:   calla cc_uc, sub
        jmpr cc_uc, call
sub:    add r9, #1
        ret
        org 0xE00040
        dw 0x00FF
)";
const std::initializer_list<uint32_t> kPlaces = {kPsram, 0x00F000, 0x00FE00, 0x00C000, 0xC00000, 0xC10000,
                                                 0xFF0000};
constexpr const char* kOptions = "-O0 -G00(\"XC167\") -H00(2018B083) -I00(8)";
constexpr uint32_t kTop = 0xFFFFFF;

using hostfuzz::QuietUi;
using hostfuzz::ReadingWindow;

struct XcRig {
    // A step of a core the board holds back polls up to a hundred times before it is halted, and one
    // call may ask for 17 steps: bounded, but above the frame's default.
    hostfuzz::Watch watch{hostfuzz::Limits{64, 10000}};
    sim::Xc166Board board;
    sim::ProbeSimulator probe;
    hostfuzz::FuzzProbePort port{probe, watch};
    hostfuzz::FuzzClock clock{watch};
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    QuietUi ui;
    ReadingWindow window;
    xc166::Xc166Driver driver{xc166::DriverSeams{port, clock, codePage, files, ui, window}};
    std::deque<std::unique_ptr<TUvBreakpoint>> nodes;
    TUvBreakpoint* head = nullptr;
    uint32_t pcVariable = 0;

    static void* Callback(int32_t, void*) { return nullptr; }

    XcRig() {
        probe.attach(&board);
        for (const auto& chunk : asm166::AssembleOrThrow(kPrograms).chunks) board.LoadImage(chunk.address, chunk.bytes);
        port.SetProbe(driver.Probe(), [](uint8_t code) { return code == tslink::kXcReadWord; });
        hostfuzz::OpenAsHost(*this, &xc166::Xc166Driver::EnumUv3167, kOptions, &XcRig::Callback);
        for (uint32_t base : {0x000000u, 0xC00000u, 0xE00000u}) {
            TAgMemAttRecord record{};
            record.address = base;
            record.length = base == 0xC00000u ? 0x40000 : 0x10000;
            driver.AG_MemAtt(1, 0, &record);
        }
    }

    size_t CachePages() { return driver.Engine().Cache().AllocatedPages(); }
    std::vector<std::string> LinkFaults() { return probe.Faults(); }

    bool Executing() { return driver.Engine().Executing(); }
    void Run(uint32_t code, uint32_t* address, Input& in) { hostfuzz::RunWithStop(*this, port, code, address, in); }

    // The truth check (TruthCheck.h): the flash, the PSRAM and the DPRAM; SFRs change by themselves.
    hostfuzz::TruthState truth;
    bool TruthReady() {
        return !board.Running() && !board.LoaderRunning() && !Executing() && !driver.Engine().LostConnection();
    }
    uint32_t TargetPc() { return board.Pc(); }
    bool DriverPc(uint32_t& pc) { return driver.AG_RegAcc(1, xc166::kRegPc, &pc) == 0; }
    bool TargetBytes(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) {
        using M = sim::Xc166Memory;
        const uint64_t end = uint64_t(address) + length;
        auto inside = [&](uint32_t base, uint32_t size) { return address >= base && end <= uint64_t(base) + size; };
        if (!inside(M::kFlashBase, M::kFlashSize) && !inside(M::kPsramBase, M::kPsramSize) &&
            !inside(M::kDpramBase, M::kDpramSize))
            return false;
        bytes = board.Peek(address, length);
        return true;
    }
    bool DriverRead(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) {
        tslink::TAgMemAccRecord record{address, 0};
        return driver.AG_MemAcc(xc166::kMemRead, bytes.data(), &record, length) == 0;
    }
    std::vector<std::pair<uint32_t, uint32_t>> TruthWindows() { return {{kPsram, 0x40}, {0xC00000, 0x40}}; }
    bool WriteLands(uint32_t) { return true; }
    std::vector<hostfuzz::ViewExemption> ViewExemptions() { return {}; }
};


void Read(XcRig& rig, Input& in) { hostfuzz::ReadMemory(rig, in, {xc166::kMemRead, xc166::kMemReadUncached}, kPlaces, kTop); }
void Write(XcRig& rig, Input& in) { hostfuzz::WriteMemory(rig, in, {xc166::kMemWrite, xc166::kMemDownload}, kPlaces, kTop); }
void Download(XcRig& rig, Input& in) { hostfuzz::DownloadExport(rig, in, xc166::kMemDownload, kPlaces, kTop); }
void MemAccAnyCode(XcRig& rig, Input& in) { hostfuzz::MemAccAnyCode(rig, in, 16, kPlaces, kTop); }
void MemAtt(XcRig& rig, Input& in) { hostfuzz::MemAtt<uint16_t>(rig, in, 5, kPlaces, kTop); }
void SetBreakpoint(XcRig& rig, Input& in) {
    hostfuzz::SetBreakpoint(rig, in, {kLoop, kLoop + 2, kSelf, kCall, kCall + 8, kUndefined}, kPlaces, kTop);
}
void BreakpointQuery(XcRig& rig, Input& in) { hostfuzz::BreakpointQuery(rig, in, kPlaces, kTop); }

uint32_t RegisterNumber(Input& in) {
    return in.Below(4) == 0 ? in.Word() : in.OneOf<uint32_t>({0x100, 0x101, 0x108, 0x10F, 0x400, 0x402, 0x403, 0x500, 0x110, 0x404});
}

void ReadRegister(XcRig& rig, Input& in) { hostfuzz::ReadRegister(rig, in, RegisterNumber); }
void WriteRegister(XcRig& rig, Input& in) { hostfuzz::WriteRegister(rig, in, RegisterNumber); }

// The pc at one of the programs (or anywhere), through the register export.
void PlaceCore(XcRig& rig, Input& in) {
    uint32_t pc = in.Below(2) == 0 ? in.OneOf({kLoop, kSelf, kCall, kUndefined}) : in.Address(kPlaces, kTop);
    rig.watch.Detail(Hex(pc));
    rig.driver.AG_RegAcc(2, xc166::kRegPc, &pc);
}

void GoUntil(XcRig& rig, Input& in) { hostfuzz::GoUntilExport(rig, in, {kLoop + 2, kSelf, kCall + 8, 0xFFFFFFFFu}, kPlaces, kTop); }

// Link faults: a failed control call some calls ahead, or a reply of the wrong length to one of
// the XC166 commands 32 to 45.
void LinkFault(XcRig& rig, Input& in) { hostfuzz::LinkFaultOperation(rig, in, 32, 14); }

// The board's faults: a core that ignores halt requests, a bad status for a range of words, and
// how far the core runs per exchange.
void BoardFault(XcRig& rig, Input& in) {
    rig.board.SetIgnoreHaltRequests(in.Below(4) == 0);
    rig.board.SetInstructionsPerExchange(1 + in.Below(256));
    if (in.Below(4) == 0) {
        const uint32_t first = in.Address(kPlaces, kTop) & kTop;
        rig.board.SetAccessStatus(first, std::min(kTop, first + in.Below(64)), uint8_t(1 + in.Below(255)));
    } else {
        rig.board.ClearAccessStatus();
    }
}

const hostfuzz::Operation<XcRig> kOperations[] = {
    {"connect", hostfuzz::Connect<XcRig>},               // 0
    {"disconnect", hostfuzz::Disconnect<XcRig>},         // 1
    {"reset", hostfuzz::Reset<XcRig>},                   // 2
    {"read", Read},                     // 3
    {"write", Write},                   // 4
    {"memacc", MemAccAnyCode},          // 5
    {"memattr", MemAtt},                // 6
    {"bp-set", SetBreakpoint},          // 7
    {"bp-clear", hostfuzz::ClearBreakpoint<XcRig>},      // 8
    {"bp-query", BreakpointQuery},      // 9
    {"reg-read", ReadRegister},         // 10
    {"reg-write", WriteRegister},       // 11
    {"allreg", hostfuzz::AllRegisters<XcRig>},  // 12
    {"place", PlaceCore},               // 13
    {"step", hostfuzz::StepExport<XcRig>},                     // 14
    {"go", hostfuzz::GoExport<XcRig>},                         // 15
    {"go-until", GoUntil},              // 16
    {"stop", hostfuzz::StopWhileIdle<XcRig>},            // 17
    {"link-fault", LinkFault},          // 18
    {"board-fault", BoardFault},        // 19
    {"history", hostfuzz::History<XcRig>},               // 20
    {"download", Download},             // 21
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return hostfuzz::ConnectAndRun(data, size, kOperations);
}

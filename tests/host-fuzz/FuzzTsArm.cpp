// The host-call fuzzer of TS_ARM: uVision's calls into the driver, decoded from the input, against
// the simulated probe and ARM7 board, with link faults at exchanges the input chooses. The frame
// and its checks are HostCallFuzz.h's; the probe seam (exchange count, faults, the stop during a
// run) is ProbeLinkFuzz.h's.
//
// The input: one connect first, as uVision makes it; then, until the input ends, a byte that
// picks the next operation of kOperations (by its index, modulo the table's size) followed by
// what that operation takes.
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "arm7-uvision/Arm7Driver.h"
#include "arm7-uvision/RegViews.h"
#include "link/probe/USBArm7.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "sim/ProbeSim.h"
#include "sim/arm7/Arm7Board.h"
#include "tests/host-fuzz/ArmBankedTruth.h"
#include "tests/host-fuzz/HostCallFuzz.h"
#include "tests/host-fuzz/HostCallOps.h"
#include "tests/host-fuzz/ProbeLinkFuzz.h"
#include "tests/host-fuzz/TruthCheck.h"
#include "ui/Backend.h"
#include "ui/Form.h"

namespace {

using hostfuzz::Hex;
using hostfuzz::Input;
using tslink::TUvBreakpoint;

// Small programs in the board's RAM: an ARM loop, a Thumb loop and an undefined instruction.
constexpr uint32_t kRam = 0x40000000;
constexpr uint32_t kArmLoop = kRam, kThumbLoop = kRam + 0x10, kUndefined = kRam + 0x20;
const std::vector<uint8_t> kPrograms = {
    0x01, 0x00, 0x80, 0xE2, 0xFD, 0xFF, 0xFF, 0xEA, 0, 0, 0, 0, 0, 0, 0, 0,  // add r0, r0, #1; b .-4
    0x01, 0x30, 0xFD, 0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,              // adds r0, #1; b .-2
    0xF0, 0x00, 0xF0, 0xE7,                                                  // udf
};
const std::initializer_list<uint32_t> kPlaces = {kRam, kRam + 0xF000, 0x00000000, 0x00030000, 0xE0100000,
                                                 0xFFFF0000};
// One flash row over the upper half of the flash: plain writes there are read back.
constexpr const char* kOptions =
    "-O0 -G00(\"ARM7TDMI\") -H00(4F1F0F0F) -D00(00000080) -Q0\"BOARD256\" -L000020000 -N000020000 -M000000000";

struct ArmRig {
    hostfuzz::Watch watch{hostfuzz::Limits{}};
    sim::Arm7Board board;
    sim::ProbeSimulator probe;
    hostfuzz::FuzzProbePort port{probe, watch};
    hostfuzz::FuzzClock clock{watch};
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    hostfuzz::QuietUi ui;
    hostfuzz::ReadingWindow window;
    arm7::Arm7Driver driver{arm7::DriverSeams{port, clock, codePage, files, ui, window}};
    // The register views as the deliverable installs them; the host keeps their description.
    arm7::Arm7RegViews views{driver};
    tslink::TRegViewDesc view{};
    // The host's breakpoint list.
    std::deque<std::unique_ptr<TUvBreakpoint>> nodes;
    TUvBreakpoint* head = nullptr;
    uint32_t pcVariable = 0;

    static ArmRig*& Current() {
        static ArmRig* current = nullptr;
        return current;
    }
    // The host's callback: commands are read whole; there are no download records.
    static void* Callback(int32_t code, void* argument) {
        if (code == tslink::kHostCommand && argument && Current())
            Current()->window.read += std::strlen(static_cast<const char*>(argument));
        if (code == tslink::kHostRegisterView && argument && Current())
            Current()->view = *static_cast<const tslink::TRegViewDesc*>(argument);
        return nullptr;
    }
    static void Get(tslink::TUvRegItem* item, uint32_t code) {
        if (item) Current()->views.Views().RegViewGet(*item, code);
    }
    static int32_t Set(tslink::TUvRegItem* item, const uint64_t* value) {
        return item && value ? Current()->views.Views().RegViewSet(*item, *value) : 0;
    }

    ArmRig() {
        Current() = this;
        probe.attach(&board);
        board.LoadImage(kRam, kPrograms);
        port.SetProbe(driver.Probe(), [](uint8_t code) { return code == tslink::kCmdReadHaltStatus; });
        views.Install(&ArmRig::Get, &ArmRig::Set);
        views.SetPcVariable(&pcVariable);
        hostfuzz::OpenAsHost(*this, &arm7::Arm7Driver::EnumUvARM7, kOptions, &ArmRig::Callback);
    }
    ~ArmRig() { Current() = nullptr; }

    size_t CachePages() { return driver.Engine().Cache().AllocatedPages(); }
    std::vector<std::string> LinkFaults() { return probe.Faults(); }

    bool Executing() { return driver.Engine().Executing(); }
    void Run(uint32_t code, uint32_t* address, Input& in) { hostfuzz::RunWithStop(*this, port, code, address, in); }

    // The truth check (TruthCheck.h).
    hostfuzz::TruthState truth;
    bool TruthReady() { return board.Halted() && !Executing() && !driver.Engine().LostConnection(); }
    uint32_t TargetPc() { return board.CoreRegister(15); }
    bool DriverPc(uint32_t& pc) { return driver.AG_RegAcc(1, 15, &pc) == 0; }
    // Flash and RAM (elsewhere the board has nothing: writes vanish and reads are zeros, which no
    // driver can know better).
    bool TargetBytes(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) {
        return hostfuzz::ArmBoardBytes(board, truth, address, length, bytes);
    }
    bool CommandsMemory(uint32_t address, size_t length) {
        return hostfuzz::ArmCommandsMemory<sim::Arm7Board>(address, length);
    }
    bool DriverRead(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) {
        tslink::TAgMemAccRecord record{address, 0};
        return driver.AG_MemAcc(arm7::kMemRead, bytes.data(), &record, length) == 0;
    }
    std::vector<std::pair<uint32_t, uint32_t>> TruthWindows() { return {{kRam, 0x40}, {0, 0x40}}; }
    // A write answered with success is in the target where it keeps what is written: RAM, and the
    // flash of the configured row (read back there). Elsewhere the board keeps other bytes: the
    // flash outside the row, the flash controller's registers, addresses with nothing behind them.
    bool WriteLands(uint32_t address) {
        const bool ram = address - sim::Arm7Board::kRamBase < sim::Arm7Board::kRamSize;
        return ram || !arm7::FlashRowSpans(driver.Settings().settings, address, 1).empty();
    }
    // The current mode's registers as the register export shows them, the other modes' as the
    // register views do (the driver's block by the views' slots).
    void CompareBankedRegisters() {
        hostfuzz::CompareArmBankedRegisters(*this, [this](uint32_t mode, int number, uint32_t& value) {
            if (mode == 0) return driver.AG_RegAcc(1, uint32_t(number), &value) == 0;
            const uint8_t slot = number < 0 ? arm7::SpsrSlot(mode) : arm7::BankedSlot(uint32_t(number), mode);
            value = uint32_t(driver.Engine().Registers()[slot]);
            return true;
        });
    }
    std::vector<hostfuzz::ViewExemption> ViewExemptions() { return kViewExemptions; }
    static inline const std::vector<hostfuzz::ViewExemption> kViewExemptions = {};
};


void Read(ArmRig& rig, Input& in) { hostfuzz::ReadMemory(rig, in, {arm7::kMemRead, arm7::kMemReadUncached}, kPlaces); }
void Write(ArmRig& rig, Input& in) { hostfuzz::WriteMemory(rig, in, {arm7::kMemWrite, arm7::kMemDownload}, kPlaces); }
void Download(ArmRig& rig, Input& in) { hostfuzz::DownloadExport(rig, in, arm7::kMemDownload, kPlaces); }
void MemAccAnyCode(ArmRig& rig, Input& in) { hostfuzz::MemAccAnyCode(rig, in, 16, kPlaces); }
void MemAtt(ArmRig& rig, Input& in) { hostfuzz::MemAtt<uint32_t>(rig, in, 5, kPlaces); }
void SetBreakpoint(ArmRig& rig, Input& in) {
    hostfuzz::SetBreakpoint(rig, in, {kArmLoop, kArmLoop + 4, kThumbLoop, kThumbLoop + 2, kUndefined}, kPlaces);
}

uint32_t RegisterNumber(Input& in) {
    return in.Below(4) == 0 ? in.Word() : in.OneOf<uint32_t>({0, 1, 4, 8, 12, 13, 14, 15, 16, 17, 1280});
}

void ReadRegister(ArmRig& rig, Input& in) { hostfuzz::ReadRegister(rig, in, RegisterNumber); }

// A cpsr of one of the processor modes (ARM or Thumb state, interrupts as the input says).
uint32_t ModeCpsr(Input& in) {
    const uint32_t mode = in.OneOf<uint32_t>({0x10, 0x11, 0x12, 0x13, 0x17, 0x1B, 0x1F});
    return mode | (in.Below(4) == 0 ? 0x20 : 0) | (in.Flag() ? 0xC0 : 0);
}

// A change of mode through the register export's cpsr, or a write of r8..r14 in the mode it leaves.
void RegisterMode(ArmRig& rig, Input& in) {
    uint32_t number = arm7::kRegCpsr, value = 0;
    if (in.Flag()) {
        value = ModeCpsr(in);
    } else {
        number = in.OneOf<uint32_t>({8, 9, 12, 13, 14, arm7::kRegSpsr});
        value = in.Flag() ? in.Word() : in.OneOf<uint32_t>({kRam + 0x8000, kRam + 0xF000, 0x5D});
    }
    rig.watch.Detail(std::to_string(number) + " " + Hex(value));
    rig.driver.AG_RegAcc(2, number, &value);
}

// The register view's calls (any item, any code or value).
void View(ArmRig& rig, Input& in) { hostfuzz::RegisterViewCall(rig, in); }

// A change of mode through the view: the CPSR item or its M field, or an edit of a banked item.
void ViewMode(ArmRig& rig, Input& in) {
    tslink::TRegViewDesc& view = rig.view;
    if (!view.set || !view.items || view.itemCount <= 0) return;
    const uint16_t code = in.OneOf<uint16_t>({0x100, 0x108, 13, 14, 8, 0x15, 0x19, 0x1A, 0x17, 0x300});
    for (int32_t i = 0; i < view.itemCount; ++i) {
        tslink::TUvRegItem& item = view.items[i];
        if (item.item != code) continue;
        uint64_t value = code == 0x100 ? ModeCpsr(in) : code == 0x108 ? (ModeCpsr(in) & 0x1F) : in.Word();
        rig.watch.Detail(Hex(code) + " " + Hex(uint32_t(value)));
        view.set(&item, &value);
        return;
    }
}
void WriteRegister(ArmRig& rig, Input& in) { hostfuzz::WriteRegister(rig, in, RegisterNumber); }

// The pc and state of one of the programs (or anywhere), through the register export.
void PlaceCore(ArmRig& rig, Input& in) {
    const uint32_t where = in.Below(4);
    uint32_t cpsr = where == 1 ? 0xF3 : in.OneOf<uint32_t>({0xD3, 0x10, 0x1F, 0xD1, 0xD2, 0xD7, 0xDB});
    uint32_t pc = where == 0 ? kArmLoop : where == 1 ? kThumbLoop : where == 2 ? kUndefined : in.Address(kPlaces);
    rig.watch.Detail(Hex(pc) + " cpsr " + Hex(cpsr));
    rig.driver.AG_RegAcc(2, arm7::kRegCpsr, &cpsr);
    rig.driver.AG_RegAcc(2, 15, &pc);
}

void GoUntil(ArmRig& rig, Input& in) { hostfuzz::GoUntilExport(rig, in, {kArmLoop + 4, kThumbLoop + 2, 0xFFFFFFFFu}, kPlaces); }

// Link faults: a failed control call some calls ahead, or a reply of the wrong length.
void LinkFault(ArmRig& rig, Input& in) { hostfuzz::LinkFaultOperation(rig, in); }

// The board's faults: a core that ignores halt requests, and how far it runs between polls.
void BoardFault(ArmRig& rig, Input& in) { hostfuzz::CorePaceFault(rig.board, in); }

void BreakpointQuery(ArmRig& rig, Input& in) { hostfuzz::BreakpointQuery(rig, in, kPlaces); }

const hostfuzz::Operation<ArmRig> kOperations[] = {
    {"connect", hostfuzz::Connect<ArmRig>},               // 0
    {"disconnect", hostfuzz::Disconnect<ArmRig>},         // 1
    {"reset", hostfuzz::Reset<ArmRig>},                   // 2
    {"read", Read},                     // 3
    {"write", Write},                   // 4
    {"memacc", MemAccAnyCode},          // 5
    {"memattr", MemAtt},                // 6
    {"bp-set", SetBreakpoint},          // 7
    {"bp-clear", hostfuzz::ClearBreakpoint<ArmRig>},      // 8
    {"bp-query", BreakpointQuery},      // 9
    {"reg-read", ReadRegister},         // 10
    {"reg-write", WriteRegister},       // 11
    {"allreg", hostfuzz::AllRegisters<ArmRig>},  // 12
    {"place", PlaceCore},               // 13
    {"step", hostfuzz::StepExport<ArmRig>},                     // 14
    {"go", hostfuzz::GoExport<ArmRig>},                         // 15
    {"go-until", GoUntil},              // 16
    {"stop", hostfuzz::StopWhileIdle<ArmRig>},            // 17
    {"link-fault", LinkFault},          // 18
    {"board-fault", BoardFault},        // 19
    {"history", hostfuzz::History<ArmRig>},               // 20
    {"download", Download},             // 21
    {"reg-mode", RegisterMode},         // 22
    {"view", View},                     // 23
    {"view-mode", ViewMode},            // 24
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return hostfuzz::ConnectAndRun(data, size, kOperations);
}

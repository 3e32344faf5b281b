// The host-call fuzzer of TS_XC166: uVision's calls into the driver, decoded from the input, against
// the simulated probe and XC166 board, with link faults at exchanges the input chooses and faults
// of the board (bad statuses, a core that ignores halts). The frame and its checks are
// HostCallFuzz.h's; the probe seam (exchange count, faults, the stop during a run) is
// ProbeLinkFuzz.h's.
//
// The input: the board's memory declared and one connect first, as uVision makes them; then,
// until the input ends, a byte that picks the next operation of kOperations (by its index, modulo
// the table's size) followed by what that operation takes.
//
// Beside TruthCheck.h's check, after every call the registers that live in the board's memory are
// compared: R0-R15 at the board's CP and DPP0-3, as AG_RegAcc shows them, with the words the board
// holds there (and the register view's copy after each of its refreshes).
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
#include "xc166-uvision/Xc166RegViews.h"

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
// Manual device 0 is the board; one flash row, the flash above its first 64 KB up to its end (no
// algorithm file is there: a download into it fails at its flash steps). The truth check takes a
// write's place by its first byte; one that starts in the row can run on only past the flash,
// where it is not compared.
constexpr const char* kOptions =
    "-O0 -G00(\"XC167\") -H00(2018B083) -I00(8) -Q0\"XC256\" -L0C10000 -N030000 -M000000";
constexpr uint32_t kRowFirst = 0xC10000;
constexpr uint32_t kTop = 0xFFFFFF;
using M = sim::Xc166Memory;

// Where a plain write answered with success need not hold its bytes, and why.
const hostfuzz::ViewExemption kWritesThatDoNotLand[] = {
    {M::kFlashBase, kRowFirst - 1,
     "flash outside the row keeps its bytes (only the flash loader changes it); the write is answered with the "
     "link's status"},
    {M::kSfrBase, M::kSfrBase + M::kSfrSize - 1,
     "device registers keep only the bits the hardware holds (CP bit 0; T3IC's reserved bits 8-15 read 0)"},
};

// Register banks (CP values): in DPRAM, DSRAM, where nothing is, over the SFRs (R8 is CP), across
// the end of segment 0, and an odd value (the board keeps bit 0 clear).
const std::initializer_list<uint32_t> kBanks = {0xFC00, 0xFC20, 0xFBE0, 0xF600, 0xFDE0, 0xC000,
                                                0xEFE0, 0x0000, 0xFE00, 0xFFF0, 0xFC21};
// The SFRs of the register block the memory writes aim at (CP, SP and SPSEG, which move the bank
// and the stack, are written by the CP operations only).
const std::initializer_list<uint32_t> kBlockSfrs = {0xFE00, 0xFE02, 0xFE04, 0xFE06, 0xFE0C, 0xFE0E, 0xFF10, 0xFFDA,
                                                    0xFFDC, 0xFFDE, 0xFF08, 0xFF0A, 0xFE5C, 0xFE5E, 0xF000, 0xF006};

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
    xc166::Xc166RegViews views{driver};
    std::deque<std::unique_ptr<TUvBreakpoint>> nodes;
    TUvBreakpoint* head = nullptr;
    uint32_t pcVariable = 0;

    static void* Callback(int32_t, void*) { return nullptr; }

    XcRig() {
        probe.attach(&board);
        for (const auto& chunk : asm166::AssembleOrThrow(kPrograms).chunks) board.LoadImage(chunk.address, chunk.bytes);
        port.SetProbe(driver.Probe(), [](uint8_t code) { return code == tslink::kXcReadWord; });
        views.Install(nullptr, nullptr);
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

    // The truth check (TruthCheck.h): the flash, the PSRAM, the DPRAM and the SFRs (the ESFRs
    // hold the debug registers, which the driver's own run control changes behind the cache).
    hostfuzz::TruthState truth;
    bool TruthReady() {
        return !board.Running() && !board.LoaderRunning() && !Executing() && !driver.Engine().LostConnection();
    }
    uint32_t TargetPc() { return board.Pc(); }
    bool DriverPc(uint32_t& pc) { return driver.AG_RegAcc(1, xc166::kRegPc, &pc) == 0; }
    bool TargetBytes(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) {
        const uint64_t end = uint64_t(address) + length;
        auto inside = [&](uint32_t base, uint32_t size) { return address >= base && end <= uint64_t(base) + size; };
        if (!inside(M::kFlashBase, M::kFlashSize) && !inside(M::kPsramBase, M::kPsramSize) &&
            !inside(M::kDpramBase, M::kDpramSize) && !inside(M::kSfrBase, M::kSfrSize))
            return false;
        bytes = board.Peek(address, length);
        return true;
    }
    bool DriverRead(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) {
        tslink::TAgMemAccRecord record{address, 0};
        return driver.AG_MemAcc(xc166::kMemRead, bytes.data(), &record, length) == 0;
    }
    std::vector<std::pair<uint32_t, uint32_t>> TruthWindows() { return {{kPsram, 0x40}, {0xC00000, 0x40}}; }
    bool WriteLands(uint32_t address) {
        return !hostfuzz::ExemptionOf({std::begin(kWritesThatDoNotLand), std::end(kWritesThatDoNotLand)}, address);
    }
    std::vector<hostfuzz::ViewExemption> ViewExemptions() { return {}; }

    // The word the debugger reads at the bank's register n (as the core takes CP + 2n).
    uint32_t BoardGprAddress(unsigned n) { return (board.PeekWord(sim::Xc166Board::kCP) + 2 * n) & 0xFFFF; }
    uint16_t BoardGpr(unsigned n) { return board.PeekWord(BoardGprAddress(n)); }
    // The bank lies where every word keeps what is written: RAM or the plain SFR words. A register
    // edit is answered with the link's status and shown as written (the driver reads nothing
    // back), so a bank over memory that keeps other bytes (the flash, nothing, a device register)
    // shows the edit, not the memory: its registers are not compared.
    bool BankKeepsWrites() {
        auto in = [](uint32_t a, uint32_t base, uint32_t size) { return a - base < size; };
        for (unsigned n = 0; n < 16; ++n) {
            const uint32_t a = BoardGprAddress(n);
            const bool ram = in(a, M::kDsramBase, M::kDsramSize) || in(a, M::kDpramBase, M::kDpramSize);
            const bool plainSfr = in(a, M::kSfrBase, M::kSfrSize) && a != sim::Xc166Board::kT3IC;
            if (!ram && !plainSfr) return false;
        }
        return true;
    }
    uint16_t BoardDpp(unsigned n) { return board.PeekWord(sim::Xc166Board::kDPP0 + 2 * n); }
    void CompareRegister(const std::string& name, uint32_t shown, uint16_t target) {
        if (shown != target)
            watch.Fail(name + ": the driver " + Hex(shown) + ", the target " + Hex(target) + " (CP " +
                       Hex(board.PeekWord(sim::Xc166Board::kCP)) + ")");
    }
    // R0-R15 and DPP0-3 through AG_RegAcc, against the board.
    void CheckRegisters() {
        if (!TruthReady()) return;
        uint32_t r[16] = {}, dpp[4] = {};
        for (uint32_t n = 0; n < 16; ++n)
            if (driver.AG_RegAcc(1, xc166::kRegR0 + n, &r[n]) != 0) return;
        for (uint32_t n = 0; n < 4; ++n)
            if (driver.AG_RegAcc(1, xc166::kRegDpp0 + n, &dpp[n]) != 0) return;
        if (!TruthReady()) return;  // the link was lost on the way (and reported as such)
        for (unsigned n = 0; n < 16 && BankKeepsWrites(); ++n) CompareRegister("R" + std::to_string(n), r[n], BoardGpr(n));
        for (unsigned n = 0; n < 4; ++n) CompareRegister("DPP" + std::to_string(n), dpp[n], BoardDpp(n));
    }
    // The view's copy after a refresh, against the board.
    void CheckViewCopy() {
        if (!TruthReady() || views.Busy()) return;
        const xc166::XcRegisterBlock& copy = views.Copy();
        for (unsigned n = 0; n < 16 && BankKeepsWrites(); ++n)
            CompareRegister("the view's r" + std::to_string(n), copy.r[n], BoardGpr(n));
        for (unsigned n = 0; n < 4; ++n)
            CompareRegister("the view's dpp" + std::to_string(n), copy.dpp[n], BoardDpp(n));
    }
};

// Every operation is followed by the registers' check.
template <void (*Op)(XcRig&, Input&)>
void Checked(XcRig& rig, Input& in) {
    Op(rig, in);
    rig.CheckRegisters();
}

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

// A plain memory write the truth check looks for in the target when it is answered with success.
void WriteBytes(XcRig& rig, uint32_t address, std::vector<uint8_t> bytes) {
    rig.watch.Detail(Hex(address) + " " + std::to_string(bytes.size()));
    tslink::TAgMemAccRecord record{address, 0};
    if (rig.driver.AG_MemAcc(xc166::kMemWrite, bytes.data(), &record, uint32_t(bytes.size())) == 0)
        rig.truth.answered.push_back({address, bytes});
}

// CP written as memory: a bank of the list, now and then as a single byte.
void CpAsMemory(XcRig& rig, Input& in) {
    const uint16_t cp = uint16_t(in.OneOf(kBanks));
    if (in.Below(4) == 0)
        WriteBytes(rig, sim::Xc166Board::kCP + 1, {uint8_t(cp >> 8)});
    else
        WriteBytes(rig, sim::Xc166Board::kCP, {uint8_t(cp), uint8_t(cp >> 8)});
}

// CP edited in the register view.
void CpAsRegister(XcRig& rig, Input& in) {
    for (tslink::TUvRegItem& item : rig.views.View().Items()) {
        if (std::strncmp(item.name, "cp ", 3) != 0) continue;
        const uint32_t cp = in.OneOf(kBanks);
        rig.watch.Detail(Hex(cp));
        (void)rig.views.RegViewSet(item, cp);
        return;
    }
}

// Bytes into the register bank at the board's CP (at any byte of it) or into an SFR the block
// shows.
void RegisterFileWrite(XcRig& rig, Input& in) {
    uint32_t address;
    if (in.Flag())
        address = (rig.board.PeekWord(sim::Xc166Board::kCP) + in.Below(32)) & 0xFFFF;
    else
        address = in.OneOf(kBlockSfrs) + in.Below(2);
    WriteBytes(rig, address, in.Bytes(1 + in.Below(4)));
}

// The register view's callbacks: a refresh (then its copy checked), an item formatted, or an
// edit of any item with any value (CP's from the list of banks).
void View(XcRig& rig, Input& in) {
    std::vector<tslink::TUvRegItem>& items = rig.views.View().Items();
    tslink::TUvRegItem& item = items[in.Below(uint32_t(items.size()))];
    switch (in.Below(3)) {
        case 0:
            rig.watch.Detail("refresh");
            rig.views.RegViewGet(nullptr, 0x80000000u);
            rig.CheckViewCopy();
            break;
        case 1:
            rig.watch.Detail("format " + std::string(item.name, strnlen(item.name, sizeof item.name)));
            rig.views.RegViewGet(&item, 0);
            break;
        default: {
            const bool cp = std::strncmp(item.name, "cp ", 3) == 0;
            const uint32_t value = cp ? in.OneOf(kBanks) : in.Word();
            rig.watch.Detail("set " + std::string(item.name, strnlen(item.name, sizeof item.name)) + " " + Hex(value));
            (void)rig.views.RegViewSet(item, value);
            break;
        }
    }
}

const hostfuzz::Operation<XcRig> kOperations[] = {
    {"connect", Checked<hostfuzz::Connect<XcRig>>},           // 0
    {"disconnect", Checked<hostfuzz::Disconnect<XcRig>>},     // 1
    {"reset", Checked<hostfuzz::Reset<XcRig>>},               // 2
    {"read", Checked<Read>},                                  // 3
    {"write", Checked<Write>},                                // 4
    {"memacc", Checked<MemAccAnyCode>},                       // 5
    {"memattr", Checked<MemAtt>},                             // 6
    {"bp-set", Checked<SetBreakpoint>},                       // 7
    {"bp-clear", Checked<hostfuzz::ClearBreakpoint<XcRig>>},  // 8
    {"bp-query", Checked<BreakpointQuery>},                   // 9
    {"reg-read", Checked<ReadRegister>},                      // 10
    {"reg-write", Checked<WriteRegister>},                    // 11
    {"allreg", Checked<hostfuzz::AllRegisters<XcRig>>},       // 12
    {"place", Checked<PlaceCore>},                            // 13
    {"step", Checked<hostfuzz::StepExport<XcRig>>},           // 14
    {"go", Checked<hostfuzz::GoExport<XcRig>>},               // 15
    {"go-until", Checked<GoUntil>},                           // 16
    {"stop", Checked<hostfuzz::StopWhileIdle<XcRig>>},        // 17
    {"link-fault", Checked<LinkFault>},                       // 18
    {"board-fault", Checked<BoardFault>},                     // 19
    {"history", Checked<hostfuzz::History<XcRig>>},           // 20
    {"download", Checked<Download>},                          // 21
    {"cp-memory", Checked<CpAsMemory>},                       // 22
    {"cp-register", Checked<CpAsRegister>},                   // 23
    {"regfile-write", Checked<RegisterFileWrite>},            // 24
    {"view", Checked<View>},                                  // 25
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return hostfuzz::ConnectAndRun(data, size, kOperations);
}

// The RDI host's calls as the host-call fuzzers of the ADS drivers decode them: one table of
// operations for every ADS driver, over a rig that holds the driver (driver, with Arm()), its
// procedure vector (vec), the host interface (host), the host's store (toolConf), the simulated
// board (board), the Watch (watch), a port that calls a stop at a chosen run-loop poll
// (port.StopAtPoll, port.CancelStop), the driver's own link fault (LinkFault) and its entry points
// (EntryPoints). The frame and its checks are HostCallFuzz.h's.
//
// The input: one connect first (openagent and open, as the host makes them); then, until the
// input ends, a byte that picks the next operation of kRdiOperations (by its index, modulo the
// table's size) followed by what that operation takes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arm-ads/RdiEntryPoints.h"
#include "arm-ads/RdiRecords.h"
#include "arm-ads/RdiSettings.h"
#include "arm7/Arm7Settings.h"
#include "platform/ToolConf.h"
#include "sim/arm7/Arm7Board.h"
#include "tests/host-fuzz/ArmBankedTruth.h"
#include "tests/host-fuzz/HostCallFuzz.h"
#include "tests/host-fuzz/HostCallOps.h"
#include "tests/host-fuzz/TruthCheck.h"
#include "tests/host-fuzz/ProbeLinkFuzz.h"

namespace hostfuzz {

using namespace ads;

constexpr uint32_t kRam = 0x40000000;
// An ARM loop, a Thumb loop and an undefined instruction in the board's RAM.
inline const std::vector<uint8_t> kPrograms = {
    0x01, 0x00, 0x80, 0xE2, 0xFD, 0xFF, 0xFF, 0xEA, 0, 0, 0, 0, 0, 0, 0, 0,  // add r0, r0, #1; b .-4
    0x01, 0x30, 0xFD, 0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,              // adds r0, #1; b .-2
    0xF0, 0x00, 0xF0, 0xE7,                                                  // udf
};
inline const std::initializer_list<uint32_t> kPlaces = {kRam, kRam + 0xF000, 0x00000000, 0x00030000, 0xE0100000,
                                                 0xFFFF0000};
// One flash row over the whole flash: the download frame collects writes there (its algorithm
// file is not found, so info 2562 ends with the file error).
constexpr const char* kOptions =
    "-O0 -G00(\"ARM7TDMI\") -H00(4F1F0F0F) -D00(00000080) -F13824 -Q0\"BOARD256\" -L000000000 -N000040000 -M000000000";
// The longest read or write the calls make.
constexpr uint32_t kMaxTransfer = 0x12000;

// The frame's bounds for the RDI calls: a read or write of up to kMaxTransfer bytes may touch three
// cache pages (two whole ones and the ends of their neighbours).
inline Limits RdiLimits() {
    Limits limits;
    limits.pagesPerCall = 3;
    return limits;
}

// The host's side of a rig (a rig derives from it): its store with the driver's options, the
// host interface whose console output is counted, the driver's procedure vector, and quiet
// dialogs (QuietUi).
struct RdiHostSide {
    platform::MemoryToolConf toolConf;
    QuietUi ui;
    const TRDIProcVec* vec = nullptr;
    TRdiHostInterface host{};
    size_t consoleBytes = 0;

    RdiHostSide() {
        toolConf.tags[kTagOption] = kOptions;
        host.dbgprint = &RdiHostSide::Print;
        host.dbgarg = this;
    }
    RdiHostSide(const RdiHostSide&) = delete;
    RdiHostSide& operator=(const RdiHostSide&) = delete;
    // What the host does first with the driver's exports: Valid_RDI_DLL and the vector.
    void Start(const RdiExports& exports) {
        exports.Valid_RDI_DLL();
        vec = exports.GetRDIProcVec();
    }
    static int Print(void* self, const char* format, void*) {
        static_cast<RdiHostSide*>(self)->consoleBytes += std::strlen(format);
        return 0;
    }
};

// The truth check (TruthCheck.h) of both RDI drivers, on the ARM7 board: flash and RAM (elsewhere
// the board has nothing). Rig: board, vec, driver (its ArmDll).
template <class Rig>
struct RdiTruth {
    TruthState truth;
    Rig& self() { return static_cast<Rig&>(*this); }
    bool TruthReady() {
        auto& engine = self().driver.Arm().Engine();
        return self().board.Halted() && !engine.Executing() && !engine.LostConnection();
    }
    uint32_t TargetPc() { return self().board.CoreRegister(15); }
    bool DriverPc(uint32_t& pc) {
        ARMword words[18] = {};
        // The pc is mask bit 16 (bit 15 names no register).
        if (self().vec->CPUread(nullptr, 255, 1u << 16, words) != 0) return false;
        pc = words[0];
        return true;
    }
    bool TargetBytes(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) {
        return ArmBoardBytes(self().board, truth, address, length, bytes);
    }
    bool CommandsMemory(uint32_t address, size_t length) {
        return ArmCommandsMemory<sim::Arm7Board>(address, length);
    }
    bool DriverRead(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) {
        unsigned count = length;
        return self().vec->read(nullptr, address, bytes.data(), &count, 0) == 0 && count == length;
    }
    std::vector<std::pair<uint32_t, uint32_t>> TruthWindows() { return {{kRam, 0x40}, {0, 0x40}}; }
    std::vector<ViewExemption> ViewExemptions() { return {}; }
    // A write answered with success while the download windows collect is a record of the flash
    // download the host ends with info 2562 (a write outside every window answers 679). Otherwise
    // a write answered with success is in the target where it keeps what is written: RAM, and the
    // flash of the configured row (read back there). Elsewhere the board keeps other bytes: the
    // flash outside the rows and the flash controller's registers (TargetBytes compares neither
    // anyway), addresses with nothing behind them.
    bool WriteLands(uint32_t address) {
        auto& download = self().driver.Download();
        if (download.DownloadBegun() && download.WindowsActive()) return false;
        const bool ram = address - sim::Arm7Board::kRamBase < sim::Arm7Board::kRamSize;
        return ram || !arm7::FlashRowSpans(self().driver.Settings(), address, 1).empty();
    }
    // RDI's CPUread by mode (255: the current one): r8..r14 as bits 8..14, the spsr as bit 18.
    void CompareBankedRegisters() {
        CompareArmBankedRegisters(self(), [this](uint32_t mode, int number, uint32_t& value) {
            ARMword word = 0;
            const ARMword mask = 1u << (number < 0 ? 18 : number);
            if (self().vec->CPUread(nullptr, mode ? mode : 255, mask, &word) != 0) return false;
            value = word;
            return true;
        });
    }
};

template <class Rig>
void OpenAgent(Rig& rig, Input& in) {
    const unsigned type = in.OneOf<unsigned>({0, 1, 4, 8, 9, 12, in.Byte()});
    void* config = in.Below(4) == 0 ? nullptr : &rig.toolConf;
    rig.watch.Detail(std::to_string(type));
    RdiAgentHandle agent = nullptr;
    rig.vec->openagent(in.Flag() ? &agent : nullptr, type, config, in.Below(8) ? &rig.host : nullptr, nullptr);
    // A re-open neither connects nor resets: a register edit still waits for the next run.
    if (type & 1) rig.truth.callKeptRegisters = true;
}

template <class Rig>
void Open(Rig& rig, Input& in) {
    const unsigned type = in.OneOf<unsigned>({0, 1, 4, 8, in.Byte()});
    rig.watch.Detail(std::to_string(type));
    rig.vec->open(nullptr, type, &rig.toolConf, &rig.host, nullptr);
    if (type & 1) rig.truth.callKeptRegisters = true;
}

template <class Rig>
void Read(Rig& rig, Input& in) {
    const uint32_t address = in.Address(kPlaces), length = in.Length(kMaxTransfer);
    const unsigned access = in.Below(4) ? 0 : in.Below(16);
    rig.watch.Detail(Hex(address) + " " + std::to_string(length) + " access " + std::to_string(access));
    // Exactly the length asked for: a byte written past it is a sanitizer report.
    std::vector<uint8_t> buffer(length, kUntouched);
    unsigned count = length;
    const int r = rig.vec->read(nullptr, address, buffer.data(), &count, access);
    if (count > length) rig.watch.Fail("a read answered more bytes than asked for");
    if (r == 0 && uint64_t(address) + count > 0x100000000ull) rig.watch.Fail("a read ran past the top of the space");
}

template <class Rig>
void Write(Rig& rig, Input& in) {
    const uint32_t address = in.Address(kPlaces), length = in.Length(kMaxTransfer);
    rig.watch.Detail(Hex(address) + " " + std::to_string(length));
    std::vector<uint8_t> bytes = in.Bytes(length);
    unsigned count = length;
    const int r = rig.vec->write(nullptr, bytes.data(), address, &count, in.Below(8) ? 0 : in.Below(16));
    if (count > length) rig.watch.Fail("a write answered more bytes than it was given");
    if (r == 0) {
        bytes.resize(count);
        rig.truth.answered.push_back({address, bytes});
    }
}

inline unsigned Mode(Input& in) { return in.OneOf<unsigned>({255, 0x10, 0x11, 0x12, 0x13, 0x17, 0x1B, 0x1F, in.Byte()}); }

template <class Rig>
void CpuRead(Rig& rig, Input& in) {
    const unsigned mode = Mode(in);
    const ARMword mask = in.Flag() ? in.Word() : 0x7FFFF;
    rig.watch.Detail(Hex(mode) + " " + Hex(mask));
    // One word for each of the 18 registers a mask can name, and no more.
    std::vector<ARMword> words(18, 0);
    rig.vec->CPUread(nullptr, mode, mask, words.data());
}

template <class Rig>
void CpuWrite(Rig& rig, Input& in) {
    const unsigned mode = Mode(in);
    const ARMword mask = in.Flag() ? in.Word() : 1u << in.Below(19);
    std::vector<ARMword> words(18);
    for (ARMword& w : words) w = in.Flag() ? in.Word() : in.OneOf<ARMword>({kRam, kRam + 0x10, 0xD3, 0xF3, 0x10});
    rig.watch.Detail(Hex(mode) + " " + Hex(mask));
    rig.vec->CPUwrite(nullptr, mode, mask, words.data());
}

// A cpsr of one of the processor modes (ARM or Thumb state, interrupts as the input says).
inline uint32_t ModeCpsr(Input& in) {
    const uint32_t mode = in.OneOf<uint32_t>({0x10, 0x11, 0x12, 0x13, 0x17, 0x1B, 0x1F});
    return mode | (in.Below(4) == 0 ? 0x20 : 0) | (in.Flag() ? 0xC0 : 0);
}

// A change of mode through the cpsr (CPUwrite of register 17 in the current mode or a named one),
// or a write of a banked register (r8..r14 or the spsr) of a mode.
template <class Rig>
void CpuMode(Rig& rig, Input& in) {
    ARMword word = 0;
    unsigned mode = 255;
    ARMword mask = 0;
    if (in.Flag()) {
        mode = in.OneOf<unsigned>({255, 0x10, 0x13});
        mask = 1u << 17;
        word = ModeCpsr(in);
    } else {
        mode = Mode(in);
        mask = 1u << in.OneOf<unsigned>({8, 9, 12, 13, 14, 18});
        word = in.Flag() ? in.Word() : in.OneOf<ARMword>({kRam + 0x8000, kRam + 0xF000, 0x5D, 0xD3});
    }
    rig.watch.Detail(Hex(mode) + " " + Hex(mask) + " " + Hex(word));
    rig.vec->CPUwrite(nullptr, mode, mask, &word);
}

template <class Rig>
void SetBreak(Rig& rig, Input& in) {
    const uint32_t address = in.Flag() ? in.OneOf({kRam, kRam + 4, kRam + 0x10, kRam + 0x12, kRam + 0x20})
                                       : in.Address(kPlaces);
    const unsigned type = in.OneOf<unsigned>({0, 0x10, in.Byte()});
    rig.watch.Detail(Hex(address) + " type " + Hex(type));
    RdiPointHandle handle = 0;
    rig.vec->setbreak(nullptr, address, type, 0, nullptr, in.Below(8) ? &handle : nullptr);
}

template <class Rig>
void ClearBreak(Rig& rig, Input& in) {
    const RdiPointHandle handle = in.Flag() ? in.Below(4) : in.Word();
    rig.watch.Detail(std::to_string(handle));
    rig.vec->clearbreak(nullptr, handle);
}

// A run slot: a stop request (info 256) at the chosen status poll of its run loop (the rig's port
// calls it there).
template <class Rig>
void Run(Rig& rig, bool step, Input& in) {
    const uint32_t poll = 1 + in.Below(24);
    rig.watch.Detail("stop at poll " + std::to_string(poll));
    rig.port.StopAtPoll(poll, [&rig] {
        RdiInfoWord a = 0, b = 0;
        rig.vec->info(nullptr, kInfoStop, &a, &b);
    });
    RdiModuleHandle module = nullptr;
    RdiPointHandle point = 0;
    const int r = step ? rig.vec->step(nullptr, &module, 0, 1, &point) : rig.vec->execute(nullptr, &module, 0, &point);
    rig.port.CancelStop();
    if (rig.driver.Arm().Engine().Executing()) rig.watch.Fail("the run slot returned with the engine executing");
    if (r != 0 && r != kRdiBreakpointReached && r != kRdiUserInterrupt && r != kRdiLinkError && r != kRdiTargetError)
        rig.watch.Fail("a run slot answered " + std::to_string(r));
}

template <class Rig>
void Execute(Rig& rig, Input& in) { Run(rig, false, in); }
template <class Rig>
void Step(Rig& rig, Input& in) { Run(rig, true, in); }

template <class Rig>
void Info(Rig& rig, Input& in) {
    const unsigned code = in.Flag() ? in.OneOf<unsigned>({0, 1, 2, 22, 28, 50, 256, 1025, 2562, 35329}) : in.Word();
    rig.watch.Detail(std::to_string(code));
    // What info 28 copies is a whole target description: the host hands a buffer of that size.
    TRdiTargetDescription description{};
    RdiInfoWord a1 = in.Word(), a2 = 0;
    RdiInfoWord* second = code == kInfoDescription ? reinterpret_cast<RdiInfoWord*>(&description) : &a2;
    rig.vec->info(nullptr, code, in.Below(8) ? &a1 : nullptr, in.Below(8) ? second : nullptr);
    if (code == kInfoDescription && description.processorName && std::strlen(description.processorName) > 40)
        rig.watch.Fail("the processor name is longer than 40 characters");
}

template <class Rig>
void ErrMess(Rig& rig, Input& in) {
    const int error = in.Flag() ? int(in.OneOf<uint32_t>({256, 679, 700, 701, 702, 5, 142})) : int(in.Word());
    const int length = in.Flag() ? int(in.Below(40)) - 4 : int(in.Below(300));
    rig.watch.Detail(std::to_string(error) + " " + std::to_string(length));
    std::vector<char> buffer(length > 0 ? size_t(length) : 1, '#');
    rig.vec->errmess(nullptr, length > 0 ? buffer.data() : nullptr, length, error);
}

template <class Rig>
void LinkFault(Rig& rig, Input& in) { rig.LinkFault(in); }

template <class Rig>
void BoardFault(Rig& rig, Input& in) {
    rig.board.SetIgnoreHaltRequests(in.Below(4) == 0);
    rig.board.SetInstructionsPerPoll(1 + in.Below(256));
}

template <class Rig>
void Exports(Rig& rig, Input& in) {
    const RdiExports x = Rig::EntryPoints::Table();
    RdiInfoWord a = 0, b = 0;
    switch (in.Below(4)) {
    case 0: x.Info(nullptr, in.Word(), in.Flag() ? &a : nullptr, in.Flag() ? &b : nullptr); break;
    case 1: x.Valid_RDI_DLL(); break;
    case 2: x.Get_DLL_Description(); break;
    default: x.Download(&rig.toolConf, "C:\\image.axf"); break;
    }
}

template <class Rig>
constexpr Operation<Rig> kRdiOperations[] = {
    {"openagent", OpenAgent<Rig>},    // 0
    {"open", Open<Rig>},              // 1
    {"read", Read<Rig>},              // 2
    {"write", Write<Rig>},            // 3
    {"cpuread", CpuRead<Rig>},        // 4
    {"cpuwrite", CpuWrite<Rig>},      // 5
    {"setbreak", SetBreak<Rig>},      // 6
    {"clearbreak", ClearBreak<Rig>},  // 7
    {"execute", Execute<Rig>},        // 8
    {"step", Step<Rig>},              // 9
    {"info", Info<Rig>},              // 10
    {"errmess", ErrMess<Rig>},        // 11
    {"link-fault", LinkFault<Rig>},   // 12
    {"board-fault", BoardFault<Rig>}, // 13
    {"exports", Exports<Rig>},        // 14
    {"cpu-mode", CpuMode<Rig>},       // 15
};


// One input: the connect, then the decoded calls.
template <class Rig>
void RunRdiInput(Rig& rig, const uint8_t* data, size_t size) {
    Input input(data, size);
    rig.watch.Begin("connect");
    RdiAgentHandle agent = nullptr;
    rig.vec->openagent(&agent, 0, &rig.toolConf, &rig.host, nullptr);
    rig.vec->open(nullptr, 0, &rig.toolConf, &rig.host, nullptr);
    RunCalls(rig, input, kRdiOperations<Rig>);
}

}  // namespace hostfuzz

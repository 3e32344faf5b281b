// The host-call fuzzer of TS_ADS: the RDI host's calls into the driver's procedure vector and
// exports, decoded from the input, against the simulated probe and ARM7 board, with link faults at
// exchanges the input chooses. The frame and its checks are HostCallFuzz.h's; the probe seam
// (exchange count, faults, the stop during a run) is ProbeLinkFuzz.h's.
//
// The input: one connect first (openagent and open, as the host makes them); then, until the
// input ends, a byte that picks the next operation of kOperations (by its index, modulo the
// table's size) followed by what that operation takes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "arm-ads/TsAdsDriver.h"
#include "link/USBArm7.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/ToolConf.h"
#include "sim/ProbeSim.h"
#include "sim/arm7/Arm7Board.h"
#include "tests/host-fuzz/HostCallFuzz.h"
#include "tests/host-fuzz/HostCallOps.h"
#include "tests/host-fuzz/ProbeLinkFuzz.h"
#include "ui/Backend.h"
#include "ui/Form.h"

namespace {

using hostfuzz::Input;
using namespace ads;

constexpr uint32_t kRam = 0x40000000;
// An ARM loop, a Thumb loop and an undefined instruction in the board's RAM.
const std::vector<uint8_t> kPrograms = {
    0x01, 0x00, 0x80, 0xE2, 0xFD, 0xFF, 0xFF, 0xEA, 0, 0, 0, 0, 0, 0, 0, 0,  // add r0, r0, #1; b .-4
    0x01, 0x30, 0xFD, 0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,              // adds r0, #1; b .-2
    0xF0, 0x00, 0xF0, 0xE7,                                                  // udf
};
const std::initializer_list<uint32_t> kPlaces = {kRam, kRam + 0xF000, 0x00000000, 0x00030000, 0xE0100000,
                                                 0xFFFF0000};
// One flash row over the whole flash: the download frame collects writes there (its algorithm
// file is not found, so info 2562 ends with the file error).
constexpr const char* kOptions =
    "-O0 -G00(\"ARM7TDMI\") -H00(4F1F0F0F) -D00(00000080) -F13824 -Q0\"BOARD256\" -L000000000 -N000040000 -M000000000";
constexpr uint8_t kUntouched = 0xC5;

using hostfuzz::QuietUi;

struct AdsRig;
AdsRig*& Current() {
    static AdsRig* current = nullptr;
    return current;
}

struct AdsRig {
    hostfuzz::Watch watch{hostfuzz::Limits{}};
    sim::Arm7Board board;
    sim::ProbeSimulator probe;
    hostfuzz::FuzzProbePort port{probe, watch};
    hostfuzz::FuzzClock clock{watch};
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    platform::MemoryToolConf toolConf;
    QuietUi ui;
    TsAdsDriver driver{TsAdsSeams{port, clock, codePage, files, toolConf, ui}};
    const TRDIProcVec* vec = nullptr;
    TRdiHostInterface host{};
    size_t consoleBytes = 0;

    static int Print(void* self, const char* format, void*) {
        static_cast<AdsRig*>(self)->consoleBytes += std::strlen(format);
        return 0;
    }

    AdsRig() {
        Current() = this;
        probe.attach(&board);
        board.LoadImage(kRam, kPrograms);
        tslink::USBU2& u2 = driver.Probe();
        port.SetProbeBuffer(
            u2.TProbeBuffer(), tslink::USBU2::kProbeBufferSize, tslink::USBU2::kRequestOffset,
            [](uint8_t code) { return code == tslink::kCmdReadHaltStatus; }, [&u2] { return u2.ProbeLinkError(); });
        toolConf.tags[kTagOption] = kOptions;
        host.dbgprint = &AdsRig::Print;
        host.dbgarg = this;
        const RdiExports x = TsAdsEntryPoints::Table();
        x.Valid_RDI_DLL();
        vec = x.GetRDIProcVec();
    }
    ~AdsRig() { Current() = nullptr; }

    size_t CachePages() { return driver.Arm().Engine().Cache().AllocatedPages(); }
    std::vector<std::string> LinkFaults() {
        std::vector<std::string> faults = probe.Faults();
        faults.insert(faults.end(), toolConf.faults.begin(), toolConf.faults.end());
        return faults;
    }
    // A run slot: a stop request (info 256) at the chosen status poll of its run loop.
    void Run(bool step, Input& in) {
        const uint32_t poll = 1 + in.Below(24);
        watch.Detail("stop at poll " + std::to_string(poll));
        port.StopAtPoll(poll, [this] {
            RdiInfoWord a = 0, b = 0;
            vec->info(nullptr, kInfoStop, &a, &b);
        });
        RdiModuleHandle module = nullptr;
        RdiPointHandle point = 0;
        const int r = step ? vec->step(nullptr, &module, 0, 1, &point) : vec->execute(nullptr, &module, 0, &point);
        port.CancelStop();
        if (driver.Arm().Engine().Executing()) watch.Fail("the run slot returned with the engine executing");
        if (r != 0 && r != kRdiBreakpointReached && r != kRdiUserInterrupt && r != kRdiLinkError &&
            r != kRdiTargetError)
            watch.Fail("a run slot answered " + std::to_string(r));
    }
};

}  // namespace

namespace ads {
TsAdsDriver& TheTsAds() { return Current()->driver; }
}  // namespace ads

namespace {

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

void OpenAgent(AdsRig& rig, Input& in) {
    const unsigned type = in.OneOf<unsigned>({0, 1, 4, 8, 9, 12, in.Byte()});
    void* config = in.Below(4) == 0 ? nullptr : &rig.toolConf;
    rig.watch.Detail(std::to_string(type));
    RdiAgentHandle agent = nullptr;
    rig.vec->openagent(in.Flag() ? &agent : nullptr, type, config, in.Below(8) ? &rig.host : nullptr, nullptr);
}

void Open(AdsRig& rig, Input& in) {
    const unsigned type = in.OneOf<unsigned>({0, 1, 4, 8, in.Byte()});
    rig.watch.Detail(std::to_string(type));
    rig.vec->open(nullptr, type, &rig.toolConf, &rig.host, nullptr);
}

void Read(AdsRig& rig, Input& in) {
    const uint32_t address = in.Address(kPlaces), length = in.Length(0x12000);
    const unsigned access = in.Below(4) ? 0 : in.Below(16);
    rig.watch.Detail(Hex(address) + " " + std::to_string(length) + " access " + std::to_string(access));
    // Exactly the length asked for: a byte written past it is a sanitizer report.
    std::vector<uint8_t> buffer(length, kUntouched);
    unsigned count = length;
    const int r = rig.vec->read(nullptr, address, buffer.data(), &count, access);
    if (count > length) rig.watch.Fail("a read answered more bytes than asked for");
    if (r == 0 && uint64_t(address) + count > 0x100000000ull) rig.watch.Fail("a read ran past the top of the space");
}

void Write(AdsRig& rig, Input& in) {
    const uint32_t address = in.Address(kPlaces), length = in.Length(0x12000);
    rig.watch.Detail(Hex(address) + " " + std::to_string(length));
    std::vector<uint8_t> bytes = in.Bytes(length);
    unsigned count = length;
    rig.vec->write(nullptr, bytes.data(), address, &count, in.Below(8) ? 0 : in.Below(16));
    if (count > length) rig.watch.Fail("a write answered more bytes than it was given");
}

unsigned Mode(Input& in) { return in.OneOf<unsigned>({255, 0x10, 0x11, 0x12, 0x13, 0x17, 0x1B, 0x1F, in.Byte()}); }

void CpuRead(AdsRig& rig, Input& in) {
    const unsigned mode = Mode(in);
    const ARMword mask = in.Flag() ? in.Word() : 0x7FFFF;
    rig.watch.Detail(Hex(mode) + " " + Hex(mask));
    // One word for each of the 18 registers a mask can name, and no more.
    std::vector<ARMword> words(18, 0);
    rig.vec->CPUread(nullptr, mode, mask, words.data());
}

void CpuWrite(AdsRig& rig, Input& in) {
    const unsigned mode = Mode(in);
    const ARMword mask = in.Flag() ? in.Word() : 1u << in.Below(19);
    std::vector<ARMword> words(18);
    for (ARMword& w : words) w = in.Flag() ? in.Word() : in.OneOf<ARMword>({kRam, kRam + 0x10, 0xD3, 0xF3, 0x10});
    rig.watch.Detail(Hex(mode) + " " + Hex(mask));
    rig.vec->CPUwrite(nullptr, mode, mask, words.data());
}

void SetBreak(AdsRig& rig, Input& in) {
    const uint32_t address = in.Flag() ? in.OneOf({kRam, kRam + 4, kRam + 0x10, kRam + 0x12, kRam + 0x20})
                                       : in.Address(kPlaces);
    const unsigned type = in.OneOf<unsigned>({0, 0x10, in.Byte()});
    rig.watch.Detail(Hex(address) + " type " + Hex(type));
    RdiPointHandle handle = 0;
    rig.vec->setbreak(nullptr, address, type, 0, nullptr, in.Below(8) ? &handle : nullptr);
}

void ClearBreak(AdsRig& rig, Input& in) {
    const RdiPointHandle handle = in.Flag() ? in.Below(4) : in.Word();
    rig.watch.Detail(std::to_string(handle));
    rig.vec->clearbreak(nullptr, handle);
}

void Execute(AdsRig& rig, Input& in) { rig.Run(false, in); }
void Step(AdsRig& rig, Input& in) { rig.Run(true, in); }

void Info(AdsRig& rig, Input& in) {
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

void ErrMess(AdsRig& rig, Input& in) {
    const int error = in.Flag() ? int(in.OneOf<uint32_t>({256, 679, 700, 701, 702, 5, 142})) : int(in.Word());
    const int length = in.Flag() ? int(in.Below(40)) - 4 : int(in.Below(300));
    rig.watch.Detail(std::to_string(error) + " " + std::to_string(length));
    std::vector<char> buffer(length > 0 ? size_t(length) : 1, '#');
    rig.vec->errmess(nullptr, length > 0 ? buffer.data() : nullptr, length, error);
}

void LinkFault(AdsRig& rig, Input& in) { hostfuzz::LinkFaultOperation(rig, in); }

void BoardFault(AdsRig& rig, Input& in) {
    rig.board.SetIgnoreHaltRequests(in.Below(4) == 0);
    rig.board.SetInstructionsPerPoll(1 + in.Below(256));
}

void Exports(AdsRig& rig, Input& in) {
    const RdiExports x = TsAdsEntryPoints::Table();
    RdiInfoWord a = 0, b = 0;
    switch (in.Below(4)) {
    case 0: x.Info(nullptr, in.Word(), in.Flag() ? &a : nullptr, in.Flag() ? &b : nullptr); break;
    case 1: x.Valid_RDI_DLL(); break;
    case 2: x.Get_DLL_Description(); break;
    default: x.Download(&rig.toolConf, "C:\\image.axf"); break;
    }
}

const hostfuzz::Operation<AdsRig> kOperations[] = {
    {"openagent", OpenAgent},    // 0
    {"open", Open},              // 1
    {"read", Read},              // 2
    {"write", Write},            // 3
    {"cpuread", CpuRead},        // 4
    {"cpuwrite", CpuWrite},      // 5
    {"setbreak", SetBreak},      // 6
    {"clearbreak", ClearBreak},  // 7
    {"execute", Execute},        // 8
    {"step", Step},              // 9
    {"info", Info},              // 10
    {"errmess", ErrMess},        // 11
    {"link-fault", LinkFault},   // 12
    {"board-fault", BoardFault}, // 13
    {"exports", Exports},        // 14
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AdsRig rig;
    Input input(data, size);
    rig.watch.Begin("connect");
    RdiAgentHandle agent = nullptr;
    rig.vec->openagent(&agent, 0, &rig.toolConf, &rig.host, nullptr);
    rig.vec->open(nullptr, 0, &rig.toolConf, &rig.host, nullptr);
    hostfuzz::RunCalls(rig, input, kOperations);
    return 0;
}

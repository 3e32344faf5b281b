// The host-call operations of the 8051 probe drivers' fuzzers (TS_XC800, TS_LPC950): uVision's
// memory, attribute, breakpoint, register and run calls decoded from the input, over a rig that
// names its program's loop and undefined opcode (kLoop, kUndefined) and the addresses it aims at
// (kPlaces), and delivers a run's stop (Run).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "link/AgdiHost.h"
#include "platform/Files.h"
#include "tests/host-fuzz/HostCallFuzz.h"
#include "tests/host-fuzz/HostCallOps.h"

namespace hostfuzz::mcs51ops {

using tslink::TAgMemAccRecord;
using tslink::TAgMemAttRecord;
using tslink::TUvBreakpoint;

// JTAG.INI is not needed in manual configuration: no file is there.
class NoFiles : public platform::Files {
public:
    std::optional<std::vector<uint8_t>> ReadAll(const std::string&) override { return std::nullopt; }
    bool WriteAll(const std::string&, const std::vector<uint8_t>&) override { return false; }
    bool Exists(const std::string&) override { return false; }
    bool IsDirectory(const std::string&) override { return false; }
    std::vector<std::string> List(const std::string&, const std::string&) override { return {}; }
    std::vector<std::string> ListFolders(const std::string&) override { return {}; }
    bool Rename(const std::string&, const std::string&) override { return false; }
    bool Remove(const std::string&) override { return false; }
    bool MakeFolder(const std::string&) override { return false; }
    bool DriveReady(char) override { return false; }
};

// What every 8051 fuzz rig does alike: the host's hand-overs after the option string, the cache
// pages and link faults the frame checks, and a run whose stop comes at a chosen poll.
template <class Rig>
void HandOver(Rig& rig, const char* options, void* (*callback)(int32_t, void*)) {
    tslink::TUvOptionsBlock block{};
    std::snprintf(block.optionText, sizeof block.optionText, "%s", options);
    rig.driver.EnumUv351(&block, 2);
    rig.driver.AG_Init(tslink::kAgHostWindow, reinterpret_cast<void*>(uintptr_t(0x5150)));
    rig.driver.AG_Init(tslink::kAgBreakpointList, &rig.head);
    rig.driver.AG_Init(tslink::kAgPcVariable, &rig.pcVariable);
    rig.driver.AG_Init(tslink::kAgMessageNumber, reinterpret_cast<void*>(uintptr_t(0x470)));
    rig.driver.AG_Init(tslink::kAgHostCallback, reinterpret_cast<void*>(callback));
}

template <class Rig>
size_t CachePages(Rig& rig) {
    return rig.driver.Engine().Cache().Store().AllocatedPages();
}

template <class Rig>
std::vector<std::string> LinkFaults(Rig& rig) {
    std::vector<std::string> faults = rig.probe.Faults();
    for (const std::string& f : rig.target.Faults()) faults.push_back(f);
    return faults;
}

template <class Rig>
void RunWithStop(Rig& rig, uint32_t code, uint32_t* address, Input& in) {
    const uint32_t poll = 1 + in.Below(24);
    rig.watch.Detail("stop at poll " + std::to_string(poll));
    rig.port.StopAtPoll(poll, [&rig] { rig.driver.AG_GoStep(tslink::kGoStop, 0, nullptr); });
    rig.driver.AG_GoStep(code, 0, address);
    rig.port.CancelStop();
    if (rig.driver.Engine().Run().Executing()) rig.watch.Fail("the run export returned with the engine executing");
}

constexpr size_t kMaxBreakpoints8051 = 8;
constexpr uint8_t kUntouched8051 = 0xC5;

template <class Rig>
void Read(Rig& rig, Input& in) {
    const uint32_t code = in.OneOf<uint32_t>({1, 4});
    const uint32_t address = in.Address(Rig::kPlaces), length = in.Length(0x10000);
    rig.watch.Detail(std::to_string(code) + " " + Hex(address) + " " + std::to_string(length));
    std::vector<uint8_t> buffer(length, kUntouched8051);
    TAgMemAccRecord record{address, 0};
    rig.driver.AG_MemAcc(code, buffer.data(), &record, length);
    // Nothing past the top of the address's 64 KB space is touched.
    const uint64_t inside = std::min<uint64_t>(length, 0x10000 - (address & 0xFFFF));
    for (uint64_t i = inside; i < length; ++i)
        if (buffer[size_t(i)] != kUntouched8051) rig.watch.Fail("a read wrote a byte past the top of its space");
}

template <class Rig>
void Write(Rig& rig, Input& in) {
    const uint32_t code = in.OneOf<uint32_t>({2, 3});
    const uint32_t address = in.Address(Rig::kPlaces), length = in.Length(0x10000);
    rig.watch.Detail(std::to_string(code) + " " + Hex(address) + " " + std::to_string(length));
    std::vector<uint8_t> bytes = in.Bytes(length);
    TAgMemAccRecord record{address, 0};
    rig.driver.AG_MemAcc(code, bytes.data(), &record, length);
}

template <class Rig>
void MemAccAnyCode(Rig& rig, Input& in) {
    const uint32_t code = in.Below(8), address = in.Address(Rig::kPlaces), length = in.Length(0x10000);
    rig.watch.Detail(std::to_string(code) + " " + Hex(address) + " " + std::to_string(length));
    std::vector<uint8_t> buffer(length, kUntouched8051);
    TAgMemAccRecord record{address, in.Word()};
    rig.driver.AG_MemAcc(code, in.Flag() ? buffer.data() : nullptr, &record, length);
}

template <class Rig>
void MemAtt(Rig& rig, Input& in) {
    const uint32_t code = in.Below(4);
    const uint32_t bits = in.Flag() ? in.Word() : in.Byte();
    TAgMemAttRecord record{};
    record.address = in.Address(Rig::kPlaces);
    record.length = in.Flag() ? in.Word() : in.Length(0x10000);
    rig.watch.Detail(std::to_string(code) + " " + Hex(bits) + " " + Hex(record.address) + " " + Hex(record.length));
    // The host reads and writes the 16-bit word it was handed.
    if (rig.driver.AG_MemAtt(code, bits, &record) == tslink::kAgOk && code == 2 && record.attributeWord)
        *reinterpret_cast<uint16_t*>(record.attributeWord) |= 0;
}

template <class Rig>
void SetBreakpoint(Rig& rig, Input& in) {
    if (rig.nodes.size() >= kMaxBreakpoints8051) return;
    auto node = std::make_unique<TUvBreakpoint>();
    node->address = in.Flag() ? in.OneOf<uint32_t>({Rig::kLoop, Rig::kLoop + 2, Rig::kLoop + 4, Rig::kLoop & 0xFFFF,
                                                    Rig::kUndefined})
                              : in.Address(Rig::kPlaces);
    node->flags = (in.Flag() ? tslink::kBpEnabled : 0) | in.Below(3);
    node->count = int32_t(in.Below(4));
    rig.watch.Detail(Hex(node->address) + " flags " + Hex(node->flags) + " count " + std::to_string(node->count));
    TUvBreakpoint* bp = node.get();
    if (!rig.driver.AG_BreakFunc(5, 0, &bp->address, bp)) return;
    rig.nodes.push_back(std::move(node));
    hostfuzz::Relink(rig);
    uint32_t address = bp->address;
    rig.driver.AG_BreakFunc(1, 0, &address, bp);
    rig.driver.AG_Init(tslink::kAgBreakpointsChanged1, nullptr);
}

inline uint32_t RegisterNumber(Input& in) {
    return in.Below(4) == 0 ? in.Word() : in.OneOf<uint32_t>({0, 3, 7, 8, 20, 24, 0x500});
}

template <class Rig>
void ReadRegister(Rig& rig, Input& in) {
    uint32_t number = RegisterNumber(in), value = 0;
    rig.watch.Detail(std::to_string(number));
    rig.driver.AG_RegAcc(in.Below(4), number, in.Below(8) == 0 ? nullptr : &value);
}

template <class Rig>
void WriteRegister(Rig& rig, Input& in) {
    uint32_t number = RegisterNumber(in), value = in.Flag() ? in.Word() : (Rig::kLoop + in.Below(8));
    rig.watch.Detail(std::to_string(number) + " " + Hex(value));
    rig.driver.AG_RegAcc(2, number, &value);
}

template <class Rig>
void Step(Rig& rig, Input& in) {
    const uint32_t count = in.OneOf<uint32_t>({1, 1, 2, 3, 5, 17});
    rig.watch.Detail(std::to_string(count));
    rig.driver.AG_GoStep(tslink::kGoStep, count, nullptr);
    if (rig.driver.Engine().Run().Executing()) rig.watch.Fail("the step export returned with the engine executing");
}

template <class Rig>
void Go(Rig& rig, Input& in) { rig.Run(tslink::kGoRun, nullptr, in); }

template <class Rig>
void GoUntil(Rig& rig, Input& in) {
    uint32_t address =
        in.Flag() ? in.OneOf<uint32_t>({Rig::kLoop + 2, Rig::kLoop & 0xFFFF, 0xFFFFFFFFu}) : in.Address(Rig::kPlaces);
    rig.watch.Detail(Hex(address));
    rig.Run(tslink::kGoUntil, &address, in);
}

template <class Rig>
void BreakpointQuery8051(Rig& rig, Input& in) { hostfuzz::BreakpointQuery(rig, in, Rig::kPlaces); }

}  // namespace hostfuzz::mcs51ops

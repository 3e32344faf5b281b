// The truth check of the host-call fuzzers: after each call, while the simulated target is halted
// and the link stands, what the driver hands the host is what the target holds (every read the
// driver answers is compared with the target), and a write the driver answered with success is in
// the target where the target keeps what is written. A write answered with success need not read
// back where the target keeps other bytes: device registers (a status bit that a written one
// clears), flash outside the configured rows (only its controller changes it), and addresses with
// nothing behind them; the driver answers such a write with the link's status, as the host asks.
//
// A rig that takes part answers
//   - TruthReady(): the target is halted, the driver runs nothing and its link stands;
//   - TargetPc() and DriverPc(pc) (false when the driver refuses the read);
//   - TargetBytes(address, length, bytes): the simulator's own bytes (false: no memory there);
//   - DriverRead(address, length, bytes): the driver's read export answered with success;
//   - TruthWindows(): the ranges compared after every call (beside the last write's);
//   - ViewExemptions(): the places where the view may differ from the target by design, each
//     with its reason (see the fuzzer's table);
//   - WriteLands(address): false where a write answered with success is not what the target
//     holds afterwards by design: memory that keeps other bytes (device registers, flash outside
//     the rows, nothing there), or a write that reaches the target later (a record of a flash
//     download the host ends afterwards);
//   - optionally CompareBankedRegisters(): the registers each processor mode keeps of its own,
//     compared with the target's whenever no register edit waits for the next run;
// and keeps `truth`, a TruthState (the shared write operation fills its writes).
//
// Register edits reach the core when the next run starts (the drivers write their copy back then,
// as uVision and the probe expect): from an edit until the next run or reset the pc is not
// compared.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/host-fuzz/HostCallFuzz.h"

namespace hostfuzz {

// A range where what the driver shows may differ from the target, and why.
struct ViewExemption {
    uint32_t first, last;
    const char* why;
};

struct AnsweredWrite {
    uint32_t address;
    std::vector<uint8_t> bytes;
};

inline const ViewExemption* ExemptionOf(const std::vector<ViewExemption>& table, uint32_t address) {
    for (const ViewExemption& e : table)
        if (address >= e.first && address <= e.last) return &e;
    return nullptr;
}

// Compares the driver's bytes (or a write's) with the target's; the first difference fails the
// run, naming the address and both values.
template <class Rig>
void CompareWithTarget(Rig& rig, uint32_t address, const std::vector<uint8_t>& shown, const char* what) {
    std::vector<uint8_t> truth;
    if (!rig.TargetBytes(address, uint32_t(shown.size()), truth)) return;
    const std::vector<ViewExemption> exempt = rig.ViewExemptions();
    for (size_t i = 0; i < shown.size() && i < truth.size(); ++i) {
        const uint32_t a = uint32_t(address + i);
        if (shown[i] == truth[i] || ExemptionOf(exempt, a)) continue;
        rig.watch.Fail(std::string(what) + " at " + Hex(a) + ": the driver " + Hex(shown[i]) + ", the target " +
                       Hex(truth[i]));
    }
}

// What the check carries from call to call.
struct TruthState {
    // The plain writes of the last call the driver answered with success.
    std::vector<AnsweredWrite> answered;
    // A register edit waits for the next run.
    bool registersEdited = false;
    // The last call, though named as one that reads the core anew, left the registers as they
    // were (an RDI re-open): an edit still waits.
    bool callKeptRegisters = false;
    // A write answered with success reached a device register whose command changes other memory
    // (the ARM7 board's flash controller programs and erases flash) since the last run, reset or
    // connect. A debugger sees nothing of that: the driver shows the bytes it read before until the
    // next run clears its cache, and the rig compares none of that memory meanwhile.
    bool memoryCommanded = false;
};

// Whether a write at address of length bytes reaches a register that changes other memory (a rig
// without one: never).
template <class Rig>
auto CommandsMemory(Rig& rig, uint32_t address, size_t length, int) -> decltype(rig.CommandsMemory(address, length)) {
    return rig.CommandsMemory(address, length);
}
template <class Rig>
bool CommandsMemory(Rig&, uint32_t, size_t, long) {
    return false;
}

// The banked registers of a rig that keeps them (ARM7), compared when no edit waits for a run.
template <class Rig>
auto CompareBankedRegisters(Rig& rig, int) -> decltype(rig.CompareBankedRegisters(), void()) {
    rig.CompareBankedRegisters();
}
template <class Rig>
void CompareBankedRegisters(Rig&, long) {}

inline bool OneOfNames(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

template <class Rig>
void CheckTruth(Rig& rig, const std::string& call) {
    TruthState& state = rig.truth;
    // (the read operations pass any AG_RegAcc code, a write among them)
    if (OneOfNames(call, {"reg-write", "reg-read", "place", "allreg", "all-reg", "view", "cpuwrite", "memacc",
                          "reg-mode", "view-mode", "cpu-mode"}))
        state.registersEdited = true;
    if (OneOfNames(call, {"step", "go", "go-until", "execute", "reset", "connect", "disconnect", "open", "openagent"}) &&
        !state.callKeptRegisters) {
        state.registersEdited = false;
        state.memoryCommanded = false;
    }
    state.callKeptRegisters = false;
    std::vector<AnsweredWrite> written;
    written.swap(state.answered);
    for (const AnsweredWrite& w : written)
        if (CommandsMemory(rig, w.address, w.bytes.size(), 0)) state.memoryCommanded = true;
    if (!rig.TruthReady()) return;
    for (const AnsweredWrite& w : written)
        if (rig.WriteLands(w.address)) CompareWithTarget(rig, w.address, w.bytes, "a write answered with success");
    uint32_t pc = 0;
    if (!state.registersEdited && rig.DriverPc(pc) && rig.TruthReady() && pc != rig.TargetPc())
        rig.watch.Fail("the pc: the driver " + Hex(pc) + ", the target " + Hex(rig.TargetPc()));
    if (!state.registersEdited && rig.TruthReady()) CompareBankedRegisters(rig, 0);
    std::vector<AnsweredWrite> windows;
    for (const AnsweredWrite& w : written) windows.push_back({w.address, std::vector<uint8_t>(w.bytes.size())});
    for (const auto& [address, length] : rig.TruthWindows())
        windows.push_back({address, std::vector<uint8_t>(length)});
    for (AnsweredWrite& w : windows) {
        if (!rig.TruthReady()) return;
        if (w.bytes.empty() || !rig.DriverRead(w.address, uint32_t(w.bytes.size()), w.bytes)) continue;
        // A link lost during the read was reported as such (the lost-link message): its bytes
        // are not compared.
        if (!rig.TruthReady()) return;
        CompareWithTarget(rig, w.address, w.bytes, "a read answered with success");
    }
}

}  // namespace hostfuzz

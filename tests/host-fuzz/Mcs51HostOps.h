// The calls the host-call fuzzers of the 8051 drivers decode alike: memory in the 8051 address
// form, attributes, breakpoints, the register numbers of AG_RegAcc, the register view, writes into
// the register banks and steps. A rig for these is one of HostCallOps.h's (driver, watch, nodes,
// head) and an Mcs51Truth; places are the addresses that matter to its target.
//
// R0-R7 live in internal RAM, in the bank the PSW selects. The calls that may write registers, the
// PSW or internal RAM check that the target's internal RAM changed only where the host wrote, and
// the truth check compares R0-R7 with the target after every call. A driver may keep the host's
// register edits for the next run (which writes its copy back, as uVision and the probe expect);
// such a rig answers EditsWaitForRun() true, and the host's edits since the last run, reset or
// connect stand for the target's bytes until then.
#pragma once
#include <algorithm>
#include <cstdint>
#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/agdi/AgdiHost.h"
#include "tests/host-fuzz/HostCallFuzz.h"
#include "tests/host-fuzz/HostCallOps.h"
#include "tests/host-fuzz/TruthCheck.h"
#include "tools/truth/TargetTruth.h"

namespace hostfuzz {

constexpr size_t kMcs51MaxBreakpoints = 8;

// AG_MemAcc 1 or 4; nothing past the top of the address's space is touched (DATA, IDATA and PDATA
// end at offset 0xFF, the others at 0xFFFF).
template <class Rig>
void Mcs51Read(Rig& rig, Input& in, std::initializer_list<uint32_t> places) {
    const auto [code, address, length] = PickAccess(rig.watch, in, {1, 4}, places);
    std::vector<uint8_t> buffer(length, kUntouched);
    tslink::TAgMemAccRecord record{address, 0};
    rig.driver.AG_MemAcc(code, buffer.data(), &record, length);
    const uint8_t space = uint8_t((code == 4 ? (address | 0xFF000000) : address) >> 24);
    const uint32_t top = space == 0xF0 || space == 0xF3 || space == 0xFE ? 0x100 : 0x10000;
    const uint64_t inside = std::min<uint64_t>(length, top - (address & (top - 1)));
    for (uint64_t i = inside; i < length; ++i)
        if (buffer[size_t(i)] != kUntouched) rig.watch.Fail("a read wrote a byte past the top of its space");
}

// The target's internal RAM around a call that may write it: afterwards only the bytes the host
// wrote differ from before, and only to the values it wrote (nothing runs in between). Nothing is
// checked when the target was not ready before the call or is not after it.
template <class Rig>
class RamWrittenOnlyByHost {
public:
    explicit RamWrittenOnlyByHost(Rig& rig) : rig_(rig), ready_(rig.TruthReady()) {
        if (ready_) before_ = Ram();
    }
    void Allow(uint32_t address, uint8_t value) {
        if (address <= 0xFF) allowed_[uint8_t(address)] = value;
    }
    void Check(const char* call) {
        if (!ready_ || !rig_.TruthReady()) return;
        const std::array<uint8_t, 256> after = Ram();
        for (uint32_t a = 0; a < 256; ++a) {
            if (after[a] == before_[a]) continue;
            const auto w = allowed_.find(uint8_t(a));
            if (w != allowed_.end() && w->second == after[a]) continue;
            rig_.watch.Fail(std::string(call) + " changed internal RAM " + Hex(a) + " from " + Hex(before_[a]) +
                            " to " + Hex(after[a]) + ", which the host did not write");
        }
    }

private:
    std::array<uint8_t, 256> Ram() {
        const truth::Mcs51Peeks peeks = rig_.Peeks();
        std::array<uint8_t, 256> ram{};
        for (uint32_t a = 0; a < 256; ++a) ram[a] = peeks.iram(uint8_t(a));
        return ram;
    }
    Rig& rig_;
    bool ready_;
    std::array<uint8_t, 256> before_{};
    std::map<uint8_t, uint8_t> allowed_;
};

// A write the host asked for of internal RAM (DATA below 0x80, IDATA) or PSW, length bytes from
// address: what the RAM check allows (a write answered with an error may have reached the target
// in part); the bytes up to writtenEnd (the first byte the export did not write) are the host's
// edits.
template <class Rig>
void NoteRamWrite(Rig& rig, RamWrittenOnlyByHost<Rig>& guard, uint32_t address, const uint8_t* bytes, uint32_t length,
                  uint64_t writtenEnd) {
    const uint8_t space = uint8_t(address >> 24);
    if ((space != 0xF0 && space != 0xF3) || (address & 0x00FFFF00) || !bytes) return;
    const uint32_t first = address & 0xFF;
    for (uint32_t i = 0; i < length && first + i <= 0xFF; ++i) {
        const uint8_t offset = uint8_t(first + i), value = bytes[i];
        const bool written = address + uint64_t(i) < writtenEnd;
        if (space == 0xF0 && offset == 0xD0 && written) rig.EditPsw(value);
        if (space == 0xF0 && offset >= 0x80) continue;
        guard.Allow(offset, value);
        if (written) rig.EditRam(offset, value);
    }
}

// Where a write export wrote: everything when it answered 0; the bytes before the first it did not
// serve when it answered a write error for a range past the top of its space; nothing otherwise.
inline uint64_t WrittenEnd(uint32_t result, const tslink::TAgMemAccRecord& record, uint32_t address, uint32_t length) {
    if (result == tslink::kAgOk) return uint64_t(address) + length;
    if (result == tslink::kAgWriteError && record.error > address) return record.error;
    return address;
}

// AG_MemAcc 2 or 3 (the plain writes answered with success are looked for in the target).
template <class Rig>
void Mcs51WriteAt(Rig& rig, uint32_t code, uint32_t address, std::vector<uint8_t> bytes) {
    RamWrittenOnlyByHost<Rig> guard(rig);
    rig.BeginEdit();
    tslink::TAgMemAccRecord record{address, 0};
    const uint32_t length = uint32_t(bytes.size());
    const uint32_t result = rig.driver.AG_MemAcc(code, bytes.data(), &record, length);
    if (code == 2) {
        NoteRamWrite(rig, guard, address, bytes.data(), length, WrittenEnd(result, record, address, length));
        if (result == tslink::kAgOk) rig.truth.answered.push_back({address, bytes});
    }
    guard.Check("the write");
}

template <class Rig>
void Mcs51Write(Rig& rig, Input& in, std::initializer_list<uint32_t> places) {
    const auto [code, address, length] = PickAccess(rig.watch, in, {2, 3}, places);
    Mcs51WriteAt(rig, code, address, in.Bytes(length));
}

// A write into the register banks' bytes (DATA or IDATA 0x00-0x1F, up to a bank's end) or of the
// PSW through DATA 0xD0 (a bank chosen by its RS bits).
template <class Rig>
void Mcs51BankWrite(Rig& rig, Input& in) {
    if (in.Below(3) == 0) {
        const uint8_t psw = uint8_t((in.Byte() & ~0x18) | in.Below(4) << 3);
        rig.watch.Detail("PSW " + Hex(psw));
        Mcs51WriteAt(rig, 2, 0xF00000D0, {psw});
        return;
    }
    const uint32_t space = in.Flag() ? 0xF3000000 : 0xF0000000;
    const uint32_t offset = in.Below(0x20), length = 1 + in.Below(8 - offset % 8);
    rig.watch.Detail(Hex(space | offset) + " " + std::to_string(length));
    Mcs51WriteAt(rig, 2, space | offset, in.Bytes(length));
}

// AG_MemAcc with any code, with or without a buffer.
template <class Rig>
void Mcs51MemAccAnyCode(Rig& rig, Input& in, std::initializer_list<uint32_t> places) {
    const uint32_t code = in.Below(8), address = in.Address(places), length = in.Length(0x10000);
    rig.watch.Detail(std::to_string(code) + " " + Hex(address) + " " + std::to_string(length));
    std::vector<uint8_t> buffer(length, kUntouched);
    tslink::TAgMemAccRecord record{address, in.Word()};
    uint8_t* bytes = in.Flag() ? buffer.data() : nullptr;
    RamWrittenOnlyByHost<Rig> guard(rig);
    rig.BeginEdit();
    const uint32_t result = rig.driver.AG_MemAcc(code, bytes, &record, length);
    if (code == 2) NoteRamWrite(rig, guard, address, bytes, length, WrittenEnd(result, record, address, length));
    guard.Check("AG_MemAcc");
}

// AG_MemAtt; the host reads and writes the 16-bit word it was handed.
template <class Rig>
void Mcs51MemAtt(Rig& rig, Input& in, std::initializer_list<uint32_t> places) {
    MemAtt<uint16_t>(rig, in, 4, places);
}

// A breakpoint of the host's list, at one of the favourites or anywhere, enabled or not.
template <class Rig>
void Mcs51SetBreakpoint(Rig& rig, Input& in, std::initializer_list<uint32_t> favourites,
                        std::initializer_list<uint32_t> places) {
    if (rig.nodes.size() >= kMcs51MaxBreakpoints) return;
    auto node = std::make_unique<tslink::TUvBreakpoint>();
    node->address = in.Flag() ? in.OneOf<uint32_t>(favourites) : in.Address(places);
    node->flags = (in.Flag() ? tslink::kBpEnabled : 0) | in.Below(3);
    node->count = int32_t(in.Below(4));
    rig.watch.Detail(Hex(node->address) + " flags " + Hex(node->flags) + " count " + std::to_string(node->count));
    tslink::TUvBreakpoint* bp = node.get();
    if (!rig.driver.AG_BreakFunc(5, 0, &bp->address, bp)) return;
    rig.nodes.push_back(std::move(node));
    Relink(rig);
    uint32_t address = bp->address;
    rig.driver.AG_BreakFunc(1, 0, &address, bp);
    rig.driver.AG_Init(tslink::kAgBreakpointsChanged1, nullptr);
}

inline uint32_t Mcs51RegisterNumber(Input& in) {
    return in.Below(4) == 0 ? in.Word() : in.OneOf<uint32_t>({0, 3, 7, 8, 20, 24, 0x500});
}

// AG_RegAcc with a code and a value pointer: an answered write of R0-R7 is the host's edit of the
// register in the bank the PSW selects.
template <class Rig>
void Mcs51RegAcc(Rig& rig, uint32_t code, uint32_t number, uint32_t* value) {
    RamWrittenOnlyByHost<Rig> guard(rig);
    rig.BeginEdit();
    const uint8_t address = uint8_t((rig.DriverPsw() & 0x18) + (number & 7));
    const uint8_t byte = value ? uint8_t(*value) : 0;
    const uint32_t result = rig.driver.AG_RegAcc(code, number, value);
    if (code == 2 && number < 8 && value && result == tslink::kAgOk) {
        guard.Allow(address, byte);
        rig.EditRam(address, byte);
    }
    guard.Check("AG_RegAcc");
}

template <class Rig>
void Mcs51ReadRegister(Rig& rig, Input& in) {
    uint32_t number = Mcs51RegisterNumber(in), value = 0;
    rig.watch.Detail(std::to_string(number));
    const uint32_t code = in.Below(4);
    Mcs51RegAcc(rig, code, number, in.Below(8) == 0 ? nullptr : &value);
}

// A register written; a PC near pcBase most often.
template <class Rig>
void Mcs51WriteRegister(Rig& rig, Input& in, uint32_t pcBase) {
    uint32_t number = Mcs51RegisterNumber(in), value = in.Flag() ? in.Word() : (pcBase + in.Below(8));
    rig.watch.Detail(std::to_string(number) + " " + Hex(value));
    Mcs51RegAcc(rig, 2, number, &value);
}

// AG_AllReg with any code (2 hands the driver's block back unchanged: it writes nothing).
template <class Rig>
void Mcs51AllRegisters(Rig& rig, Input& in) {
    uint8_t block[256] = {};
    RamWrittenOnlyByHost<Rig> guard(rig);
    rig.BeginEdit();
    rig.driver.AG_AllReg(in.Below(4), block);
    guard.Check("AG_AllReg");
}

// The register view (its description the rig keeps as view, once the driver registered it): a
// read with any code, or an edit as the host makes it after showing the view (a refresh first):
// R0-R7, the PSW whole or one of its fields (the rs field choosing a bank), or any item with any
// value.
template <class Rig>
void Mcs51ViewCall(Rig& rig, Input& in) {
    tslink::TRegViewDesc& view = rig.view;
    if (!view.get || !view.set || !view.items || view.itemCount <= 0) return;
    rig.BeginEdit();
    if (in.Below(4) == 0) {
        tslink::TUvRegItem outside{};
        outside.group = in.Half();
        outside.item = in.Half();
        tslink::TUvRegItem* item = in.Below(8) == 0 ? &outside : &view.items[in.Below(uint32_t(view.itemCount))];
        const uint32_t code = in.Below(4) == 0 ? in.Word() : in.OneOf<uint32_t>({0x80000000u, 0x40000000u, 0u});
        rig.watch.Detail("get " + Hex(item->group) + "/" + Hex(item->item) + " " + Hex(code));
        view.get(in.Below(16) == 0 ? nullptr : item, code);
        return;
    }
    auto find = [&](uint16_t group, uint16_t code) -> tslink::TUvRegItem* {
        for (int32_t i = 0; i < view.itemCount; ++i)
            if (view.items[i].group == group && view.items[i].item == code) return &view.items[i];
        return nullptr;
    };
    tslink::TUvRegItem* item = nullptr;
    uint64_t value = 0;
    switch (in.Below(4)) {
        case 0:
            item = find(0, uint16_t(in.Below(8)));
            value = in.Byte();
            break;
        case 1:
            item = find(1, 0x104);
            value = in.Below(4);
            break;
        case 2:
            item = find(1, 0x100);
            value = in.Byte();
            break;
        default:
            item = &view.items[in.Below(uint32_t(view.itemCount))];
            value = in.Flag() ? in.Word() : in.Byte();
            break;
    }
    if (!item) return;
    rig.watch.Detail("edit " + Hex(item->group) + "/" + Hex(item->item) + " " + Hex(uint32_t(value)));
    // The view as the host shows it before the edit.
    view.get(item, 0x80000000u);
    RamWrittenOnlyByHost<Rig> guard(rig);
    const uint8_t psw = rig.DriverPsw();
    view.set(item, &value);
    // What an edit the driver took leaves: R0-R7 in the bank of the PSW; the PSW's fields (masks
    // and shifts of the view's table) changed in place.
    if (item->group == 0 && item->item < 8) {
        const uint8_t address = uint8_t((psw & 0x18) + item->item);
        guard.Allow(address, uint8_t(value));
        if (rig.EditsTaken()) rig.EditRam(address, uint8_t(value));
    } else if (item->group == 1 && item->item >= 0x100 && item->item <= 0x107 && rig.EditsTaken()) {
        static constexpr uint8_t kShift[] = {0, 0, 1, 2, 3, 5, 6, 7};
        static constexpr uint8_t kMask[] = {0xFF, 0x01, 0x02, 0x04, 0x18, 0x20, 0x40, 0x80};
        const size_t f = item->item - 0x100;
        rig.EditPsw(uint8_t((psw & ~kMask[f]) | ((value << kShift[f]) & kMask[f])));
    }
    guard.Check("the register view's edit");
}

// The truth check of the 8051 drivers (TruthCheck.h). The rig answers TargetHalted(),
// DriverLinkLost(), TargetPc() and Peeks() (its simulator's code, XDATA, internal RAM and direct
// bytes), and has driver, Executing().
// The host's edits of internal RAM and of the PSW since the last run, reset or connect.
struct HostRamEdits {
    std::map<uint8_t, uint8_t> ram;
    std::optional<uint8_t> psw;
};

template <class Rig>
struct Mcs51Truth {
    TruthState truth;
    HostRamEdits edits;
    Rig& self() { return static_cast<Rig&>(*this); }
    bool TruthReady() { return self().TargetHalted() && !self().Executing() && !self().DriverLinkLost(); }

    // ---- The host's edits. A call that may edit begins with BeginEdit (the edits of before the
    // last run, reset or connect are gone: the truth check has cleared registersEdited since).
    void BeginEdit() {
        if (!truth.registersEdited) edits = HostRamEdits();
        truth.registersEdited = true;
    }
    // Only a rig whose driver keeps edits for the next run records them.
    bool EditsTaken() { return self().EditsWaitForRun(); }
    void EditRam(uint8_t address, uint8_t value) {
        if (EditsTaken()) edits.ram[address] = value;
    }
    void EditPsw(uint8_t value) {
        if (EditsTaken()) edits.psw = value;
    }
    // A call after which the driver keeps no edit (it read the target anew).
    void ForgetEdits() { edits = HostRamEdits(); }
    // The PSW as the driver holds it: the host's edit waiting for the next run, or the target's.
    uint8_t DriverPsw() { return edits.psw ? *edits.psw : self().TargetPsw(); }

    // The target's bytes where it has memory (a write elsewhere vanishes, as on the chip); internal
    // RAM bytes the host edited since the last run as it wrote them.
    bool TargetBytes(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) {
        for (uint32_t i = 0; i < length; ++i)
            if (!self().TargetHas(address + i)) return false;
        if (!truth::Mcs51Memory(self().Peeks(), address, length, bytes)) return false;
        const uint8_t space = uint8_t(address >> 24);
        if ((space != 0xF0 && space != 0xF3) || (address & 0x00FFFF00)) return true;
        for (uint32_t i = 0; i < length && (address & 0xFF) + i <= 0xFF; ++i) {
            const uint32_t offset = (address & 0xFF) + i;
            if (space == 0xF0 && offset >= 0x80) break;
            const auto e = edits.ram.find(uint8_t(offset));
            if (e != edits.ram.end()) bytes[i] = e->second;
        }
        return true;
    }
    // R0-R7 as the host reads them are the target's bytes of the bank the PSW selects. Checked at
    // every truth check (TruthWindows is asked once per check, while the target is ready).
    void CheckRegisterBank() {
        if (!truth.registersEdited) edits = HostRamEdits();
        const uint8_t base = uint8_t(DriverPsw() & 0x18);
        std::vector<uint8_t> target(8);
        if (!TargetBytes(0xF0000000u | base, 8, target)) return;
        for (uint32_t i = 0; i < 8; ++i) {
            uint32_t shown = 0;
            if (self().driver.AG_RegAcc(1, i, &shown) != 0 || !TruthReady()) return;
            if (shown != target[i])
                self().watch.Fail("R" + std::to_string(i) + " of the bank at " + Hex(base) + ": the driver " +
                                  Hex(shown) + ", the target " + Hex(target[i]));
        }
    }
    // The pc as the host gets it, a code address (space 0xFF in bits 24-31).
    bool DriverPc(uint32_t& pc) {
        if (self().driver.AG_RegAcc(1, 0x500, &pc) != 0) return false;
        if ((pc >> 16) == 0xFF00) pc &= 0xFFFF;
        return true;
    }
    bool DriverRead(uint32_t address, uint32_t length, std::vector<uint8_t>& bytes) {
        tslink::TAgMemAccRecord record{address, 0};
        return self().driver.AG_MemAcc(1, bytes.data(), &record, length) == 0;
    }
    std::vector<std::pair<uint32_t, uint32_t>> TruthWindows() {
        CheckRegisterBank();
        return {{0xFF000000, 0x20}, {0x01000000, 0x20}, {0xF0000000, 0x80}, {0xF3000080, 0x80}};
    }
    bool WriteLands(uint32_t) { return true; }
    // Where the view may differ from the target by design.
    std::vector<ViewExemption> ViewExemptions() {
        // Timers, ports and flags change by themselves, and the core registers (ACC, PSW, SP,
        // DPTR, B) are the monitor's while the core is halted: the target's own copy of them lies
        // in the monitor's save area, which the register export reads. (The register banks are
        // compared: a register edit waiting for the next run is taken as the target's byte.)
        return {{0xF0000080, 0xF00000FF, "SFRs"}};
    }
};

}  // namespace hostfuzz

#include "mcs51-emulator-uvision/RqEngine.h"

#include <algorithm>
#include <cstring>

#include "mcs51/Latched.h"

namespace rq {

using mcs51::kSfrAcc;
using mcs51::kSfrB;
using mcs51::kSfrDph;
using mcs51::kSfrDpl;
using mcs51::kSfrIe;
using mcs51::kSfrIp;
using mcs51::kSfrP0;
using mcs51::kSfrP1;
using mcs51::kSfrP2;
using mcs51::kSfrP3;
using mcs51::kSfrPsw;
using mcs51::kSfrSbuf;
using mcs51::kSfrScon;
using mcs51::kSfrSp;
using mcs51::kSfrTcon;
using mcs51::kSfrTh0;
using mcs51::kSfrTh1;
using mcs51::kSfrTl0;
using mcs51::kSfrTl1;
using mcs51::kSfrTmod;
using mcs51::Latched;
using mcs51::ReadFromCache;
using mcs51::StoreWritten;

namespace {
constexpr uint32_t kDirectPiece = 64;

// The 8051 reset values the CPU's reset state puts into DataMirror.
constexpr struct {
    uint8_t sfr, value;
} kResetSfrValues[] = {
    {kSfrSp, 7},   {kSfrPsw, 0},  {kSfrP0, 0xFF}, {kSfrP1, 0xFF}, {kSfrP2, 0xFF}, {kSfrP3, 0xFF}, {kSfrDpl, 0},
    {kSfrDph, 0},  {kSfrTcon, 0}, {kSfrTmod, 0},  {kSfrTl0, 0},   {kSfrTl1, 0},   {kSfrTh0, 0},   {kSfrTh1, 0},
    {kSfrScon, 0}, {kSfrSbuf, 0}, {kSfrIe, 0},    {kSfrIp, 0},    {kSfrAcc, 0},   {kSfrB, 0},
};

uint32_t Offset8(uint32_t address) { return address & 0xFF; }
uint32_t Offset16(uint32_t address) { return address & 0xFFFF; }
// The emulator has one 64 KB bank of code and of XDATA: an address with bank bits (16-23) names
// memory it does not have.
bool Banked(uint32_t address) { return (address & 0x00FF0000) != 0; }
}  // namespace

RqEngine::RqEngine(UUSB& uusb, EmulatorSetUp& setUp, platform::Clock& clock, const TDskSettings& settings,
                   const PodTable& pods, std::function<bool()> reidentify)
    : Mcs51Engine(clock, 0),
      uusb_(uusb),
      setUp_(setUp),
      runControl_(uusb, run_, settings, pods),
      reidentify_(std::move(reidentify)) {}

// ---------------------------------------------------------------- connect and reset

bool RqEngine::ConnectAndReset() {
    if (uusb_.EmulatorLinkError() && !(reidentify_ && reidentify_())) return false;
    // A new session: nothing of the emulator's memory is taken from before.
    uusb_.ForgetMirrors();
    runControl_.SetLinkLost(false);
    ResetTargetState();
    sessionOpen_ = true;
    return true;
}

void RqEngine::FollowIdentification() {
    // A lost link latches: the face's link-loss step looks at it.
    Latched(uusb_.ReadEmulatorRegisters());
    SetPc(uusb_.Snapshot().pc);
    InvalidateMemoryCache();
}

void RqEngine::ResetTargetState() {
    setUp_.ConfigureClockSource();
    uusb_.ReadRegisterSnapshot();
    SetPc(0);
    std::array<uint8_t, 256>& d = uusb_.DataMirror();
    for (const auto& reset : kResetSfrValues) d[reset.sfr] = reset.value;
    TRegisterSnapshot& s = uusb_.Snapshot();
    s.acc = s.psw = s.dph = s.dpl = s.tcon = s.t2con = s.b = s.ie = 0;
    s.sp = 7;
    s.pc = 0;
    // The CPU holds its reset state now, not at the next run: the snapshot and SP go to the
    // emulator, and the register block is read again before the host sees it. (A failed exchange
    // latches the link error, which the face's link-loss step looks at.)
    uusb_.WriteRegisterSnapshot();
    Latched(uusb_.WriteSfrToEmulator(kSfrSp));
    // Bank 0 (now current) as the CPU holds it, R0 the monitor's saved byte: an edit that never
    // reached the CPU (made before a disconnect) is not shown as its value.
    Latched(uusb_.ReadDataBlock(0, 8));
    SetCoreStateValid(false);
}

// ---------------------------------------------------------------- registers

void RqEngine::SetPc(uint16_t pc) {
    runControl_.SetPc(pc);
    SetCurrentPc(pc);
    regs_.pc = pc;
    handed_.pc = pc;
}

bool RqEngine::ReadCoreRegisters(mcs51::T8051Registers& regs) {
    const uint16_t pc = runControl_.SavedPc();
    runControl_.SetPc(pc);
    SetCurrentPc(pc);
    regs.pc = pc;
    bool read = uusb_.ReadSfrFromEmulator(kSfrSp);
    const std::array<uint8_t, 256>& d = uusb_.DataMirror();
    const TRegisterSnapshot& s = uusb_.Snapshot();
    regs.sp = d[kSfrSp];
    regs.psw = s.psw;
    regs.b = s.b;
    regs.acc = s.acc;
    regs.dpl = s.dpl;
    regs.dph = s.dph;
    // R0-R7 of the bank the PSW selects, read unless the image holds them since the CPU last ran
    // (after a stop it does: the stop read the bank).
    const uint8_t bank = mcs51::BankBase(regs.psw);
    if (!uusb_.BankKnown(bank)) read = uusb_.ReadDataBlock(bank, 8) && read;
    for (uint8_t i = 0; i < 8; ++i) regs.r[i] = d[bank + i];
    handed_ = regs;
    return read;
}

void RqEngine::WriteRegisterBlock(const mcs51::T8051Registers& handed, const mcs51::T8051Registers& edited) {
    // (handed or edited may be the engine's own block, which the refresh below overwrites)
    const mcs51::T8051Registers before = handed, after = edited;
    // The block as the emulator holds it: a memory write may have changed it since it was handed out.
    EnsureCoreState();
    std::array<uint8_t, 256>& d = uusb_.DataMirror();
    TRegisterSnapshot& s = uusb_.Snapshot();
    // (A failed exchange latches the link error, which the link-loss step at the end looks at.)
    if (after.sp != before.sp) {
        regs_.sp = d[kSfrSp] = after.sp;
        Latched(uusb_.WriteSfrToEmulator(kSfrSp));
    }
    // The registers the monitor saved reach the CPU with the snapshot at the next run.
    auto saved = [&](uint8_t mcs51::T8051Registers::*field, uint8_t TRegisterSnapshot::*slot) {
        if (after.*field != before.*field) regs_.*field = s.*slot = after.*field;
    };
    saved(&mcs51::T8051Registers::psw, &TRegisterSnapshot::psw);
    saved(&mcs51::T8051Registers::b, &TRegisterSnapshot::b);
    saved(&mcs51::T8051Registers::acc, &TRegisterSnapshot::acc);
    saved(&mcs51::T8051Registers::dpl, &TRegisterSnapshot::dpl);
    saved(&mcs51::T8051Registers::dph, &TRegisterSnapshot::dph);
    // R0-R7 of the bank the PSW now selects: the edited ones written there, the others the bank's
    // own bytes (a new bank is read).
    const uint8_t bank = mcs51::BankBase(regs_.psw);
    if (!uusb_.BankKnown(bank)) Latched(uusb_.ReadDataBlock(bank, 8));
    uint8_t editedMask = 0;
    for (uint8_t i = 0; i < 8; ++i) {
        if (after.r[i] != before.r[i]) {
            editedMask = static_cast<uint8_t>(editedMask | 1u << i);
            d[bank + i] = uusb_.IdataMirror()[bank + i] = after.r[i];
            StoreWritten(cache_, &after.r[i], mcs51::Agdi8051Address(mcs51::spData, 0, uint8_t(bank + i)), 1);
        }
        regs_.r[i] = d[bank + i];
    }
    // The edited registers reach the stopped CPU: a byte the monitor saved into the snapshot (sent
    // with the next run), the others to the emulator now.
    Latched(uusb_.WriteRegisterBank(bank, editedMask));
    // The PC stays a 16-bit code offset.
    if (after.pc != before.pc) SetPc(static_cast<uint16_t>(after.pc));
    handed_ = regs_;
    SetCoreStateValid(true);
    // The link-loss step: it latches a lost link for the face; nothing here needs the answer.
    (void)CheckLinkLost();
}

void RqEngine::WriteRegister(uint32_t number, uint32_t value) {
    mcs51::T8051Registers edited = regs_;
    if (number < 8) {
        edited.r[number] = uint8_t(value);
    } else if (number == mcs51::kRegAcc) {
        edited.acc = uint8_t(value);
    } else if (number == mcs51::kRegDptr) {
        edited.dpl = uint8_t(value);
        edited.dph = uint8_t(value >> 8);
    } else if (number == mcs51::kRegPc) {
        edited.pc = uint16_t(value);
    }
    WriteRegisterBlock(regs_, edited);
}

void RqEngine::WriteCoreSfr(uint8_t sfr, uint8_t value) {
    uusb_.DataMirror()[sfr] = value;
    // A byte the emulator did not take: the block is read again (it shows the emulator's byte).
    if (!uusb_.WriteSfrToEmulator(sfr)) SetCoreStateValid(false);
}

// ---------------------------------------------------------------- breakpoints and runs

void RqEngine::ChangeBreakpoint(bool insert, uint32_t address) {
    if (!insert) {
        breakpoints_.Remove(address);
        return;
    }
    if (breakpoints_.Contains(uint16_t(address)) || breakpoints_.Count() >= kBreakAddressLimit) return;
    breakpoints_.Add(address);
}

void RqEngine::RunTarget(bool step) {
    runControl_.RunTarget(step, runControl_.SavedPc(), breakpoints_.Addresses());
    SetCurrentPc(runControl_.CurrentPc());
    // The host's run goes on from here (the go-until policy asks the PC between its steps and
    // goes, while the register block is not read again): the block's PC follows the stop.
    regs_.pc = handed_.pc = runControl_.CurrentPc();
    MarkExecuted();
}

// ---------------------------------------------------------------- memory
//
// The per-space routines answer whether the emulator gave or took the bytes; the commands also
// latch the link error when their exchange fails, which the face checks after every access.

void RqEngine::Serve(uint8_t* buffer, uint32_t address, const uint8_t* image, uint32_t offset, uint32_t count) {
    cache_.StoreInCache(image + offset, address, count);
    std::memcpy(buffer, image + offset, count);
}

bool RqEngine::ReadDirectRange(uint32_t offset, uint32_t count) {
    bool read = true;
    for (uint32_t done = 0; done < count && read;) {
        const uint32_t n = std::min(kDirectPiece, count - done);
        read = uusb_.ReadDataBlock(static_cast<uint8_t>(offset + done), n);
        done += n;
    }
    return read;
}

bool RqEngine::ReadData(uint8_t* buffer, uint32_t address, uint32_t count) {
    if (ReadFromCache(cache_, buffer, address, count, CacheOptions())) return true;
    const uint32_t offset = Offset8(address);
    const uint32_t low = offset < 0x80 ? std::min(count, 0x80 - offset) : 0;
    if (low && !ReadDirectRange(offset, low)) return false;
    for (uint32_t a = offset + low; a < offset + count; ++a)
        if (!uusb_.ReadSfrFromEmulator(static_cast<uint8_t>(a))) return false;
    Serve(buffer, address, uusb_.DataMirror().data(), offset, count);
    return true;
}

bool RqEngine::ReadIdata(uint8_t* buffer, uint32_t address, uint32_t count) {
    if (ReadFromCache(cache_, buffer, address, count, CacheOptions())) return true;
    const uint32_t offset = Offset8(address);
    if (!ReadDirectRange(offset, count)) return false;
    Serve(buffer, address, uusb_.IdataMirror().data(), offset, count);
    return true;
}

bool RqEngine::ReadXdata(uint8_t* buffer, uint32_t address, uint32_t count) {
    if (Banked(address)) return false;
    if (ReadFromCache(cache_, buffer, address, count, CacheOptions())) return true;
    const uint32_t offset = Offset16(address);
    if (!uusb_.EmulatorReadXdata(offset, count)) return false;
    Serve(buffer, address, uusb_.XdataMirror().data(), offset, count);
    return true;
}

bool RqEngine::ReadCode(uint8_t* buffer, uint32_t address, uint32_t count) {
    // Code bytes come from CodeMirror (the cache is filled, never consulted); those it does not
    // know yet (a program the emulator held before the session, bytes whose write did not
    // arrive) are fetched from the emulator once.
    const uint32_t offset = Offset16(address);
    if (Banked(address) || !UUSB::InsideImages(offset, count)) return false;
    if (auto unknown = uusb_.UnknownCode(offset, count))
        if (!uusb_.EmulatorReadCode(unknown->first, unknown->second)) return false;
    Serve(buffer, address, uusb_.CodeMirror().data(), offset, count);
    return true;
}

bool RqEngine::WriteData(const uint8_t* buffer, uint32_t address, uint32_t count) {
    const uint32_t offset = Offset8(address);
    std::array<uint8_t, 256>& d = uusb_.DataMirror();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t a = offset + i;
        d[a] = buffer[i];
        if (a < 0x80) {
            uusb_.IdataMirror()[a] = buffer[i];
            // A byte the monitor saved goes into the snapshot, the others to DATA.
            if (!uusb_.WriteSfrToEmulator(static_cast<uint8_t>(a))) return false;
        }
    }
    for (uint32_t a = std::max<uint32_t>(offset, 0x80); a < offset + count; ++a)
        if (!uusb_.WriteSfrToEmulator(static_cast<uint8_t>(a))) return false;
    return true;
}

bool RqEngine::WriteIdata(const uint8_t* buffer, uint32_t address, uint32_t count) {
    const uint32_t offset = Offset8(address);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t a = offset + i;
        uusb_.IdataMirror()[a] = buffer[i];
        if (a < 0x80) {
            uusb_.DataMirror()[a] = buffer[i];
            if (!uusb_.WriteSfrToEmulator(static_cast<uint8_t>(a))) return false;
        } else if (!uusb_.WriteDataBlock(static_cast<uint8_t>(a), 1)) {
            return false;
        }
    }
    return true;
}

bool RqEngine::WriteWide(const uint8_t* buffer, uint32_t address, uint32_t count,
                         bool (UUSB::*range)(uint32_t, uint32_t), std::vector<uint8_t>& image) {
    const uint32_t offset = Offset16(address);
    if (Banked(address) || !UUSB::InsideImages(offset, count)) return false;
    std::memcpy(image.data() + offset, buffer, count);
    return (uusb_.*range)(offset, count);
}

bool RqEngine::WriteXdata(const uint8_t* buffer, uint32_t address, uint32_t count) {
    return WriteWide(buffer, address, count, &UUSB::EmulatorWriteXdata, uusb_.XdataMirror());
}

bool RqEngine::WriteCode(const uint8_t* buffer, uint32_t address, uint32_t count) {
    return WriteWide(buffer, address, count, &UUSB::EmulatorWriteCode, uusb_.CodeMirror());
}

}  // namespace rq

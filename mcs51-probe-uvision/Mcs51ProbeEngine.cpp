/*
 * Holds the 8051 probe engines' shared code: the probe profile, the connect with its IDCODE
 * checks, connect-and-reset, and register reads and writes over the images. The family supplies
 * ConnectProbe, FindDevice, FamilyChip, WriteSfr, WriteRegisterRam and RefreshRegisterSfrs.
 * Register writes change images_ first, then ask the family to send the byte, and roll back on
 * refusal. BeforeStart counts the breakpoints a go arms, and ArmedAt asks that count.
 */
#include "mcs51-probe-uvision/Mcs51ProbeEngine.h"

#include <tuple>

namespace mcs51 {

tslink::ProbeProfile Mcs51ProbeProfile(const uint8_t* firmware, size_t firmwareSize, uint8_t idcodeCommand) {
    tslink::ProbeProfile profile;
    profile.images.firmware = firmware;
    profile.images.firmwareSize = firmwareSize;
    profile.clockRegister = 8;
    profile.runIndicatorRegister = 9;
    profile.runIndicatorBit = 0x02;
    profile.idcodeCommand = idcodeCommand;
    // NotZero: only an IDCODE of 0 counts as no answer.
    profile.idcodeRule = tslink::IdcodeRule::NotZero;
    return profile;
}

Mcs51ProbeEngine::Mcs51ProbeEngine(platform::Clock& clock, platform::Files& files,
                                   std::function<void(uint16_t number, bool warning)> showMessage,
                                   TDriverSettings& settings, SpaceLayout layout)
    : Mcs51Engine(clock, kStopSettleMs, layout),
      files_(files),
      showMessage_(std::move(showMessage)),
      settings_(settings) {}

bool Mcs51ProbeEngine::ConnectTarget() {
    const int32_t idcode = ConnectProbe();
    // The IDCODE and probe ids are stored before any check, so a failed connect still leaves them
    // in the settings.
    settings_.probe.targetIdcode = idcode;
    settings_.probeIdWord1 = Probe().ProbeIdWord1();
    settings_.probeIdWord2 = Probe().ProbeIdWord2();
    if (idcode == 0) {
        showMessage_(kMsgNoProbe, false);
        return false;
    }
    if (idcode == -1) {
        showMessage_(kMsgNoChip, false);
        return false;
    }
    // The device list is loaded again from driverDir on each connect.
    jtag_.LoadJtagIni(files_, settings_.driverDir);
    const uint16_t index = FindDevice(jtag_, uint32_t(idcode));
    // Manual mode: the IDCODE must equal the first configured device's. Auto-detect: it must be in
    // the list and of the family.
    if (!(settings_.optionFlags & kOptAutoDetect)) {
        if (idcode != settings_.devices[0].idcode) {
            showMessage_(kMsgIdcodeMismatch, false);
            return false;
        }
        // The part the configuration names, where the device list does not know it.
        if (index == 0) ManualDevice(settings_.devices[0].type, uint32_t(idcode));
    } else if (index == 0) {
        showMessage_(kMsgUnknownChip, false);
        return false;
    } else if (!FamilyChip(jtag_.Entry(index).chipId)) {
        showMessage_(kMsgWrongFamily, false);
        return false;
    }
    Connected();
    return true;
}

bool Mcs51ProbeEngine::ConnectAndReset() {
    // Cleared before the connect, so a failed connect leaves no run or breakpoints behind;
    // coreStateValid_ false makes the register block be read again.
    run_.Clear();
    breakpoints_.Clear();
    coreStateValid_ = false;
    if (!ConnectTarget()) return false;
    ResetTarget();
    // A link that fails during the reset fails the whole connect.
    if (PortLinkError()) {
        showMessage_(kMsgNoProbe, false);
        return false;
    }
    return true;
}

bool Mcs51ProbeEngine::ReadCoreRegisters(T8051Registers& regs) {
    // The block is filled from the images even when the refresh failed; only the return value
    // tells.
    const bool read = RefreshRegisterSfrs();
    regs.pc = HostPc();
    regs.sp = images_.DataAt(kSfrSp);
    regs.psw = images_.DataAt(kSfrPsw);
    regs.b = images_.DataAt(kSfrB);
    regs.acc = images_.DataAt(kSfrAcc);
    regs.dpl = images_.DataAt(kSfrDpl);
    regs.dph = images_.DataAt(kSfrDph);
    // R0-R7 come from the bank that the PSW just read selects.
    for (uint32_t i = 0; i < 8; ++i) regs.r[i] = images_.DataAt(BankBase(regs.psw) + i);
    return read;
}

void Mcs51ProbeEngine::WriteRegister(uint32_t number, uint32_t value) {
    if (number < 8) {
        // The register's RAM offset comes from the PSW image's bank; only the low byte of value is
        // written.
        const uint8_t offset = uint8_t(BankBase(images_.DataAt(kSfrPsw)) + number);
        const uint8_t byte = uint8_t(value), kept = images_.DataAt(offset);
        images_.DataAt(offset) = byte;
        // On success the block and cache take the byte; on refusal the image gets its old byte
        // back and the cache entry is dropped, so the next read asks the target.
        if (WriteRegisterRam(offset)) {
            regs_.r[number] = byte;
            StoreWritten(cache_, &byte, Agdi8051Address(spData, 0, offset), 1);
        } else {
            images_.DataAt(offset) = kept;
            InvalidateWritten(cache_, Agdi8051Address(spData, 0, offset), 1);
        }
    } else if (number == kRegAcc) {
        // The same rollback for ACC; the cache is not touched.
        const uint8_t kept = images_.DataAt(kSfrAcc);
        images_.DataAt(kSfrAcc) = uint8_t(value);
        if (WriteSfr(kSfrAcc))
            regs_.acc = uint8_t(value);
        else
            images_.DataAt(kSfrAcc) = kept;
    } else if (number == kRegDptr) {
        // Each half on its own: a half the target refused keeps the target's byte.
        for (const auto& [sfr, byte, field] : {std::tuple{kSfrDpl, uint8_t(value), &T8051Registers::dpl},
                                               std::tuple{kSfrDph, uint8_t(value >> 8), &T8051Registers::dph}}) {
            // Value 0x1234 gives DPL 0x34 and DPH 0x12; if DPH is refused, DPL still keeps its new
            // byte.
            const uint8_t kept = images_.DataAt(sfr);
            images_.DataAt(sfr) = byte;
            if (WriteSfr(sfr))
                regs_.*field = byte;
            else
                images_.DataAt(sfr) = kept;
        }
    } else if (number == kRegPc) {
        // The pc goes only into the block and, below, currentPc_.
        regs_.pc = value;
    }
    // For any register number, currentPc_ follows the block's pc and the block counts as valid.
    currentPc_ = uint16_t(regs_.pc);
    coreStateValid_ = true;
}

void Mcs51ProbeEngine::WriteCoreSfr(uint8_t sfr, uint8_t value) {
    // The image is written first: WriteSfr sends the image's byte.
    images_.DataAt(sfr) = value;
    // A byte the target refused: the block is read again (it shows the target's byte).
    if (!WriteSfr(sfr)) coreStateValid_ = false;
}

void Mcs51ProbeEngine::BeforeStart(bool step) {
    stepping_ = step;
    endedAtStart_ = false;
    // A step counts no breakpoints, so bpUsed_ keeps the last go's count.
    if (step) return;
    bool tooMany = false;
    // The count is capped at kHardwareBreakpoints; with too many the warning shows, but the go
    // still runs.
    bpUsed_ = breakpoints_.CheckBreakpointCount(kHardwareBreakpoints, tooMany);
    if (tooMany) showMessage_(kMsgTooManyBreakpoints, true);
}

bool Mcs51ProbeEngine::ArmedAt(uint16_t pc) const {
    const auto& list = breakpoints_.Addresses();
    // Only the first bpUsed_ entries are checked, and never past the list's end if it got shorter.
    for (size_t k = 0; k < bpUsed_ && k < list.size(); ++k)
        if (list[k] == pc) return true;
    return false;
}

void Mcs51ProbeEngine::StoreAndCopy(uint8_t* buffer, uint32_t address, uint32_t count, const uint8_t* source) {
    for (uint32_t i = 0; i < count; ++i) {
        // The low 16 bits wrap and the upper bits stay: address 0x0001FFFF with i 1 gives
        // 0x00010000.
        const uint32_t a = (address & 0xFFFF0000) | ((address + i) & 0xFFFF);
        // The first byte the cache cannot store ends the copy; the rest of buffer is left
        // untouched.
        if (!cache_.StoreByte(a, source[i])) break;
        buffer[i] = source[i];
    }
}

}  // namespace mcs51

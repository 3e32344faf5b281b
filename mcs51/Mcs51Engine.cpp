#include "mcs51/Mcs51Engine.h"

#include <cstring>

namespace mcs51 {

Mcs51Engine::Mcs51Engine(platform::Clock& clock, uint32_t settleMs, SpaceLayout layout)
    : clock_(clock),
      run_(linkLock_, clock, settleMs),
      cache_(Mcs51CacheParams()),
      memory_(
          *this, cache_, [this] { coreStateValid_ = false; }, layout) {}

bool Mcs51Engine::ReadWide(uint8_t* buffer, uint32_t address, uint32_t count, WideCache cache, const RangeRead& range,
                           const uint8_t* image) {
    if (cache == WideCache::kConsulted && ReadFromCache(cache_, buffer, address, count, CacheOptions())) return true;
    const uint32_t offset = address & 0xFFFF;
    count = MemoryImages::Fit(offset, count, 0x10000);
    if (!range(offset, count)) return false;
    cache_.StoreInCache(image + offset, address, count);
    std::memcpy(buffer, image + offset, count);
    return true;
}

void Mcs51Engine::EnsureCoreState() {
    if (coreStateValid_ || run_.Executing()) return;
    regs_.pc = HostPc();
    if (CheckLinkLost()) return;
    ReadCoreRegisters(regs_);
    coreStateValid_ = true;
}

bool Mcs51Engine::RegAcc(uint32_t code, uint32_t number, uint32_t* value) {
    if (code != 1 && code != 2) return false;
    if (!value) return true;
    if (code == 1) {
        EnsureCoreState();
        if (number < 8)
            *value = regs_.r[number];
        else if (number == kRegAcc)
            *value = regs_.acc;
        else if (number == kRegDptr)
            *value = uint32_t(regs_.dph) << 8 | regs_.dpl;
        else if (number == kRegPc)
            *value = regs_.pc;
        return true;
    }
    // The block is brought up to date before one register of it changes: the rest of it is
    // stored back whole.
    EnsureCoreState();
    const uint32_t v = *value;
    if (number < 8) {
        const uint8_t offset = uint8_t(BankBase(images_.DataAt(kSfrPsw)) + number);
        const uint8_t byte = uint8_t(v), kept = images_.DataAt(offset);
        images_.DataAt(offset) = byte;
        if (WriteRegisterRam(offset)) {
            regs_.r[number] = byte;
            StoreWritten(cache_, &byte, Agdi8051Address(spData, 0, offset), 1);
        } else {
            images_.DataAt(offset) = kept;
            InvalidateWritten(cache_, Agdi8051Address(spData, 0, offset), 1);
        }
    } else if (number == kRegAcc) {
        regs_.acc = uint8_t(v);
        images_.DataAt(kSfrAcc) = uint8_t(v);
        WriteSfr(kSfrAcc);
    } else if (number == kRegDptr) {
        regs_.dpl = uint8_t(v);
        regs_.dph = uint8_t(v >> 8);
        images_.DataAt(kSfrDpl) = uint8_t(v);
        images_.DataAt(kSfrDph) = uint8_t(v >> 8);
        WriteSfr(kSfrDpl);
        WriteSfr(kSfrDph);
    } else if (number == kRegPc) {
        regs_.pc = v;
        currentPc_ = uint16_t(v);
    } else {
        return true;
    }
    currentPc_ = uint16_t(regs_.pc);
    coreStateValid_ = true;
    return true;
}

}  // namespace mcs51

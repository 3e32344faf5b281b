#include "mcs51/Mcs51Engine.h"

namespace mcs51 {

Mcs51Engine::Mcs51Engine(platform::Clock& clock, uint32_t settleMs, SpaceLayout layout)
    : clock_(clock),
      run_(linkLock_, clock, settleMs),
      cache_(Mcs51CacheParams()),
      memory_(
          *this, cache_, [this] { coreStateValid_ = false; }, layout) {}

void Mcs51Engine::EnsureCoreState() {
    if (coreStateValid_ || run_.Executing()) return;
    regs_.pc = HostPc();
    if (CheckLinkLost()) return;
    if (ReadCoreRegisters(regs_)) coreStateValid_ = true;
}

bool Mcs51Engine::RegAcc(uint32_t code, uint32_t number, uint32_t* value) {
    if (code != 1 && code != 2) return false;
    if (!value) return true;
    // The block is brought up to date before it is read, and before one register of it changes
    // (the rest of it is stored back whole).
    EnsureCoreState();
    if (code == 2) {
        if (number < 8 || number == kRegAcc || number == kRegDptr || number == kRegPc) WriteRegister(number, *value);
        return true;
    }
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

}  // namespace mcs51

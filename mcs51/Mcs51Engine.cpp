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

void Mcs51Engine::RegAcc(bool write, uint32_t number, uint32_t* value) {
    if (!value) return;
    // The block is brought up to date before it is read, and before one register of it changes
    // (the rest of it is stored back whole).
    EnsureCoreState();
    if (write) {
        if (number < 8 || number == kRegAcc || number == kRegDptr || number == kRegPc) WriteRegister(number, *value);
        return;
    }
    if (number < 8)
        *value = regs_.r[number];
    else if (number == kRegAcc)
        *value = regs_.acc;
    else if (number == kRegDptr)
        *value = uint32_t(regs_.dph) << 8 | regs_.dpl;
    else if (number == kRegPc)
        *value = regs_.pc;
}

}  // namespace mcs51

#include "arm-ads/ARM_DLL.h"

#include <algorithm>

#include "arm-ads/RdiRecords.h"

namespace ads {

namespace {
arm7::EngineParams RdiEngineParams() {
    arm7::EngineParams p;
    p.msgNoProbe = kMsgNoProbe;
    p.msgNoIdcode = kMsgNoChip;
    // The point table holds two points at most; a go never arms more.
    p.maxBreakAddresses = 2;
    p.deadStatusLosesLink = true;
    return p;
}
}  // namespace

uint32_t InsideSpace(uint32_t address, uint32_t length) {
    return uint32_t(std::min<uint64_t>(length, 0x100000000ull - address));
}

std::string CutUtf8(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    // Back over continuation bytes to the start of the character that does not fit.
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

arm7::PortStatus ResetCheckedPort::ResetTargetCommand(uint8_t mode) {
    if (port_.LinkError() || resetFailed_) return arm7::PortStatus::kLinkLost;
    const bool acknowledged = ResetAcknowledged(reset_(mode));
    // A reply lost with the link is the link's failure, not the reset's.
    if (port_.LinkError()) return arm7::PortStatus::kLinkLost;
    resetFailed_ = !acknowledged;
    return acknowledged ? arm7::PortStatus::kOk : arm7::PortStatus::kLinkLost;
}

ArmDll::ArmDll(arm7::DebugPort& port, ResetCheckedPort::ResetCommand reset, TDriverSettings& settings,
               const tslink::Messages& messages, platform::Files& files, platform::Clock& clock)
    : settings_(settings),
      messages_(messages),
      files_(files),
      port_(port),
      checkedPort_(port, std::move(reset)),
      engine_(checkedPort_, *this, clock, RdiEngineParams()) {}

void ArmDll::ShowMessage(uint16_t number, bool) {
    settings_.lastConnectMessage = CutUtf8(messages_.MessageText(number), kLastConnectMessageLimit);
}

uint16_t ArmDll::CheckIdcode(int32_t idcode) { return arm7::CheckArmIdcode(settings_, files_, idcode); }

bool ArmDll::ConnectTarget() {
    settings_.lastConnectMessage.clear();
    return engine_.ConnectLink();
}

bool ArmDll::ResetTarget(uint8_t mode) {
    HaltFreeRun();
    engine_.ResetTarget(mode);
    return !checkedPort_.ResetFailed();
}

void ArmDll::RunFromReset() {
    HaltFreeRun();
    // The engine starts nothing once its reset has lost the link.
    engine_.RunFromReset();
}

int32_t ArmDll::LinkStatus() {
    if (port_.LinkError()) return kRdiLinkError;
    if (engine_.LostConnection()) return kRdiTargetError;
    return 0;
}

int32_t ArmDll::RunTarget(bool step, const Breakpoint* breakpoints, size_t count) {
    engine_.ClearBreakAddresses();
    // A repeated address is armed once; past the engine's limit the run shows its message for
    // too many breakpoints.
    for (size_t i = 0; i < count; ++i)
        (void)engine_.AddBreakAddress(breakpoints[i].address,
                                      (breakpoints[i].type & 0x10) ? arm7::kBreakMaskHalfword : arm7::kBreakMaskWord);
    // A go from an armed address leaves it with a step first: whether the chip matches a
    // breakpoint at the address it resumes from is the chip's, and a go never ends where it began.
    // A step that reaches an armed address has reached that breakpoint: the go ends there.
    HaltFreeRun();
    // The run starts from the state read at the last stop or reset with the host's edits; only a
    // block that is not that (none read since the core last ran) is read first.
    engine_.EnsureStoppedState();
    const bool stepOff = !step && engine_.ArmedForGo(uint32_t(engine_.RegisterWord(arm7::TArmRegisters::PC)));
    engine_.BeginRun();
    arm7::RunOutcome outcome = engine_.RunTarget(step || stepOff);
    if (stepOff && outcome == arm7::RunOutcome::kHalted && LinkStatus() == 0 &&
        !engine_.ArmedForGo(uint32_t(engine_.RegisterWord(arm7::TArmRegisters::PC))))
        outcome = engine_.RunTarget(false);
    engine_.EndRun();
    if (outcome == arm7::RunOutcome::kStopped) return kRdiUserInterrupt;
    engine_.CheckLinkLost();
    if (int32_t status = LinkStatus()) return status;
    return kRdiBreakpointReached;
}

void ArmDll::StopTarget() {
    if (HaltFreeRun()) return;
    // The stop answers the same whether or not a core was running.
    (void)engine_.StopTarget();
}

bool ArmDll::HaltFreeRun() {
    if (!engine_.Running() || engine_.Executing()) return false;
    if (!engine_.StopTarget()) return false;
    // The program ran: nothing the cache holds may be shown again.
    engine_.Cache().InvalidateMemoryCache();
    engine_.CheckLinkLost();
    return true;
}

template <class Access>
bool ArmDll::CachedAccess(uint32_t address, uint32_t length, uint32_t& served, Access access) {
    served = InsideSpace(address, length);
    if (served == 0) return LinkStatus() == 0;
    if (access(engine_.Cache()) != 0) {
        served = 0;
        return false;
    }
    engine_.CheckLinkLost();
    return LinkStatus() == 0;
}

bool ArmDll::ReadTargetMemory(uint32_t address, uint8_t* dest, uint32_t length, uint32_t& served) {
    return CachedAccess(address, length, served,
                        [&](auto& cache) { return cache.ReadTargetMemory(address, dest, served); });
}

bool ArmDll::WriteTargetMemory(uint32_t address, const uint8_t* source, uint32_t length, uint32_t& served) {
    return CachedAccess(address, length, served,
                        [&](auto& cache) { return cache.WriteTargetMemory(address, source, served); });
}

bool ArmDll::ReadTargetMemoryUncached(uint32_t address, uint8_t* dest, uint32_t length) {
    length = InsideSpace(address, length);
    if (engine_.Cache().ReadTargetMemoryUncached(address, dest, length) != 0) return false;
    engine_.CheckLinkLost();
    return LinkStatus() == 0;
}

bool ArmDll::GetRegister(uint8_t mode, uint8_t number, uint32_t& value) {
    const uint8_t slot = engine_.RegisterSlot(mode, number);
    if (slot == arm7::kNoSlot) return false;
    value = uint32_t(engine_.GetRegisterWord(slot));
    return true;
}

bool ArmDll::SetRegister(uint8_t mode, uint8_t number, uint32_t value) {
    const uint8_t slot = engine_.RegisterSlot(mode, number);
    if (slot == arm7::kNoSlot) return false;
    if (number == arm7::kRegNumberSpsr && engine_.IsSpsrAlias(mode)) return true;
    engine_.SetRegisterWordInMode(slot, int32_t(value));
    return true;
}

}  // namespace ads

// The ARM engine of the ADS drivers: the one ARM7 engine (arm7/Arm7Engine) behind whichever debug
// port the driver has (the probe, or the Y6 emulator), with what the RDI host needs of it: connect
// failures kept as the last connect message instead of shown, the host's yield routine called
// before each status poll, runs that say how they ended (143 or 147), registers by RDI processor
// mode, and memory moved in pieces of the staging size.
#pragma once
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "arm7/Arm7Engine.h"
#include "arm7/Arm7Settings.h"
#include "arm7/DebugPort.h"
#include "link/common/umessage.h"
#include "platform/Clock.h"
#include "platform/Files.h"

namespace ads {

using arm7::TDriverSettings;

// Messages the connect stores.
constexpr uint16_t kMsgNoChip = 2;
constexpr uint16_t kMsgNoProbe = 5;

constexpr size_t kLastConnectMessageLimit = 255;

// A reply of the reset command that says the reset took place: 0, or 0x81 (a probe's acknowledge,
// which the Y6 emulator also passes on from the target's debug unit). Any other value says the
// reset did not take place.
constexpr bool ResetAcknowledged(uint8_t reply) { return reply == 0 || reply == 0x81; }

// The engine's view of the driver's debug port: every operation passed on, except the reset
// command, whose reply is examined. A reset the target did not acknowledge (ResetAcknowledged)
// counts as a failed exchange: LinkError() is set and nothing more is sent until the next
// connect, so the engine's lost-connection check latches it as it does any other failure. A reset
// whose exchange failed is the link's failure.
class ResetCheckedPort : public arm7::DebugPort {
public:
    // Sends the reset command with the mode; the reply byte.
    using ResetCommand = std::function<uint8_t(uint8_t mode)>;
    ResetCheckedPort(arm7::DebugPort& port, ResetCommand reset) : port_(port), reset_(std::move(reset)) {}

    // The last reset was not acknowledged (and the link has not failed otherwise).
    bool ResetFailed() const { return resetFailed_; }

    int32_t ConnectAndReadIdcode() override {
        resetFailed_ = false;
        return port_.ConnectAndReadIdcode();
    }
    bool LinkError() const override { return resetFailed_ || port_.LinkError(); }
    uint32_t BlockSize() const override { return port_.BlockSize(); }
    arm7::PortStatus ResetTargetCommand(uint8_t mode) override;
    void SetJustReset() override { port_.SetJustReset(); }
    arm7::PortStatus SetRunIndicator(bool running) override {
        return Pass([&] { return port_.SetRunIndicator(running); });
    }
    arm7::PortStatus ReadCoreState(arm7::TArmRegisters& regs) override {
        return Pass([&] { return port_.ReadCoreState(regs); });
    }
    arm7::PortStatus WriteCoreState(arm7::TArmRegisters& regs, const arm7::TWatchpointSet& watchpoints) override {
        return Pass([&] { return port_.WriteCoreState(regs, watchpoints); });
    }
    arm7::PortStatus ReadHaltStatus(uint8_t& status) override {
        if (resetFailed_) status = 0;
        return Pass([&] { return port_.ReadHaltStatus(status); });
    }
    arm7::PortStatus StartCoreCommand() override {
        return Pass([&] { return port_.StartCoreCommand(); });
    }
    arm7::PortStatus RequestHalt() override {
        return Pass([&] { return port_.RequestHalt(); });
    }
    arm7::PortStatus EnterDebugCommand() override {
        return Pass([&] { return port_.EnterDebugCommand(); });
    }
    arm7::PortStatus WriteIceRegister(uint32_t value, uint8_t iceRegister) override {
        return Pass([&] { return port_.WriteIceRegister(value, iceRegister); });
    }
    arm7::PortStatus ReadMemoryBlock(uint8_t* dest, uint32_t address, uint32_t length) override {
        return Pass([&] { return port_.ReadMemoryBlock(dest, address, length); });
    }
    arm7::PortStatus WriteMemoryBlock(const uint8_t* source, uint32_t address, uint32_t length) override {
        return Pass([&] { return port_.WriteMemoryBlock(source, address, length); });
    }

private:
    template <class Op>
    arm7::PortStatus Pass(Op op) {
        return resetFailed_ ? arm7::PortStatus::kLinkLost : op();
    }

    arm7::DebugPort& port_;
    ResetCommand reset_;
    std::atomic<bool> resetFailed_{false};
};

class ArmDll : private arm7::EngineHost {
public:
    // The largest block of one read or write call (the staging buffers' size).
    static constexpr uint32_t kStagingSize = 32768;

    // reset: the driver's reset command with its reply examined (ResetCheckedPort); every other
    // operation goes to port.
    ArmDll(arm7::DebugPort& port, ResetCheckedPort::ResetCommand reset, TDriverSettings& settings,
           const tslink::Messages& messages, platform::Files& files, platform::Clock& clock);

    // ---- Link
    // Connects and identifies the target (no reset). The last connect message is emptied first and
    // holds the failure's text when it fails. On success the lost state is cleared.
    [[nodiscard]] bool ConnectTarget();
    // Resets the core through the port and reads its state (a core started outside a run is
    // halted first). A reset the target does not acknowledge loses the link: 702 from then on,
    // and false.
    [[nodiscard]] bool ResetTarget(uint8_t mode);
    // Reset and run (the last step of a flash download): the core leaves reset and runs from 0;
    // it counts as running until the next access halts it. A reset the target does not
    // acknowledge loses the link and starts nothing.
    void RunFromReset();
    // 700 while the port's link error is latched, else 702 while the engine counts the link as
    // lost (a failed reset included), else 0. Exchanges nothing.
    [[nodiscard]] int32_t LinkStatus();
    bool CheckLinkLost() { return engine_.CheckLinkLost(); }

    // ---- Run control
    // The host's yield routine, called before each status poll of a run (nothing when empty).
    void SetYield(std::function<void()> yield) { yield_ = std::move(yield); }
    void CallHostYield() {
        if (yield_) yield_();
    }
    // One run with the breakpoints given (address and RDI point type each), or one step: the run
    // as a host run of the engine (a stop that comes before it is under way still stops it).
    // 143 when the core halted by itself, 147 when a stop halted it; a run the link cut short (or
    // that could not start) answers the link status. A go from a breakpoint's address steps off
    // it first (and ends after the step when the step reaches a breakpoint).
    struct Breakpoint {
        uint32_t address;
        uint32_t type;
    };
    [[nodiscard]] int32_t RunTarget(bool step, const Breakpoint* breakpoints, size_t count);
    // The host's stop (any thread, or inside the yield routine): halts a running core, the one
    // a reset and run started included.
    void StopTarget();
    // A core that a reset and run started (nothing polls it, and the engine's copy of its state
    // is not the core's) is halted and read back, and the memory cache made stale: every access
    // of the host calls this first. True when it halted one. Lost link: nothing is exchanged.
    bool HaltFreeRun();

    // ---- Memory (through the cache); each answers false when the link failed during it.
    // length bytes at address; served is the count of bytes inside the address space (the rest of
    // dest is untouched). False also when a cache page cannot be made.
    [[nodiscard]] bool ReadTargetMemory(uint32_t address, uint8_t* dest, uint32_t length, uint32_t& served);
    // Exactly length bytes change; served as for the read.
    [[nodiscard]] bool WriteTargetMemory(uint32_t address, const uint8_t* source, uint32_t length, uint32_t& served);
    // The target's bytes, bypassing the cache.
    [[nodiscard]] bool ReadTargetMemoryUncached(uint32_t address, uint8_t* dest, uint32_t length);

    // ---- Registers (RDI numbering: r0..r14, 16 pc, 17 cpsr, 18 spsr; mode 255: the current)
    // False for a number outside the set.
    [[nodiscard]] bool GetRegister(uint8_t mode, uint8_t number, uint32_t& value);
    // The spsr of a mode that has none is never written.
    [[nodiscard]] bool SetRegister(uint8_t mode, uint8_t number, uint32_t value);

    arm7::Arm7Engine& Engine() { return engine_; }
    TDriverSettings& Settings() { return settings_; }
    const tslink::Messages& Messages() const { return messages_; }

private:
    // EngineHost
    void ShowMessage(uint16_t number, bool warning) override;
    void CoreReset(const arm7::TArmRegisters&) override {}
    uint16_t CheckIdcode(int32_t idcode) override;
    void BeforeStatusPoll() override { CallHostYield(); }

    // The frame of the cached reads and writes: served is the part of the range inside the space;
    // access(cache) moves those bytes and answers nonzero when it could not.
    template <class Access>
    [[nodiscard]] bool CachedAccess(uint32_t address, uint32_t length, uint32_t& served, Access access);

    TDriverSettings& settings_;
    const tslink::Messages& messages_;
    platform::Files& files_;
    arm7::DebugPort& port_;
    ResetCheckedPort checkedPort_;
    arm7::Arm7Engine engine_;
    std::function<void()> yield_;
};

// The bytes of [address, address + length) inside the 32-bit space.
uint32_t InsideSpace(uint32_t address, uint32_t length);

// text cut to at most limit bytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& text, size_t limit);

}  // namespace ads

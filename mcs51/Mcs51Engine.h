// What every 8051 probe engine keeps (the memory cache, the memory images, the space dispatch,
// uVision's register block, the armed breakpoint addresses, the run flags and the lost-link
// state), and the operations a family's engine supplies over its own probe commands.
// Mcs51ProbeEngine adds what the engines over the USB probe (XC800, LPC950) do alike: the connect
// with its IDCODE check, the connect-and-reset sequence, the hardware breakpoint count and the run
// hooks' link state.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "link/probe/AG_DLL_DEF.h"
#include "link/common/TargetRun.h"
#include "link/probe/USBU2.h"
#include "mcs51/Mcs51Cache.h"
#include "mcs51/Mcs51Memory.h"
#include "mcs51/Mcs51Registers.h"
#include "mcs51/Mcs51Settings.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Lock.h"

namespace mcs51 {

class Mcs51Engine : public SpaceBackend {
public:
    // settleMs: the wait of a stop after it released the probe lock.
    Mcs51Engine(platform::Clock& clock, uint32_t settleMs, MemoryMasks masks = MemoryMasks());
    ~Mcs51Engine() override = default;

    // ---- What the family supplies
    // A new connection (connect, reset of the session, register banks read): 0, or 1 after the
    // failure's message.
    virtual uint32_t ConnectAndReset() = 0;
    // AG_Init 0x40D: the core back at its reset vector.
    virtual void ResetTarget() = 0;
    // The probe port's latched link error (no exchange).
    virtual bool PortLinkError() = 0;
    // One run of the core: a step or a go with the armed breakpoints, until it halts, a stop
    // halts it or the link fails; the stop pc, the saved bytes and the register banks read back.
    virtual void RunTarget(bool step) = 0;
    // AG_GoStep code 1 from another thread: the export's answer.
    virtual uint32_t StopTarget() = 0;
    // Reads the core registers into the block (the pc from the current pc).
    virtual void ReadCoreRegisters(T8051Registers& regs) = 0;
    // Sends the image byte DataMirror[sfr] to the SFR.
    virtual void WriteSfr(uint8_t sfr) = 0;
    // The cache option bits of the settings.
    virtual uint32_t CacheOptions() = 0;

    // ---- The lost-link state
    bool LinkLost() const { return linkLost_; }
    // Latches the port's error: true when the link is lost.
    bool CheckLinkLost() {
        if (PortLinkError()) linkLost_ = true;
        return linkLost_;
    }
    void SetLinkLost(bool lost) { linkLost_ = lost; }

    // ---- uVision's register block
    // Fills the block once after a stop (nothing while it is current or a run executes).
    void EnsureCoreState();
    // The block as it stands; brought up to date first where it is stale.
    T8051Registers& Registers() { return regs_; }
    bool CoreStateValid() const { return coreStateValid_; }
    void SetCoreStateValid(bool valid) { coreStateValid_ = valid; }
    // The engine's 16-bit program counter (where the next step or go starts).
    uint16_t CurrentPc() const { return currentPc_; }
    void SetCurrentPc(uint16_t pc) { currentPc_ = pc; }
    // The pc as the host holds it.
    uint32_t HostPc() const { return kCodeSpaceBits | currentPc_; }
    // AG_RegAcc codes 1 (read) and 2 (write); 3 for other codes.
    uint32_t RegAcc(uint32_t code, uint32_t number, uint32_t* value);

    // ---- Memory
    Mcs51Cache& Cache() { return cache_; }
    MemoryImages& Images() { return images_; }
    Mcs51Memory& Memory() { return memory_; }
    // Valid bits cleared and the core state stale (after every step and run).
    void InvalidateMemoryCache() {
        coreStateValid_ = false;
        cache_.InvalidateMemoryCache();
    }

    // ---- Breakpoints and runs
    // A host run (a step or go export) begins: nothing of it has executed yet.
    void BeginHostRun() {
        runStart_ = true;
        run_.BeginRun();
    }
    // True until the host run executes its first instruction.
    bool AtRunStart() const { return runStart_; }
    void MarkExecuted() { runStart_ = false; }
    BreakAddressList& Breakpoints() { return breakpoints_; }
    tslink::TargetRun& Run() { return run_; }
    platform::RecursiveLock& ProbeLock() { return probeLock_; }
    platform::Clock& Clock() { return clock_; }

protected:
    platform::Clock& clock_;
    platform::RecursiveLock probeLock_;
    tslink::TargetRun run_;
    Mcs51Cache cache_;
    MemoryImages images_;
    Mcs51Memory memory_;
    T8051Registers regs_;
    BreakAddressList breakpoints_;
    std::atomic<bool> coreStateValid_{false};
    std::atomic<bool> linkLost_{false};
    std::atomic<uint16_t> currentPc_{0};
    std::atomic<bool> runStart_{false};
};

// Message numbers the probe engines share (their tables hold the family's own wording).
enum ProbeEngineMessage : uint16_t {
    kMsgNoChip = 2,
    kMsgUnknownChip = 3,
    kMsgTooManyBreakpoints = 4,
    kMsgNoProbe = 5,
    // The chip found is not of the driver's family.
    kMsgWrongFamily = 6,
    kMsgIdcodeMismatch = 7,
    kMsgLinkError = 8,
};

constexpr size_t kHardwareBreakpoints = 4;

// The probe as the 8051 families run it: the family's own firmware, the JTAG clock in register 8,
// the run indicator in register 9 (bit 0x02), and the target id through idcodeCommand, where only
// 0 is no answer.
tslink::ProbeProfile Mcs51ProbeProfile(const uint8_t* firmware, size_t firmwareSize, uint8_t idcodeCommand);
constexpr uint32_t kPollMs = 50;
constexpr uint32_t kStopSettleMs = 200;

class Mcs51ProbeEngine : public Mcs51Engine, protected tslink::RunHooks {
public:
    // showMessage: an error (warning: the warning type) box with the message's text.
    Mcs51ProbeEngine(platform::Clock& clock, platform::Files& files,
                     std::function<void(uint16_t number, bool warning)> showMessage, TDriverSettings& settings);

    // ---- What the family supplies
    // The probe core the family's link runs over.
    virtual tslink::USBU2& Probe() = 0;

    // ---- Mcs51Engine
    // The run and breakpoints cleared, the connect, the reset; a link that fails in the reset
    // after the check is lost for this connect as well.
    uint32_t ConnectAndReset() override;
    void RunTarget(bool step) override { run_.Run(*this, step); }
    // Reads the SFRs the block needs (RefreshRegisterSfrs), then fills it from the images.
    void ReadCoreRegisters(T8051Registers& regs) override;
    uint32_t CacheOptions() override { return uint32_t(settings_.optionFlags) & 0x07; }

    // Connects and checks the IDCODE against the settings; a failure shows its message.
    bool ConnectTarget();

    // Code memory changes only through the flash download: the bytes reach the cache only.
    uint32_t WriteCode(const uint8_t*, uint32_t, uint32_t) override { return 0; }

    // How many breakpoints the last go armed.
    size_t BpUsed() const { return bpUsed_; }

protected:
    // ---- The connect's family parts
    // The probe connected and the target's IDCODE read: 0 no probe, -1 no chip.
    virtual int32_t ConnectProbe() = 0;
    // The JTAG device list index of the IDCODE (0: unknown).
    virtual uint16_t FindDevice(const tslink::JtagDeviceList& list, uint32_t idcode) = 0;
    // The found chip belongs to the driver's family.
    virtual bool FamilyChip(int32_t chipId) const = 0;
    // After a connect that checked out.
    virtual void Connected() {}
    // Reads into the images the SFRs of the register block the stop did not leave there.
    virtual void RefreshRegisterSfrs() = 0;

    // ---- RunHooks
    // The step flag; a go counts its breakpoints (the warning when there are too many).
    void BeforeStart(bool step) override;
    bool LinkError() override { return PortLinkError(); }
    bool CheckLinkLost() override { return Mcs51Engine::CheckLinkLost(); }
    bool LinkLost() override { return Mcs51Engine::LinkLost(); }

    // One of the breakpoints the last go armed stands at pc.
    bool ArmedAt(uint16_t pc) const;
    // Copies the bytes of a range out of the cache where its pages exist (the first missing page
    // ends the copy), after storing them there from source.
    void StoreAndCopy(uint8_t* buffer, uint32_t address, uint32_t count, const uint8_t* source);

    platform::Files& files_;
    std::function<void(uint16_t number, bool warning)> showMessage_;
    TDriverSettings& settings_;
    tslink::JtagDeviceList jtag_;
    size_t bpUsed_ = 0;
    bool stepping_ = false;
    // The go ended at its own start: it stepped off a breakpoint onto another one.
    bool endedAtStart_ = false;
};

}  // namespace mcs51

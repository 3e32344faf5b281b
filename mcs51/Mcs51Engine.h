// The engine frame of every 8051 driver: what each engine keeps (the memory cache, the space
// dispatch, uVision's register block, the armed breakpoint addresses, the run flags and the
// lost-link state), and the operations a driver's engine supplies over its own target commands (a
// probe's or an emulator's). The images of target memory are the driver's own: the probe engines
// keep the core's internal RAM and SFRs between stops, the emulator's command set its images of the
// emulator's memories.
#pragma once
#include <atomic>
#include <cstdint>

#include "link/common/TargetRun.h"
#include "mcs51/Mcs51Cache.h"
#include "mcs51/Mcs51Memory.h"
#include "mcs51/Mcs51Registers.h"
#include "platform/Clock.h"
#include "platform/Lock.h"

namespace mcs51 {

class Mcs51Engine : public SpaceBackend {
public:
    // settleMs: the wait of a stop after it released the link lock; layout: what the target has of
    // the 8051 spaces.
    Mcs51Engine(platform::Clock& clock, uint32_t settleMs, SpaceLayout layout = SpaceLayout());
    ~Mcs51Engine() override = default;

    // ---- What the driver's engine supplies
    // A new connection (connect, reset of the session, register banks read): true when it
    // connected; false after the failure's message.
    [[nodiscard]] virtual bool ConnectAndReset() = 0;
    // AG_Init 0x40D: the core back at its reset vector.
    virtual void ResetTarget() = 0;
    // The link's latched error (no exchange).
    [[nodiscard]] virtual bool PortLinkError() = 0;
    // One run of the core: a step or a go with the armed breakpoints, until it halts, a stop
    // halts it or the link fails; the stop pc, the saved bytes and the register banks read back.
    virtual void RunTarget(bool step) = 0;
    // AG_GoStep code 1 from another thread: the export's answer.
    [[nodiscard]] virtual uint32_t StopTarget() = 0;
    // Reads the core registers into the block (the pc from the current pc): false when the
    // target did not give them all (the block stays stale, and the next look reads it again).
    [[nodiscard]] virtual bool ReadCoreRegisters(T8051Registers& regs) = 0;
    // The host's edit of one register (AG_RegAcc 2: R0-R7 of the active bank, ACC, DPTR, the PC),
    // the block being up to date: into the block and to the target, or kept for the next run by an
    // engine that sends the registers with it. One the target refused changes nothing the host is
    // shown (an edit of R0-R7 also changes the cached bytes of its internal RAM when taken).
    virtual void WriteRegister(uint32_t number, uint32_t value) = 0;
    // The register view's edit of B, SP or PSW (the SFR's address), the block already edited: the
    // value to the target's SFR, or kept for the next run.
    virtual void WriteCoreSfr(uint8_t sfr, uint8_t value) = 0;
    // The cache options (CacheOption bits) the reads follow.
    virtual uint32_t CacheOptions() = 0;

    // ---- The lost-link state
    bool LinkLost() const { return linkLost_; }
    // Latches the port's error: true when the link is lost.
    [[nodiscard]] bool CheckLinkLost() {
        if (PortLinkError()) linkLost_ = true;
        return linkLost_;
    }
    void SetLinkLost(bool lost) { linkLost_ = lost; }

    // A core left running outside the host's runs (a probe's reset and run after a download) is
    // halted and read back, before anything is read from or written to it; nothing happens when no
    // such run goes on (an engine without one does nothing).
    virtual void HaltFreeRun() {}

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
    // The host's read or write (through WriteRegister) of one of R0-R7, ACC, DPTR and the PC
    // (other numbers: nothing; no value: nothing either).
    void RegAcc(bool write, uint32_t number, uint32_t* value);

    // ---- Memory
    tslink::MemoryCache16& Cache() { return cache_; }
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
    // True when a go arms the breakpoint address in the hardware (every address of the list,
    // unless the family's hardware takes fewer).
    virtual bool ArmedForGo(uint16_t address) const { return breakpoints_.Contains(address); }
    tslink::TargetRun& Run() { return run_; }
    // Held around the target exchanges a run or a stop makes (the run skeleton's lock).
    platform::RecursiveLock& LinkLock() { return linkLock_; }
    platform::Clock& Clock() { return clock_; }

protected:
    // What a wide read (XDATA, PDATA or code) of count bytes from address fetched into buffer
    // (given: the target gave them): kept in the cache where the page exists. Answers given.
    [[nodiscard]] bool CacheFetched(bool given, const uint8_t* buffer, uint32_t address, uint32_t count) {
        if (given) cache_.StoreInCache(buffer, address, count);
        return given;
    }

    platform::Clock& clock_;
    platform::RecursiveLock linkLock_;
    tslink::TargetRun run_;
    tslink::MemoryCache16 cache_;
    Mcs51Memory memory_;
    T8051Registers regs_;
    BreakAddressList breakpoints_;
    std::atomic<bool> coreStateValid_{false};
    std::atomic<bool> linkLost_{false};
    std::atomic<uint16_t> currentPc_{0};
    std::atomic<bool> runStart_{false};
};

}  // namespace mcs51

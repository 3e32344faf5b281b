// The RQ emulator's debug engine: the shared 8051 engine frame (cache, register block, breakpoint
// list, run skeleton whose lock is the run lock) over the emulator's commands. Its per-space
// routines move bytes between the emulator and the command set's memory images; its runs arm the
// breakpoint map and poll the emulator's status (RqRunControl).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "mcs51-emulator-uvision/EmulatorSetUp.h"
#include "mcs51-emulator-uvision/RqRun.h"
#include "mcs51-emulator-uvision/UUSB.h"
#include "mcs51/Mcs51Engine.h"

namespace rq {

// At most this many breakpoint addresses are armed; further ones are not added.
constexpr size_t kBreakAddressLimit = 500;

class RqEngine : public mcs51::Mcs51Engine {
public:
    // reidentify: the identification without its dialog, true when the emulator answers.
    RqEngine(UUSB& uusb, EmulatorSetUp& setUp, platform::Clock& clock, const TDskSettings& settings,
             const PodTable& pods, std::function<bool()> reidentify);

    // ---- Mcs51Engine
    // A connect: after a lost link the identification runs again (no dialog); false when the
    // emulator still does not answer. Then ResetTargetState.
    [[nodiscard]] bool ConnectAndReset() override;
    void ResetTarget() override { ResetTargetState(); }
    [[nodiscard]] bool PortLinkError() override { return uusb_.EmulatorLinkError(); }
    void RunTarget(bool step) override;
    [[nodiscard]] uint32_t StopTarget() override { return runControl_.StopTarget(); }
    [[nodiscard]] bool ReadCoreRegisters(mcs51::T8051Registers& regs) override;
    // Through the register block (WriteRegisterBlock): the edited register only.
    void WriteRegister(uint32_t number, uint32_t value) override;
    // DataMirror and the SFR (a register the monitor saved: its snapshot, sent with the next run).
    void WriteCoreSfr(uint8_t sfr, uint8_t value) override;
    uint32_t CacheOptions() override { return 0; }

    // ---- SpaceBackend
    [[nodiscard]] bool ReadData(uint8_t* buffer, uint32_t address, uint32_t count) override;
    [[nodiscard]] bool ReadIdata(uint8_t* buffer, uint32_t address, uint32_t count) override;
    [[nodiscard]] bool ReadXdata(uint8_t* buffer, uint32_t address, uint32_t count) override;
    [[nodiscard]] bool ReadCode(uint8_t* buffer, uint32_t address, uint32_t count) override;
    [[nodiscard]] bool WriteData(const uint8_t* buffer, uint32_t address, uint32_t count) override;
    [[nodiscard]] bool WriteIdata(const uint8_t* buffer, uint32_t address, uint32_t count) override;
    [[nodiscard]] bool WriteXdata(const uint8_t* buffer, uint32_t address, uint32_t count) override;
    [[nodiscard]] bool WriteCode(const uint8_t* buffer, uint32_t address, uint32_t count) override;

    // ---- The engine's own procedures
    // The CPU at its reset state in the images and the snapshot, the PCs 0.
    void ResetTargetState();
    // A connect succeeded (and no disconnect came since).
    bool SessionOpen() const { return sessionOpen_; }
    void EndSession() { sessionOpen_ = false; }
    // After an identification within the session: the PCs from the snapshot it left, the register
    // block and the cache read again.
    void FollowIdentification();
    // The host's edits of the register block: the registers of edited that differ from handed
    // (the block as the host was given it) go into the images and the snapshot (which reaches the
    // emulator with the next run), R0-R7 into the bank the block's PSW selects; the others are the
    // emulator's, read where the engine's block is stale. A new bank (PSW RS bits) is read, not
    // written: only the registers the host edited are.
    void WriteRegisterBlock(const mcs51::T8051Registers& handed, const mcs51::T8051Registers& edited);
    // AG_AllReg 2: the engine's block as the host hands it back, against the block last handed
    // out.
    void WriteRegisterBlock() { WriteRegisterBlock(handed_, regs_); }
    // The 16-bit PC: current, saved and the block's.
    void SetPc(uint16_t pc);
    // Adds or removes a breakpoint address; the 501st is not added.
    void ChangeBreakpoint(bool insert, uint32_t address);

    RqRunControl& RunControl() { return runControl_; }
    UUSB& Commands() { return uusb_; }

private:
    // Copies count bytes of image from offset into the cache at address and out to buffer.
    void Serve(uint8_t* buffer, uint32_t address, const uint8_t* image, uint32_t offset, uint32_t count);
    // Reads DATA/IDATA from offset with command 74 in pieces of at most 64 bytes: false when the
    // emulator did not give them.
    [[nodiscard]] bool ReadDirectRange(uint32_t offset, uint32_t count);
    // XDATA or code: into the image, then the range command. An address with bank bits is refused
    // (false, nothing changed): the emulator has bank 0 only.
    [[nodiscard]] bool WriteWide(const uint8_t* buffer, uint32_t address, uint32_t count,
                                 bool (UUSB::*range)(uint32_t, uint32_t), std::vector<uint8_t>& image);

    UUSB& uusb_;
    EmulatorSetUp& setUp_;
    RqRunControl runControl_;
    std::function<bool()> reidentify_;
    bool sessionOpen_ = false;
    // The register block as it was last read from the emulator or written to it.
    mcs51::T8051Registers handed_;
};

}  // namespace rq

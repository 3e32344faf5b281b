// What the 8051 engines over the USB probe (XC800, LPC950) do alike, on the 8051 engine frame:
// the probe engines' message numbers, the probe profile of the 8051 firmware, the images of the
// core's internal memory, the connect with its IDCODE check against the probe settings, the
// connect-and-reset sequence, the register edits, the hardware breakpoint count and the run hooks'
// link state.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "link/probe/AG_DLL_DEF.h"
#include "link/probe/USBU2.h"
#include "mcs51-probe-uvision/Mcs51Settings.h"
#include "mcs51/Mcs51Engine.h"
#include "platform/Clock.h"
#include "platform/Files.h"

namespace mcs51 {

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

// The images of the core's internal memory a probe engine keeps from stop to stop: DataMirror
// (0x00-0x7F direct RAM, 0x80-0xFF the SFRs) and IdataMirror (indirect RAM; 0x80-0xFF its upper
// half). XDATA and code keep no image: the probe's bytes go to the reader.
class DirectImages {
public:
    uint8_t* Data() { return data_.data(); }
    uint8_t* Idata() { return idata_.data(); }
    uint8_t& DataAt(uint32_t offset) { return data_[offset & 0xFF]; }
    uint8_t& IdataAt(uint32_t offset) { return idata_[offset & 0xFF]; }

private:
    std::array<uint8_t, kByteSpace> data_{};
    std::array<uint8_t, kByteSpace> idata_{};
};

class Mcs51ProbeEngine : public Mcs51Engine, protected tslink::RunHooks {
public:
    // showMessage: an error (warning: the warning type) box with the message's text; layout: what
    // the family's chips have of the 8051 spaces (code changes only through the flash download).
    Mcs51ProbeEngine(platform::Clock& clock, platform::Files& files,
                     std::function<void(uint16_t number, bool warning)> showMessage, TDriverSettings& settings,
                     SpaceLayout layout);

    // ---- What the family supplies
    // The probe core the family's link runs over.
    virtual tslink::USBU2& Probe() = 0;
    // Sends the image byte DataMirror[sfr] to the SFR, or keeps it for the next run (a family
    // that sends the registers with it); false when the target refused it.
    [[nodiscard]] virtual bool WriteSfr(uint8_t sfr) = 0;
    // The same for an edit of register R0-R7 left in the image byte DataMirror[offset] (internal
    // RAM below 0x20).
    [[nodiscard]] virtual bool WriteRegisterRam(uint8_t offset) = 0;

    // ---- Mcs51Engine
    // The run and breakpoints cleared, the connect, the reset; a link that fails in the reset
    // after the check is lost for this connect as well.
    [[nodiscard]] bool ConnectAndReset() override;
    void RunTarget(bool step) override { tslink::SeenInState(run_.Run(*this, step)); }
    // Reads the SFRs the block needs (RefreshRegisterSfrs), then fills it from the images.
    [[nodiscard]] bool ReadCoreRegisters(T8051Registers& regs) override;
    // The register's image bytes, then WriteRegisterRam or WriteSfr; an edit the target refused
    // leaves the images and the block as they were.
    void WriteRegister(uint32_t number, uint32_t value) override;
    void WriteCoreSfr(uint8_t sfr, uint8_t value) override;
    uint32_t CacheOptions() override { return uint32_t(settings_.optionFlags) & 0x07; }
    DirectImages& Images() { return images_; }

    // Connects and checks the IDCODE against the settings; a failure shows its message.
    [[nodiscard]] bool ConnectTarget();

    // Code memory changes only through the flash download: the bytes reach nothing (and, as the
    // layout says, not the cache either).
    [[nodiscard]] bool WriteCode(const uint8_t*, uint32_t, uint32_t) override { return true; }
    // The target's code bytes from offset (a range inside the 64 KB) into to (the cache is left
    // alone): false when the target did not give them.
    [[nodiscard]] virtual bool ReadCodeBack(uint16_t offset, uint32_t count, uint8_t* to) = 0;

    // A core left running by the flash download's reset and run is halted and read back (the
    // pc, the register banks), and what the cache held of the target is stale: the first thing
    // every step, go, register or memory access does. Nothing happens when no such run goes on.
    void HaltFreeRun() override = 0;

    // How many breakpoints the last go armed.
    size_t BpUsed() const { return bpUsed_; }
    // The first kHardwareBreakpoints addresses of the list are armed for a go.
    bool ArmedForGo(uint16_t address) const override {
        const auto& list = breakpoints_.Addresses();
        const size_t used = std::min(list.size(), kHardwareBreakpoints);
        return std::find(list.begin(), list.begin() + used, address) != list.begin() + used;
    }

protected:
    // ---- The connect's family parts
    // The probe connected and the target's IDCODE read: 0 no probe, -1 no chip.
    [[nodiscard]] virtual int32_t ConnectProbe() = 0;
    // The JTAG device list index of the IDCODE (0: unknown).
    virtual uint16_t FindDevice(const tslink::JtagDeviceList& list, uint32_t idcode) = 0;
    // The found chip belongs to the driver's family.
    virtual bool FamilyChip(int32_t chipId) const = 0;
    // A manual configuration whose IDCODE the device list does not hold: the part its first
    // device names (chip id, 0 when not given, and IDCODE).
    virtual void ManualDevice(int32_t /*chipId*/, uint32_t /*idcode*/) {}
    // After a connect that checked out.
    virtual void Connected() {}
    // Reads into the images the SFRs of the register block the stop did not leave there: false
    // when the target did not give them all.
    [[nodiscard]] virtual bool RefreshRegisterSfrs() = 0;

    // ---- RunHooks
    // The step flag; a go counts its breakpoints (the warning when there are too many).
    void BeforeStart(bool step) override;
    bool LinkError() override { return PortLinkError(); }
    bool CheckLinkLost() override { return Mcs51Engine::CheckLinkLost(); }
    bool LinkLost() override { return Mcs51Engine::LinkLost(); }

    // One of the breakpoints the last go armed stands at pc.
    bool ArmedAt(uint16_t pc) const;
    // Where the core stands now (after a stop, a step or a reset): the current pc and the
    // register block's pc, which the go-until policy asks while the host's run executes.
    void TakePc(uint16_t pc) {
        currentPc_ = pc;
        regs_.pc = HostPc();
        coreStateValid_ = false;
    }
    // Copies the bytes of a range out of the cache where its pages exist (the first missing page
    // ends the copy), after storing them there from source.
    void StoreAndCopy(uint8_t* buffer, uint32_t address, uint32_t count, const uint8_t* source);

    DirectImages images_;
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

// The XC800's on-chip debug support through the probe: the probe firmware's generic commands
// (32 to 37), the probe address map of code, XDATA, internal RAM, the monitor's save area, the
// SFRs and the OCDS registers, the device lookup with the XC800 family and region tables, the
// connect, the OCDS session, the pc, go, step and halt sequences, the 16 saved XRAM bytes, the
// register banks and the XDATA and code range operations.
//
// Every command does nothing and answers its neutral value while ProbeLinkError is set. The memory
// operations answer whether the target gave or took every byte (a failed exchange, or a block the
// target answered with a non-zero result, fails them); their bytes go to and come from the
// caller's buffer. The run control's sequences leave their outcome in the latches (the link error,
// OcdsResult). The range operations take ProbeLock around their chunk loops; the run control takes
// it around its OCDS sequences; the single commands take no lock.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "link/probe/AG_DLL_DEF.h"
#include "link/probe/USBU2.h"
#include "platform/Lock.h"

namespace xc800 {

enum TXc800ProbeCommand : uint8_t {
    kCmdOcdsStart = 32,
    kCmdReadOcdsWord = 33,
    kCmdReadIdcode = 34,
    kCmdOcdsTransfer = 35,
    kCmdReadMemoryBlock = 36,
    kCmdWriteMemoryBlock = 37,
};

// Probe addresses.
constexpr uint32_t kProbeXdata = 0x10000;
constexpr uint32_t kProbeIram = 0x20000;
constexpr uint32_t kProbeIramUpper = 0x20080;
constexpr uint32_t kSaveSfrBF = 0x2231A, kSaveIe = 0x2231B, kSaveDpl = 0x2231C, kSaveDph = 0x2231D, kSaveB = 0x2231E,
                   kSaveAcc = 0x2231F, kMailboxGroups = 0x22321, kMailboxBits = 0x22322, kMailboxBitsHigh = 0x22323,
                   kMailboxCommand = 0x22324, kSaveSfr8F = 0x22330, kSavePagedBB = 0x22331, kSavePsw = 0x22332,
                   kSavePc = 0x22333, kSaveSp = 0x22335;
constexpr uint32_t kProbeSfr = 0x40000;
constexpr uint32_t kOcdsMode = 0x780F1, kOcdsReason = 0x780F2, kOcdsBreakEnable = 0x780F3, kOcdsIndex = 0x780F6,
                   kOcdsData = 0x780F7;
constexpr uint8_t kModePcWritten = 0xA0, kModeGo = 0xE0, kModeStep = 0xF0, kModeStepBit = 0x10;
constexpr uint16_t kStatusHalted = 0x200;
constexpr uint32_t kHaltPolls = 1000;
constexpr uint32_t kProbeVersion = 0x020100;
constexpr uint32_t kResultWrongVersion = 0x20;
constexpr uint32_t kResultHaltTimeout = 0x80;
constexpr uint32_t kChunk = 64;
// The longest block of command 36: its reply (result and data) must fit the 256 bytes a read takes.
constexpr uint32_t kMaxReadBlock = tslink::USBU2::kReplyReadLength - 2;
constexpr uint32_t kMaxWriteBlock = 255;
constexpr uint16_t kReservedXdata = 0xF000;
constexpr uint32_t kReservedXdataCount = 16;
// "No mapping" for an SFR address form.
constexpr uint32_t kUnmapped = 0xFFFFFFFF;

// The probe address of an SFR address (low byte the SFR, bits 8-23 page information);
// kUnmapped for a form without a mapping.
uint32_t MapSfrAddress(uint32_t address);

// ---- Device lookup
struct TXc800Region {
    uint32_t first, last, writeOffset, checkOffset, kind;  // kind 1 flash, 2 the on-chip XRAM window
};
struct TXc800Family {
    int32_t chipId;
    uint32_t value, mask;
    uint8_t firstRegion, lastRegion;  // 1-based rows of the region table
};
constexpr uint32_t kRegionFlash = 1, kRegionXram = 2;
constexpr size_t kFamilyRows = 21;
extern const TXc800Family Xc800FamilyTable[kFamilyRows];
// Rows 0-12 (rows 0-2 and 12 are referenced by no family row).
extern const TXc800Region Xc800RegionTable[13];

struct Xc800Selection {
    int32_t chipRegionId = 0;
    std::vector<TXc800Region> regions;
    uint32_t windowFirst = 0xF000, windowLast = 0xF1FF;
};
// The 1-based index of the device list's entry for the IDCODE (0 when absent), with the region
// rows and XRAM window of its family row in selection (reset first).
uint16_t FindXc800Device(const tslink::JtagDeviceList& list, uint32_t idcode, Xc800Selection& selection);
// The part a manual configuration names, where the device list has no entry for its IDCODE: the
// region rows and XRAM window of the family row of the chip id (0: the chip id of the family row
// that names this very IDCODE) and the IDCODE, in selection (reset first). False when no family
// row names the part (the selection stays the default).
bool SelectXc800Part(int32_t chipId, uint32_t idcode, Xc800Selection& selection);

// ---- The probe's XC800 profile (its firmware, clock and run indicator registers, IDCODE command)
tslink::ProbeProfile Xc800ProbeProfile();

class USBXc800 {
public:
    USBXc800(tslink::USBU2& probe, platform::RecursiveLock& probeLock);

    // ---- Commands
    [[nodiscard]] bool OcdsStartCommand();
    uint16_t ReadOcdsWord();
    uint16_t OcdsTransfer(uint8_t a, uint8_t b);
    uint16_t ReadOcdsStatus();
    // Command 36: at most kMaxReadBlock bytes into to; a longer block is refused without an
    // exchange (false). The result goes to OcdsResult; a block the target refused leaves to as it
    // was.
    [[nodiscard]] bool ReadMemoryBlock(uint32_t address, uint8_t* to, uint32_t length);
    [[nodiscard]] bool WriteMemoryBlock(uint32_t address, const uint8_t* from, uint32_t length);
    [[nodiscard]] bool WriteByte(uint32_t address, uint8_t value) { return WriteMemoryBlock(address, &value, 1); }

    // ---- Connect and session
    // 0 when the probe link failed (also during the connect), -1 when the target answered 0,
    // else the IDCODE. The register banks read on the way go to lower (internal RAM 0x00-0x7F)
    // and upper (0x80-0xFF), 128 bytes each.
    [[nodiscard]] int32_t ConnectProbe(uint8_t* lower, uint8_t* upper);
    // The same where nobody keeps the register banks (the setup dialog's IDCODE read).
    [[nodiscard]] int32_t ConnectProbe();
    // 0, or kResultWrongVersion when the probe firmware is not the XC800 one.
    [[nodiscard]] uint32_t ResetOcdsSession();
    // The saved XRAM bytes read and the pc set to 0: true when the target took every block.
    [[nodiscard]] bool StartAtResetVector();
    [[nodiscard]] bool CheckProbeVersion();
    void SetRunIndicator(bool running) { probe_.SetRunIndicator(running); }

    // ---- SFRs and internal RAM (need the session; nothing while the target runs or the link
    // failed, which fails them). An SFR address form without a mapping names nothing: false.
    [[nodiscard]] bool ReadSfrBlock(uint32_t address, uint32_t count, uint8_t* to);
    [[nodiscard]] bool WriteSfrBlock(uint32_t address, uint32_t count, const uint8_t* from);
    // Internal RAM 0x00-0x7F from offset.
    [[nodiscard]] bool WriteRamBlock(uint32_t offset, uint32_t count, const uint8_t* from);
    // Internal RAM 0x80-0xFF (indirect addresses only) from offset.
    [[nodiscard]] bool WriteUpperRamBlock(uint32_t offset, uint32_t count, const uint8_t* from);

    // ---- Ranges of XDATA and code (need the session; under ProbeLock, in chunks of at most
    // kChunk bytes). A range lies inside the 64 KB space (the caller's address rule served it).
    // XDATA: only the on-chip XRAM window has memory (a read gives 0xFF outside it), and its
    // first 16 bytes are the monitor's while the core is halted: the program's bytes there are
    // the saved copy, which a read serves and a write changes (they go back at the next go or
    // step). A write of a byte outside the window sends nothing of that byte and answers false.
    [[nodiscard]] bool ReadXdata(uint16_t start, uint32_t count, uint8_t* to);
    [[nodiscard]] bool WriteXdata(uint16_t start, uint32_t count, const uint8_t* from);
    [[nodiscard]] bool ReadCode(uint16_t start, uint32_t count, uint8_t* to);

    // ---- OCDS (sequences: every command is sent whatever the earlier ones answered; the answer
    // tells whether the target took every block)
    void OcdsHalt();
    [[nodiscard]] bool WritePC(uint16_t pc);
    // The stop pc (the save area's pc less the stop's offset) into pc, the stop reason cleared.
    [[nodiscard]] bool ReadStopPC(uint16_t& pc);
    [[nodiscard]] bool OcdsGo(uint16_t pc);
    [[nodiscard]] bool OcdsStep(uint16_t pc);
    // The 16 XRAM bytes the monitor works in, read into the saved copy at a stop and written back
    // from it before a go or step.
    [[nodiscard]] bool SaveReservedXdata();
    [[nodiscard]] bool RestoreReservedXdata();
    // The register banks (internal RAM 0x00-0x7F at lower, 0x80-0xFF at upper, 128 bytes
    // each) in 32-byte blocks.
    [[nodiscard]] bool ReadRegisterBanks(uint8_t* lower, uint8_t* upper);
    [[nodiscard]] bool WriteRegisterBanks(const uint8_t* lower, const uint8_t* upper);

    // ---- State
    tslink::USBU2& Probe() { return probe_; }
    bool LinkError() const { return probe_.ProbeLinkError(); }
    void LatchLinkError();
    uint32_t OcdsResult() const { return ocdsResult_; }
    void SetOcdsResult(uint32_t value) { ocdsResult_ = value; }
    bool SessionOpen() const { return sessionOpen_; }
    bool TargetRunning() const { return targetRunning_; }
    void SetTargetRunning(bool running) { targetRunning_ = running; }
    uint16_t LastStatus() const { return status_; }
    // The program's bytes of XRAM 0xF000-0xF00F while the core is halted.
    const std::array<uint8_t, kReservedXdataCount>& SavedXdata() const { return savedXdata_; }
    Xc800Selection& Selection() { return selection_; }
    const Xc800Selection& Selection() const { return selection_; }

private:
    // The chunks of at most kChunk bytes of a range (bytes from offset on), under ProbeLock, until
    // the link fails: true when the target took every one.
    template <class Chunk>
    [[nodiscard]] bool Chunks(uint32_t start, uint32_t count, Chunk chunk);
    bool MemoryReady() const { return sessionOpen_ && !targetRunning_ && !probe_.ProbeLinkError(); }

    tslink::USBU2& probe_;
    platform::RecursiveLock& probeLock_;
    Xc800Selection selection_;
    std::array<uint8_t, kReservedXdataCount> savedXdata_{};
    std::atomic<uint32_t> ocdsResult_{0};
    std::atomic<bool> sessionOpen_{false};
    std::atomic<bool> targetRunning_{false};
    std::atomic<uint16_t> status_{0};
};

}  // namespace xc800

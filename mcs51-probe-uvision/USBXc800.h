// The XC800's on-chip debug support through the probe: the probe firmware's generic commands
// (32 to 37), the probe address map of code, XDATA, internal RAM, the monitor's save area, the
// SFRs and the OCDS registers, the device lookup with the XC800 family and region tables, the
// connect, the OCDS session, the pc, go, step and halt sequences, the 16 saved XRAM bytes, the
// register banks and the XDATA and code range operations.
//
// Every command does nothing and answers its neutral value while ProbeLinkError is set. The range
// operations take ProbeLock around their chunk loops; the run control takes it around its OCDS
// sequences; the single commands take no lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "link/probe/AG_DLL_DEF.h"
#include "link/probe/USBU2.h"
#include "mcs51/Mcs51Memory.h"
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

// ---- The probe's XC800 profile (its firmware, clock and run indicator registers, IDCODE command)
tslink::ProbeProfile Xc800ProbeProfile();

class USBXc800 {
public:
    USBXc800(tslink::USBU2& probe, mcs51::MemoryImages& images, platform::RecursiveLock& probeLock);

    // ---- Commands
    [[nodiscard]] bool OcdsStartCommand();
    uint16_t ReadOcdsWord();
    uint16_t OcdsTransfer(uint8_t a, uint8_t b);
    uint16_t ReadOcdsStatus();
    // Command 36: at most kMaxReadBlock bytes; a longer block is refused without an exchange
    // (false). The result goes to OcdsResult.
    [[nodiscard]] bool ReadMemoryBlock(uint32_t address, uint8_t* to, uint32_t length);
    [[nodiscard]] bool WriteMemoryBlock(uint32_t address, const uint8_t* from, uint32_t length);
    [[nodiscard]] bool WriteByte(uint32_t address, uint8_t value) { return WriteMemoryBlock(address, &value, 1); }

    // ---- Connect and session
    // 0 when the probe link failed (also during the connect), -1 when the target answered 0,
    // else the IDCODE.
    [[nodiscard]] int32_t ConnectProbe();
    // 0, or kResultWrongVersion when the probe firmware is not the XC800 one.
    [[nodiscard]] uint32_t ResetOcdsSession();
    void StartAtResetVector();
    [[nodiscard]] bool CheckProbeVersion();
    void SetRunIndicator(bool running) { probe_.SetRunIndicator(running); }

    // ---- SFRs and chunks (need the session; nothing while the target runs or the link failed)
    void ReadSfrBlock(uint32_t address, uint32_t count);
    // Internal RAM 0x00-0x7F from DataMirror.
    void WriteRamBlock(uint32_t offset, uint32_t count);
    // Internal RAM 0x80-0xFF (indirect addresses only) from IdataMirror.
    void WriteUpperRamBlock(uint32_t offset, uint32_t count);
    void WriteSfrBlock(uint32_t address, uint32_t count);
    void ReadXdataChunk(uint32_t offset, uint32_t count);
    void WriteXdataChunk(uint32_t offset, uint32_t count);
    void ReadCodeChunk(uint32_t offset, uint32_t count);

    // ---- Ranges (under ProbeLock)
    void ReadXdata(uint32_t start, uint32_t count);
    void WriteXdata(uint32_t start, uint32_t count);
    void ReadCode(uint32_t start, uint32_t count);
    void WriteCode(uint32_t start, uint32_t count);

    // ---- OCDS
    void OcdsHalt();
    void WritePC(uint16_t pc);
    uint16_t ReadStopPC();
    void OcdsGo(uint16_t pc);
    void OcdsStep(uint16_t pc);
    void SaveReservedXdata();
    void RestoreReservedXdata();
    void ReadRegisterBanks();
    void WriteRegisterBanks();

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
    // How many blocks of commands 36 and 37 failed (the exchange, or the target's result) since
    // the link was made: the memory routines compare it around their ranges, which answer nothing.
    uint32_t FailedBlocks() const { return failedBlocks_; }
    Xc800Selection& Selection() { return selection_; }
    const Xc800Selection& Selection() const { return selection_; }

private:
    // Moves start past the 16 saved bytes (which the range operations leave to the image).
    static void SkipReservedXdata(uint32_t& start, uint32_t& count);
    // The chunks of at most kChunk bytes of a range, under ProbeLock, until the link fails.
    void Chunks(uint32_t start, uint32_t count, void (USBXc800::*chunk)(uint32_t, uint32_t));
    bool MemoryReady() const { return sessionOpen_ && !targetRunning_ && !probe_.ProbeLinkError(); }

    tslink::USBU2& probe_;
    mcs51::MemoryImages& images_;
    platform::RecursiveLock& probeLock_;
    Xc800Selection selection_;
    std::atomic<uint32_t> ocdsResult_{0};
    std::atomic<bool> sessionOpen_{false};
    std::atomic<bool> targetRunning_{false};
    std::atomic<uint16_t> status_{0};
    std::atomic<uint32_t> failedBlocks_{0};
};

}  // namespace xc800

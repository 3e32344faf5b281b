// The LPC950 target commands of the probe (16 and 32 to 47). The probe firmware carries out the
// target's debug protocol itself: the driver asks it for direct, external and code bytes, writes
// them, reads and writes the CPU context with the breakpoint block, and steps, runs, halts and
// resets the core. The commands go through the probe command layer (USBU2): its buffer, its
// ProbeTransact and its latched link error, over the EZ-USB link. While the link error is set
// nothing goes on the wire; the memory commands also send nothing while the target runs.
//
// Direct and indirect data live in the engine's two 256-byte images (the CPU context is read into
// and written from them, with the host's register edits); external data and code go between the
// target and the caller's buffer. A range lies inside its space (the caller's address rule served
// it).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "link/probe/USBU2.h"
#include "mcs51/Mcs51Registers.h"
#include "platform/Lock.h"

namespace lpc950 {

enum TLpcProbeCommand : uint8_t {
    kCmdLpcReadIdcode = 16,
    kCmdLpcReadDirect = 32,
    kCmdLpcReadExternal = 34,
    kCmdLpcReadProgram = 35,
    kCmdLpcWriteDirect = 36,
    kCmdLpcWriteIndirect = 37,
    kCmdLpcWriteExternal = 38,
    kCmdLpcWriteProgram = 39,
    kCmdLpcReadContext = 40,
    kCmdLpcWriteContext = 41,
    kCmdLpcHalt = 42,
    kCmdLpcStep = 43,
    kCmdLpcGo = 44,
    kCmdLpcReadStatus = 45,
    kCmdLpcEndRun = 46,
    kCmdLpcReset = 47,
};

// The status byte (reply byte 0 of the context read and of halt, step, go and status, and the one
// byte the write commands answer): the low two bits are 1 while the target link is good, 0x04 is
// set while the target is halted.
constexpr uint8_t kLpcLinkMask = 0x03;
constexpr uint8_t kLpcLinkGood = 0x01;
constexpr uint8_t kLpcHalted = 0x04;
constexpr bool LpcLinkGood(uint8_t status) { return (status & kLpcLinkMask) == kLpcLinkGood; }
constexpr bool LpcHaltedGood(uint8_t status) { return LpcLinkGood(status) && (status & kLpcHalted) != 0; }

// The CPU context as command 40 answers it.
struct TLpcContext {
    uint8_t status;
    uint8_t spare;  // carried by the firmware, not used here
    uint8_t acc;
    uint8_t r[8];  // the active bank
    uint8_t pcHigh;
    uint8_t pcLow;
    uint8_t sp;
    uint8_t psw;
    uint8_t b;
    uint8_t sfrA2;
    uint8_t dph;
    uint8_t dpl;
};
static_assert(sizeof(TLpcContext) == 19, "the context reply is 19 bytes");

// One breakpoint record of the context write: an armed one carries its address (low byte first),
// 0, 0x10, 0x80; an unused one is 0, 0, 0, 0, 1.
struct TLpcBreakpointRecord {
    uint8_t addressLow;
    uint8_t addressHigh;
    uint8_t b2;
    uint8_t b3;
    uint8_t b4;
};
static_assert(sizeof(TLpcBreakpointRecord) == 5, "a breakpoint record is 5 bytes");

constexpr size_t kLpcBreakpoints = 4;

// The request of command 41: the context and the breakpoint block.
struct TLpcContextWrite {
    uint8_t code;
    uint8_t acc;
    uint8_t r[8];
    uint8_t pcHigh;
    uint8_t pcLow;
    uint8_t sp;
    uint8_t psw;
    uint8_t b;
    uint8_t sfrA2;
    uint8_t dph;
    uint8_t dpl;
    TLpcBreakpointRecord breakpoints[kLpcBreakpoints];
};
static_assert(sizeof(TLpcContextWrite) == 38, "the context write is 38 bytes");
static_assert(offsetof(TLpcContextWrite, pcHigh) == 10 && offsetof(TLpcContextWrite, breakpoints) == 18,
              "the context write is packed as the firmware reads it");

// The SFR addresses the context carries: the 8051 core's, and 0xA2 of this family.
using mcs51::kPswBankMask;
using mcs51::kSfrAcc;
using mcs51::kSfrB;
using mcs51::kSfrDph;
using mcs51::kSfrDpl;
using mcs51::kSfrPsw;
using mcs51::kSfrSp;
constexpr uint8_t kSfrA2 = 0xA2;

// The engine's images of direct and indirect data, 256 bytes each.
struct TLpcMirrors {
    uint8_t* data;
    uint8_t* idata;
};
constexpr uint32_t kLpcSmallImage = 0x100;
constexpr uint32_t kLpcLargeImage = 0x10000;

// The LPC950 driver's probe: the 8051 probe profile (Mcs51ProbeEngine.h) with its own firmware
// (loaded over the EZ-USB link) and the target id through command 16.
tslink::ProbeProfile Lpc950ProbeProfile();

// The memory commands move at most this many bytes each.
constexpr uint32_t kLpcPiece = 64;
constexpr uint32_t kLpcFlashPage = 64;

// The outcome of programming one download record.
enum class TProgramResult {
    Done,        // every piece accepted
    OutOfRange,  // the record does not fit below 0x10000: nothing copied, nothing sent
    Failed,      // a piece refused, or the link lost: the failing address says where
};

class USBLpc950 {
public:
    USBLpc950(tslink::USBU2& probe, const TLpcMirrors& mirrors, platform::RecursiveLock& probeLock);

    // --- the commands (one exchange each)
    // The target id; -1 when the target answers 0 or the link is in error.
    int32_t ReadTargetIdcode();
    // count bytes of direct data (RAM 0x00-0x7F, SFRs 0x80-0xFF) into the data image from address
    // on, the address wrapping at 8 bits; a register edit not yet sent keeps its image byte (the
    // host sees the value the next run takes). False when nothing came (link error, target
    // running, count 0 or above a piece).
    [[nodiscard]] bool LpcReadDirect(uint8_t address, uint32_t count);
    // length bytes (at most a piece) of external data / code into to.
    [[nodiscard]] bool LpcReadExternal(uint16_t address, uint32_t length, uint8_t* to);
    [[nodiscard]] bool LpcReadProgram(uint16_t address, uint32_t length, uint8_t* to);
    // The direct and indirect writes take their bytes from the images (indirect: below 0x80 from
    // the data image, from 0x80 up from the idata image), the external and program writes from
    // the caller. True when the target accepted the write (status byte with link bits 1);
    // LastWriteStatus keeps the byte.
    [[nodiscard]] bool LpcWriteDirect(uint8_t address, uint32_t count);
    [[nodiscard]] bool LpcWriteIndirect(uint8_t address, uint32_t count);
    [[nodiscard]] bool LpcWriteExternal(uint16_t address, uint32_t length, const uint8_t* from);
    [[nodiscard]] bool LpcWriteProgram(uint16_t address, uint32_t length, const uint8_t* from);
    // Reads the context: the status byte is kept; ACC, SP, PSW (its parity bit recomputed from
    // ACC), B, SFR 0xA2, DPH and DPL go into the data image at their SFR addresses and R0-R7 into
    // the bank PSW selects; the PC is kept (ContextPc).
    [[nodiscard]] bool LpcReadContext();
    // Builds the context write from the data image and pc: R0-R7 from the bank the PSW being
    // written selects; the first bpUsed (at most 4) addresses are armed, the rest unused.
    TLpcContextWrite BuildContextWrite(uint16_t pc, const uint16_t* breakpoints, size_t bpUsed) const;
    // The context write; R0-R7 of the bank it writes are read first where the image does not hold
    // them (ReadActiveBank): nothing goes to the target that was neither read from it nor edited
    // by the host. False when the bank could not be read (nothing written) or the write failed.
    [[nodiscard]] bool LpcWriteContext(uint16_t pc, const uint16_t* breakpoints, size_t bpUsed);
    // Reads R0-R7 of the bank the PSW image selects into the data image unless every byte of it
    // holds the target's value or a host edit (a pending edit keeps its byte); true when the image
    // holds the bank.
    [[nodiscard]] bool ReadActiveBank();
    // The data image byte holds the target's value (read from it or written to it) or an edit the
    // next context write sends.
    bool Known(uint8_t address) const { return known_[address]; }
    // The host edited the data image byte of a register (R0-R7 or an SFR the context carries): the
    // next context write sends it, and no read replaces it before.
    void HostEdited(uint8_t address) {
        edited_[address] = true;
        known_[address] = true;
    }
    // Halt, step, go and status answer the status byte (0 when nothing came) and keep it.
    [[nodiscard]] uint8_t LpcHalt();
    [[nodiscard]] uint8_t LpcStep();
    [[nodiscard]] uint8_t LpcGo();
    [[nodiscard]] uint8_t LpcReadStatus();
    [[nodiscard]] bool LpcEndRun();
    [[nodiscard]] bool LpcReset();

    // --- sequences
    // The connect of this driver: the probe link with this driver's profile; the target id (-1
    // when the target answers 0), 0 when the link failed on the way.
    [[nodiscard]] int32_t ConnectProbe();
    // Reset, context read, run indicator off.
    void LpcResetTarget();

    // --- the exchanges of the run control (the caller holds the probe lock)
    // One instruction from pc: run indicator on, the context written without breakpoints, step,
    // end of run, the context read back, run indicator off. A status that does not show a good
    // link and a halted core latches the link error; true when the step went through.
    [[nodiscard]] bool StepSequence(uint16_t pc);
    // A go from pc: run indicator on, the context written with the first bpUsed breakpoints armed,
    // go.
    void GoSequence(uint16_t pc, const uint16_t* breakpoints, size_t bpUsed);
    // One status poll: true when the core has halted.
    [[nodiscard]] bool PollHalted();
    // The halt request and one status read; a status that does not show a good link and a halted
    // core latches the link error. True when the core halted.
    [[nodiscard]] bool HaltSequence();
    // The end of a run and the context read back.
    void ReadBack();

    // --- memory ranges as the per-space routines move them
    // Direct data in pieces of at most 64 bytes (no lock: refused while a run is active) into the
    // data image and, as the image then holds it (a register edit not yet sent keeps its byte),
    // into to; the addresses wrap at 8 bits; count at most 256.
    [[nodiscard]] bool ReadDirectRange(uint8_t start, uint32_t count, uint8_t* to);
    // Under the probe lock, in pieces of at most 64 bytes.
    [[nodiscard]] bool ReadExternalRange(uint16_t start, uint32_t count, uint8_t* to);
    [[nodiscard]] bool ReadProgramRange(uint16_t start, uint32_t count, uint8_t* to);
    [[nodiscard]] bool WriteExternalRange(uint16_t start, uint32_t count, const uint8_t* from);
    // One byte into the image and to the target at once.
    [[nodiscard]] bool WriteDirectByte(uint8_t offset, uint8_t value);
    // One byte of internal RAM: the idata image, below 0x80 also the data image.
    [[nodiscard]] bool WriteIndirectByte(uint8_t offset, uint8_t value);

    // --- flash
    // Programs a download record under the probe lock in pieces that never cross a 64-byte
    // boundary. A record that does not fit below 0x10000 is refused whole; the first refused
    // piece (or lost link) ends it with its address.
    [[nodiscard]] TProgramResult WriteProgramRange(uint32_t start, const uint8_t* data, uint32_t size,
                                                   uint32_t& failingAddress);

    // --- state
    void SetTargetRunning(bool running) { targetRunning_ = running; }
    bool TargetRunning() const { return targetRunning_; }
    uint8_t StatusByte() const { return status_; }
    uint8_t LastWriteStatus() const { return writeStatus_; }
    uint16_t ContextPc() const { return contextPc_; }
    tslink::USBU2& Probe() { return probe_; }
    platform::RecursiveLock& ProbeLock() { return lock_; }
    const TLpcMirrors& Mirrors() const { return mirrors_; }

private:
    bool MemoryAllowed() const;
    static bool PieceFits(uint16_t address, uint32_t length);
    [[nodiscard]] bool ReadWide(uint8_t code, uint16_t address, uint32_t length, uint8_t* to);
    [[nodiscard]] bool WriteWide(uint8_t code, uint16_t address, uint32_t length, const uint8_t* from);
    [[nodiscard]] bool WriteAccepted();
    [[nodiscard]] uint8_t StatusCommand(uint8_t code);
    [[nodiscard]] bool ReadRange(uint8_t code, uint16_t start, uint32_t count, uint8_t* to);

    // A byte of the context (R0-R7 of the banks, the SFRs the context carries) whose image differs
    // from what the last context read or write left: a register edit the next context write sends.
    bool PendingEdit(uint32_t address) const;
    // LpcReadDirect without the running check (the link error still refuses it).
    [[nodiscard]] bool ReadDirectBytes(uint8_t address, uint32_t count);
    bool ActiveBankKnown() const;
    void Synced(uint32_t address) {
        synced_[address & 0xFF] = mirrors_.data[address & 0xFF];
        known_[address & 0xFF] = true;
        edited_[address & 0xFF] = false;
    }
    // The context bytes (R0-R7 of the bank the PSW image selects and the SFRs the context carries)
    // as the target holds them now.
    void ContextKnown();
    // A direct write of the data image byte the target did not accept: the byte goes back to kept
    // and, unless a host edit waits there, is no longer known.
    void Unaccepted(uint8_t offset, uint8_t kept);

    tslink::USBU2& probe_;
    TLpcMirrors mirrors_;
    uint8_t synced_[kLpcSmallImage] = {};
    bool syncedValid_ = false;
    // Data image bytes that hold the target's value (Known), and the host's edits among them.
    bool known_[kLpcSmallImage] = {};
    bool edited_[kLpcSmallImage] = {};
    platform::RecursiveLock& lock_;
    // Set by the run control on the run's thread, read by memory requests.
    std::atomic<bool> targetRunning_{false};
    std::atomic<uint8_t> status_{0};
    uint8_t writeStatus_ = 0;
    uint16_t contextPc_ = 0;
};

}  // namespace lpc950

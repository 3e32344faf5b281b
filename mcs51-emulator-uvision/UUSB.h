// The RQ emulator's command set: the commands shared with the Y6 emulator (link/EmulatorCommands)
// under this driver's names, and its own: control and status words, the register snapshot the
// monitor keeps while the emulated CPU is stopped, SFR access by address, the memory blocks
// between the emulator and the driver's images, the breakpoint map, step and go, the run flag,
// the POD type, the monitor program and the POD options.
//
// Many commands depend on the POD the project has selected: its row of the POD table (PodIndex
// + 1) falls into one of seven groups, which fix the snapshot layout, the registers served from
// the snapshot and the POD options. What the procedures need of the project (the settings record,
// the working clock record, the chosen CPU's description) they take as plain values (RqProject).
//
// Every command does nothing and returns its neutral value (0, false, 255 for the POD type, or
// an unchanged mirror) while the link error is set, and holds the link lock (EmulatorLinkLock)
// from filling the request to reading the reply; the block procedures hold it for the whole block.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/emulator/EmulatorCommands.h"
#include "link/forms/ProgBar.h"
#include "link/common/umessage.h"
#include "mcs51-emulator-uvision/CY22393.h"
#include "mcs51-emulator-uvision/DskSettings.h"
#include "mcs51-emulator-uvision/FMDU.h"
#include "mcs51-emulator-uvision/PrjOpt.h"
#include "platform/Clock.h"

namespace rq {

// Why the link was declared lost (EmulatorErrorKind): 1 is the link's own; the identification
// and the set-up set the others.
enum TEmulatorErrorKind : uint8_t {
    kKindNone = 0,
    kKindUsb = tslink::kErrorKindExchange,
    kKindFpgaBoard = 3,
    kKindPodUnknown = 4,
    kKindPodMismatch = 5,
    kKindClock = 6,
    kKindStarted = 7,
};

// This driver's own command codes (the shared ones are tslink::TEmulatorCommand).
enum TRqCommand : uint8_t {
    kRqWriteControlWords = 9,
    kRqStatusPoll = 16,
    kRqPodType = 39,
    kRqWriteCode = 65,
    kRqWriteXdata = 66,
    kRqWriteData = 68,
    kRqWriteSfr = 69,
    kRqFillMap = 70,
    kRqReadCode = 71,
    kRqReadXdata = 72,
    kRqReadData = 74,
    kRqReadSfr = 75,
    kRqFillMapRange = 76,
    kRqStep = 77,
    kRqGo = 78,
    kRqReadSnapshot = 79,
    kRqWriteSnapshot = 80,
    kRqOscillatorRange = 81,
    kRqReloadConfiguration = 83,
    kRqWriteConfigurationByte = 84,
};

// Block commands carry at most 56 data bytes in a request and return at most 64 in a reply.
constexpr uint32_t kBlockWriteBytes = 56;
constexpr uint32_t kBlockReadBytes = 64;
constexpr uint32_t kBlockDataOffset = 8;
// A block of more pieces than this shows its progress.
constexpr uint32_t kProgressPieces = 16;
// The breakpoint map goes out in runs of at most this many addresses.
constexpr uint32_t kMapRunLimit = 4096;
constexpr uint8_t kMapBreak = 4;
// The monitor program keeps at most this many bytes of its container entry.
constexpr int32_t kMonitorImageLimit = 6144;
// Bit 2 of the run-flag byte is the run flag.
constexpr uint8_t kRunFlagBit = 0x04;
// Status word 1: bit 0 while the emulated CPU runs, bit 3 once it has stopped.
constexpr uint16_t kStatusRunning = 0x0001;
constexpr uint16_t kStatusStopped = 0x0008;
// Control word 1 bit 4 requests a break.
constexpr uint16_t kControlBreak = 0x0010;

enum class PodGroup { None, Standard, Hooks, BondOut, BType, LpcSmall, LpcFlash, Trainer };

// The group of a POD table row: 3 and 4 standard; 2, 6, 7, 8 hooks; 1 bond-out; 5 B-type;
// 9 LPC-small; 10 LPC-flash; 56 trainer; every other row none.
PodGroup PodGroupOfRow(int32_t row);
// True when PodIndex + 1 equals the code; PodIndex 3 (row 4) also answers to code 3.
bool IsPodRow(int32_t podIndex, int32_t code);

// The POD code of a POD type that command 39 gave: types 1 to 7 give 21, 22, 20, 25, 26, 30
// and 31; every other type (255 included) is unknown.
std::optional<uint8_t> PodCodeOfType(uint8_t type);
// The POD type in a command-39 reply byte: up to eight tests, rotating the byte left by one bit
// before each further test, of whether its top three bits are 1 and bit 0 is 0; the type is bits
// 1 to 4 of the byte that passes, 255 when none does.
uint8_t PodTypeOfReply(uint8_t reply);

// A 16-bit address as four upper-case hex digits with a trailing "H", and a leading "0" above
// 0x9FFF (0x1234: "1234H", 0xA000: "0A000H").
std::string AddressText(uint16_t address);

// The registers the monitor saves while the emulated CPU is stopped.
struct TRegisterSnapshot {
    uint8_t acc = 0, b = 0, sp = 0, tcon = 0, t2con = 0, ie = 0, psw = 0, auxr1 = 0, dph = 0, dpl = 0;
    std::array<uint8_t, 6> r{};  // R0-R5
    uint16_t pc = 0;
    std::array<uint8_t, 2> pod{};  // the LPC groups' two POD bytes

    bool operator==(const TRegisterSnapshot& o) const;
};

enum class SnapshotField : uint8_t {
    Acc,
    Psw,
    Auxr1,
    Dph,
    Dpl,
    PcLow,
    PcHigh,
    R0,
    R1,
    R2,
    R3,
    R4,
    R5,
    Tcon,
    T2con,
    B,
    Ie,
    Sp,
    Pod0,
    Pod1,
};
// The snapshot's fields in wire order (command 79 reply bytes from 0, command 80 request bytes
// from 1); empty for PodGroup::None.
const std::vector<SnapshotField>& SnapshotLayout(PodGroup group);
// The snapshot as command 79 delivers it (PSW left as the bytes say).
void DecodeSnapshot(PodGroup group, const uint8_t* bytes, TRegisterSnapshot& snapshot);
// The snapshot as command 80 carries it (the standard group's TCON masked with 0x50, T2CON
// with 0x04).
void EncodeSnapshot(PodGroup group, const TRegisterSnapshot& snapshot, uint8_t* bytes);
// The address of a snapshot field in DATA/SFR space (none for the PC and the POD bytes).
std::optional<uint8_t> FieldAddress(SnapshotField field);
// Whether the group's monitor saves the register at this DATA/SFR address (so that it is served
// from the snapshot).
bool ServedFromSnapshot(PodGroup group, uint8_t address);

// What the command set needs of the project, as plain values.
struct RqProject {
    int32_t podIndex = -1;      // TDskSettings::PodIndex (POD table row - 1)
    int32_t emulationMode = 0;  // TDskSettings::EmulationMode
    uint8_t clockMode = 0;      // the working clock record's clock mode (3, 4 or 6)
    bool scaleA = false;        // scale flag of clock setting A (for f)
    bool scaleB = false;        // scale flag of clock setting B (for 2f)
    int32_t featureValue = 0;   // the chosen CPU's feature value (the fourth of its five values)
    TRangePair breakRange{};    // the first range of its second range group
};
RqProject ProjectOf(const TDskSettings& settings, const TClockSettings& clock, const TCpuDescription& cpu);

// Where images come from: the firmware container's entries, loaded one at a time into one buffer.
class FmdEntrySource {
public:
    virtual ~FmdEntrySource() = default;
    // Loads the entry into Buffer() and returns its loaded length (0: missing or not loaded).
    // withMessage: the missing-entry notice is shown when nothing could be loaded.
    [[nodiscard]] virtual int32_t LoadEntry(const std::string& name, bool withMessage) = 0;
    virtual uint8_t* Buffer() = 0;
    virtual size_t BufferSize() const = 0;
};

// The container reader as the entry source, with the driver's notice.
class FmduEntrySource : public FmdEntrySource {
public:
    FmduEntrySource(FMDU& fmdu, FmdEntryNotice& notice) : fmdu_(fmdu), notice_(notice) {}
    [[nodiscard]] int32_t LoadEntry(const std::string& name, bool withMessage) override {
        return withMessage ? fmdu_.LoadFmdEntry(name, notice_) : fmdu_.LoadFmdEntry(name);
    }
    uint8_t* Buffer() override { return fmdu_.EntryBuffer(); }
    size_t BufferSize() const override { return static_cast<size_t>(kFmdEntryBufferSize); }

private:
    FMDU& fmdu_;
    FmdEntryNotice& notice_;
};

class UUSB : public tslink::EmulatorCommands {
public:
    static constexpr size_t kImageSize = 0x10000;

    // The staging buffer of the shared commands is the entry source's buffer.
    UUSB(tslink::EmulatorPipeLink& link, FmdEntrySource& entries, const tslink::Messages& messages,
         tslink::ProgressSteps& progress, platform::Clock& clock);

    // --- frame and link state
    void OpenEmulatorLink() { Link().OpenEmulatorLink(); }
    void CloseEmulatorLink() { Link().CloseEmulatorLink(); }
    [[nodiscard]] bool EmulatorTransact() { return Link().EmulatorTransact(); }
    bool EmulatorLinkOpen() const { return Link().EmulatorLinkOpen(); }
    uint8_t EmulatorErrorKind() const { return Link().EmulatorErrorKind(); }
    void SetEmulatorErrorKind(uint8_t kind) { Link().SetEmulatorErrorKind(kind); }
    bool CypressPathActive() const { return Link().CypressPathActive(); }
    void SetCypressPathActive(bool active) { Link().SetCypressPathActive(active); }

    // --- the project and the engine's state the commands follow
    void SetProject(const RqProject& project) { project_ = project; }
    const RqProject& Project() const { return project_; }
    PodGroup Group() const { return PodGroupOfRow(project_.podIndex + 1); }
    bool IsPodRow(int32_t code) const { return rq::IsPodRow(project_.podIndex, code); }
    // The engine's running flag: the write, SFR and breakpoint-map procedures do nothing while
    // it is set.
    void SetEmulatorRunning(bool running) { running_ = running; }
    bool EmulatorRunning() const { return running_; }
    // Whether the FPGA image and the monitor are in place (the set-up's monitor-ready flag).
    void SetMonitorReady(bool ready) { monitorReady_ = ready; }
    bool MonitorReady() const { return monitorReady_; }

    // --- identity (1, 4, 5, 39)
    void ReadEmulatorBlock() { ReadEmulatorInfoBlock(); }
    void ReadPodBlock() { ReadPodInfoBlock(); }
    // The POD type of command 39 (PodTypeOfReply); 255 while the link is lost.
    uint8_t ReadPodType();

    // --- parameter store (2, 3) and its shadow
    [[nodiscard]] bool WriteParameter(uint16_t address) { return WriteEmulatorCell(address); }
    uint8_t ReadParameter(uint16_t address) { return ReadEmulatorCell(address); }
    uint8_t& Parameter(uint8_t address) { return Cell(address); }

    // --- control and status (9, 10, 15, 16)
    void WriteControlWords();
    // Status words and control words 0 to 3.
    void ReadControlWords();
    // The two status words only.
    void ReadStatusWords() { ReadEmulatorStatus(); }
    uint16_t& ControlWord(size_t i) { return control_[i & 3]; }
    uint16_t ControlWord(size_t i) const { return control_[i & 3]; }
    void RunFlagCommand(uint8_t subOperation, uint8_t value) { EmulatorFlagsOp(subOperation, value); }
    uint8_t RunFlagByte() const { return FlagByte(); }
    // Control word 1 bit 4, written.
    void ForceBreak();
    void StatusPoll();

    // --- register snapshot (79, 80)
    // Reads the snapshot; PSW bit 0 becomes the parity of ACC. Nothing for a POD of no group.
    void ReadRegisterSnapshot();
    void WriteRegisterSnapshot();
    // After every stop: the snapshot, the 8 bytes of the current register bank, the snapshot's
    // registers into DataMirror, and B read on its own for the LPC and bond-out PODs. False when
    // the emulator did not give them (the link is lost).
    [[nodiscard]] bool ReadEmulatorRegisters();
    TRegisterSnapshot& Snapshot() { return snapshot_; }

    // --- SFR access by address: the monitor's saved registers from the snapshot, every other
    // address through commands 74/75 (read) and 68/69 (write). Nothing while the link is lost
    // or the CPU runs (false).
    [[nodiscard]] bool ReadSfrFromEmulator(uint8_t address);
    [[nodiscard]] bool WriteSfrToEmulator(uint8_t address);
    // The registers of the bank at base that mask names (bit n: Rn) from DataMirror to where the
    // stopped CPU keeps them: the bytes the monitor saved into the snapshot (which reaches the
    // emulator with the next run), the others to DATA with command 68 (one command for adjacent
    // bytes). Nothing while the link is lost or the CPU runs (false).
    [[nodiscard]] bool WriteRegisterBank(uint8_t base, uint8_t mask = 0xFF);

    // --- single-command blocks between the emulator and the images at the same addresses. A
    // block outside its space or larger than one packet carries is refused (false, nothing
    // sent); otherwise the result tells whether the exchange succeeded.
    [[nodiscard]] bool WriteCodeBlock(uint16_t address, uint32_t count);   // 65, from CodeMirror
    [[nodiscard]] bool WriteXdataBlock(uint16_t address, uint32_t count);  // 66, from XdataMirror
    // 68: addresses below 0x80 from DataMirror, the others from IdataMirror.
    [[nodiscard]] bool WriteDataBlock(uint8_t address, uint32_t count);
    [[nodiscard]] bool WriteSfrBlock(uint8_t address, uint32_t count);    // 69, from DataMirror
    [[nodiscard]] bool ReadCodeBlock(uint16_t address, uint32_t count);   // 71, into CodeMirror
    [[nodiscard]] bool ReadXdataBlock(uint16_t address, uint32_t count);  // 72, into XdataMirror
    // 74: into IdataMirror (below 0x80 also DataMirror); then IdataMirror 0x00-0x7F is
    // refreshed from DataMirror. While the CPU is stopped the bytes its monitor saved (and now
    // works in) are the snapshot's.
    [[nodiscard]] bool ReadDataBlock(uint8_t address, uint32_t count);
    [[nodiscard]] bool ReadSfrBlock(uint8_t address, uint32_t count);  // 75, into DataMirror

    // --- ranges between the emulator and the images at the same addresses: a range lies inside
    // the 64 KB space (the engine's address rule served it; one past its top is refused whole,
    // nothing sent), a zero length moves nothing. Pieces of 56 bytes, one command each, under the
    // lock for the whole range; more than 16 pieces show their progress (messages 854, 853, 851,
    // 852 with the range). True when every piece went through.
    [[nodiscard]] bool EmulatorReadXdata(uint32_t start, uint32_t length);
    [[nodiscard]] bool EmulatorWriteXdata(uint32_t start, uint32_t length);
    [[nodiscard]] bool EmulatorWriteCode(uint32_t start, uint32_t length);
    // Into CodeMirror from the emulator's code memory (command 71): the emulator keeps its code
    // between sessions, and a write whose exchange failed left the image ahead of it, so the
    // image alone is not what the CPU executes.
    [[nodiscard]] bool EmulatorReadCode(uint32_t start, uint32_t length);
    // Whether a range lies inside the 64 KB images (a zero length does).
    static bool InsideImages(uint32_t start, uint32_t length) {
        return length == 0 || (start < kImageSize && length <= kImageSize - start);
    }

    // --- breakpoint map (70, 76)
    // Command 70 with count 1; the map keeps the value too.
    [[nodiscard]] bool SetMapByte(uint16_t address, uint8_t value);
    // Command 76: count (1 to 4096) map bytes from start set to value.
    void FillMapRange(uint16_t start, uint32_t count, uint8_t value);
    // Every run of equal map bytes as command 76, in pieces of at most 4096 addresses.
    void SendBreakMap();
    // Bond-out: every byte 2, bit 1 cleared over the project's break range; others: every byte 0.
    void PrepareBreakMap();

    // --- run (77, 78, 15)
    void EmulatorStep();
    void EmulatorGo();
    // Status words, the run-flag byte, bit 2 set unless the CPU runs or the monitor is not in
    // place, the byte written.
    void SetRunFlag();
    void ClearRunFlag();

    // --- clock chip, oscillator range and the emulated chip's configuration (14, 81, 83, 84)
    void ClockChipCommand(uint8_t subOperation, const ClockChipImage& image);
    void OscillatorRange(uint8_t speedClass, uint8_t dividerCode);
    void ReloadChipConfiguration();
    void WriteChipConfigurationByte(uint8_t index, uint8_t value);

    // --- JTAG and FPGA under this driver's names (32 to 38, 127)
    [[nodiscard]] bool FpgaConfigured() { return LogicConfigured(); }
    [[nodiscard]] uint8_t JtagReset() { return EmulatorJtagReset(); }
    [[nodiscard]] uint8_t JtagShiftIR(uint8_t length, uint8_t instruction) {
        return EmulatorShiftIR(length, instruction);
    }
    [[nodiscard]] uint8_t JtagShiftDR(uint32_t bits, uint32_t offset) { return EmulatorShiftDR(bits, offset); }
    [[nodiscard]] uint8_t JtagShiftSlice(uint8_t position, uint32_t bits, uint32_t offset) {
        return LogicShiftData(position, bits, offset);
    }
    [[nodiscard]] uint8_t SelectSecondFpga(uint8_t selector, uint16_t value) { return LogicControl(selector, value); }
    void ReadIdentityRecord() { ReadEmulatorIdentity(); }
    void WriteIdentityRecord() { WriteEmulatorIdentity(); }

    // --- monitor program
    // The loaded entry (length bytes of the entry buffer) in groups of 128 bytes to 0x2000 on.
    void LoadFmdEntryToEmulator(int32_t length);
    // Leaves a valid monitor record that names the key with this POD code and version as it is;
    // otherwise invalidates it, loads the entry (at most 6144 bytes), sends it and writes the
    // record. A missing entry leaves the record invalid.
    void EnsureMonitorImage(const std::string& monitorKey, uint8_t podCode, uint8_t monitorVersion);

    // --- POD options, into the control words; podOptionBytes is the settings record's
    // PodOptionBytes, whose invalid values are stored back as 0.
    void ApplyPodOptions(uint8_t (&podOptionBytes)[7]);

    // --- what the images hold of the emulator. A byte of CodeMirror is known once it was read
    // from the emulator's code memory or written to it, and stays known across runs (the CPU does
    // not write its code). A byte of the register banks (DATA 0x00-0x1F) in DataMirror is known
    // once it was read from the emulator or written to it (a byte the monitor saved: its snapshot
    // value) until the CPU runs again.
    bool CodeKnown(uint32_t start, uint32_t length) const;
    // The smallest range (start, length) that holds every byte of the range not known; nothing
    // when all are (the range is cut at 0x10000).
    std::optional<std::pair<uint32_t, uint32_t>> UnknownCode(uint32_t start, uint32_t length) const;
    // The range's code bytes are no longer known (the image holds bytes the emulator may not).
    void ForgetCode(uint32_t start, uint32_t length);
    // The 8 register bytes from base (a bank's R0) are known.
    bool BankKnown(uint8_t base) const;
    // Nothing of code or of the register banks is known (a new session, an identification, a lost
    // link).
    void ForgetMirrors();

    // --- the images
    std::array<uint8_t, 256>& DataMirror() { return data_; }
    std::array<uint8_t, 256>& IdataMirror() { return idata_; }
    std::vector<uint8_t>& XdataMirror() { return xdata_; }
    std::vector<uint8_t>& CodeMirror() { return code_; }
    std::vector<uint8_t>& BreakMap() { return map_; }

    FmdEntrySource& Entries() { return entries_; }

private:
    enum class Range { ReadXdata, WriteXdata, WriteCode, ReadCode };
    [[nodiscard]] bool MoveRange(Range kind, uint32_t start, uint32_t length);
    // Fills the block request header (count, address) and sends it.
    [[nodiscard]] bool SendBlock(uint8_t code, uint16_t address, uint32_t count);
    // One block between the emulator and an image of space bytes, at the same addresses.
    [[nodiscard]] bool WriteBlockFrom(uint8_t code, const uint8_t* image, uint32_t space, uint16_t address,
                                      uint32_t count);
    [[nodiscard]] bool ReadBlockInto(uint8_t code, uint8_t* image, uint32_t space, uint16_t address, uint32_t count);
    uint8_t* SnapshotRegister(SnapshotField field);
    void SetCodeKnown(uint32_t start, uint32_t length, bool known);
    // Register bank bytes from address (count of them below 0x20) are known.
    void BankBytesKnown(uint32_t address, uint32_t count);

    FmdEntrySource& entries_;
    const tslink::Messages& messages_;
    tslink::ProgressSteps& progress_;
    platform::Clock& clock_;
    RqProject project_;
    std::atomic<bool> running_{false};
    std::atomic<bool> monitorReady_{false};
    std::array<uint16_t, 4> control_{};
    TRegisterSnapshot snapshot_;
    std::array<uint8_t, 256> data_{};
    std::array<uint8_t, 256> idata_{};
    std::vector<uint8_t> xdata_;
    std::vector<uint8_t> code_;
    std::vector<uint8_t> map_;
    std::vector<bool> codeKnown_;
    // Bit n: DATA byte n (below 0x20) is known.
    std::atomic<uint32_t> bankKnown_{0};
};

}  // namespace rq

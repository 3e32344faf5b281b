/*
 * Holds the XC800 family and region tables, the mapping of SFR addresses onto probe addresses, the
 * choice of a part's regions and XRAM window, and the probe commands that read and write target
 * memory and run the core through the on-chip debug support. Every command goes through the USBU2
 * request area and SendCode, and each one sends nothing while the link error is latched. The
 * connect opens the link, starts the debug session, saves the 16 reserved XDATA bytes, points the
 * PC at 0 and reads the register banks before it reads the IDCODE. Go and step write the PC, put
 * the saved XDATA bytes back, set the mode and send the start command. The saved XDATA copy, the
 * last block result, the status word and the running flag are shared by the range, run and connect
 * methods.
 */
#include "mcs51-probe-uvision/USBXc800.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "data/mcs51-probe/Mcs51ProbeImages.h"
#include "link/common/LittleEndian.h"
#include "mcs51-probe-uvision/Mcs51ProbeEngine.h"
#include "mcs51/Latched.h"
#include "mcs51/Mcs51Registers.h"

namespace xc800 {

// ---------------------------------------------------------------------------------------------
// Tables

const TXc800Family Xc800FamilyTable[kFamilyRows] = {
    {4, 0x10138083, 0xFFFFFFFF, 9, 11}, {4, 0x1010F083, 0xFFFFFFFF, 9, 11}, {4, 0x1010E083, 0xFFFFFFFF, 9, 11},
    {4, 0x1010C083, 0xFFFFFFFF, 9, 11}, {4, 0x10108083, 0xFFFFFFFF, 9, 11}, {4, 0x10109083, 0xFFFFFFFF, 9, 11},
    {4, 0x1010A083, 0xFFFFFFFF, 9, 11}, {4, 0x1010B083, 0xFFFFFFFF, 9, 11}, {4, 0x1010D083, 0xFFFFFFFF, 9, 11},
    {4, 0x10100083, 0xFFFFFFFF, 9, 11}, {4, 0x100F5083, 0xFFFFFFFF, 3, 5},  {4, 0x83, 0xFF, 3, 5},
    {5, 0x10120083, 0xFFFFFFFF, 6, 8},  {5, 0x10121083, 0xFFFFFFFF, 6, 8},  {5, 0x10122083, 0xFFFFFFFF, 6, 8},
    {5, 0x10123083, 0xFFFFFFFF, 6, 8},  {5, 0x10124083, 0xFFFFFFFF, 6, 8},  {5, 0x10125083, 0xFFFFFFFF, 6, 8},
    {5, 0x10126083, 0xFFFFFFFF, 6, 8},  {5, 0x10127083, 0xFFFFFFFF, 6, 8},  {5, 0x83, 0xFF, 6, 8},
};

const TXc800Region Xc800RegionTable[13] = {
    {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},
    {0x0000, 0x2FFF, 0, 0, kRegionFlash},
    {0xA000, 0xAFFF, 0, 0, kRegionFlash},
    {0xF000, 0xF1FF, 0, 0, kRegionXram},
    {0x0000, 0x5FFF, 0, 0, kRegionFlash},
    {0xA000, 0xBFFF, 0, 0, kRegionFlash},
    {0xF000, 0xF5FF, 0, 0, kRegionXram},
    {0x0000, 0x0FFF, 0xA000, 0, kRegionFlash},
    {0xA000, 0xAFFF, 0, 0xA000, kRegionFlash},
    {0xF000, 0xF1FF, 0, 0, kRegionXram},
    {0, 0, 0, 0, 0},
};

// Bits 8-23 choose the mapping and bits 24-31 are ignored. The registers the debug monitor saves
// go to their save slots. Other unpaged SFRs go to the probe SFR space with bit 7 dropped, so 0x90
// maps to kProbeSfr | 0x10.
uint32_t MapSfrAddress(uint32_t address) {
    const uint8_t b = uint8_t(address);
    if ((address & 0xFFFF00) == 0) {
        switch (b) {
            case mcs51::kSfrSp: return kSaveSp;
            case mcs51::kSfrDpl: return kSaveDpl;
            case mcs51::kSfrDph: return kSaveDph;
            case 0x8F: return kSaveSfr8F;
            case mcs51::kSfrIe: return kSaveIe;
            case 0xBF: return kSaveSfrBF;
            case mcs51::kSfrPsw: return kSavePsw;
            case mcs51::kSfrAcc: return kSaveAcc;
            case mcs51::kSfrB: return kSaveB;
            default: return kProbeSfr | (b & 0x7F);
        }
    }
    // Space 1 holds the paged SFRs. 0x100BB has its own save slot, and 0x108xx keeps all 8 bits of
    // the SFR byte.
    if ((address & 0xFFFFFF) == 0x100BB) return kSavePagedBB;
    if ((address & 0xFFFF00) == 0x10800) return kProbeSfr | b;
    // The page comes from bits 8-10 and the group from the SFR byte. For example, 0x10391 has page
    // 3, and 0x91 falls in the first group, so the result is kProbeSfr | 0x18000 | 0x3200 | 0x11.
    if (((address >> 16) & 0xFF) == 1) {
        const uint32_t page = (address >> 8) & 0x07;
        uint32_t group = 0;
        if (b == 0x80 || b == 0x86 || (b >= 0x90 && b <= 0x91) || (b >= 0xA0 && b <= 0xA1) || (b >= 0xB0 && b <= 0xB1))
            group = 0x3200;
        else if ((b >= 0x9A && b <= 0x9F) || (b >= 0xA4 && b <= 0xA7) || b >= 0xFA)
            group = 0x2300;
        else if ((b >= 0xB3 && b <= 0xB7) || (b >= 0xBA && b <= 0xBE))
            group = 0x3F00;
        else if ((b >= 0xCA && b <= 0xCF) || (b >= 0xD2 && b <= 0xD3))
            group = 0x5100;
        else
            return kProbeSfr | (b & 0x7F);
        return kProbeSfr | page << 15 | group | (b & 0x7F);
    }
    // Any space other than 0 and 1 has no probe address, and callers refuse it.
    return kUnmapped;
}

namespace {
// The region rows and XRAM window of the first family row of the chip id whose value equals the
// IDCODE under the row's mask; false when none does.
bool SelectFamilyRow(int32_t chipId, uint32_t idcode, Xc800Selection& selection) {
    // Only the first matching row counts. Its region rows from first to last, both ends included,
    // are appended to selection. If more than one XRAM row is in that span, the last one sets the
    // window.
    for (const TXc800Family& row : Xc800FamilyTable) {
        if (row.chipId != chipId || row.value != (idcode & row.mask)) continue;
        for (uint8_t r = row.firstRegion; r <= row.lastRegion; ++r) {
            const TXc800Region& region = Xc800RegionTable[r];
            selection.regions.push_back(region);
            if (region.kind == kRegionXram) {
                selection.windowFirst = region.first;
                selection.windowLast = region.last;
            }
        }
        return true;
    }
    return false;
}
}  // namespace

// Returns 0 when the list has no device for the IDCODE. The family row is matched against the list
// entry's own IDCODE, not the one passed in. The index is returned whether or not a family row
// matched; when none did, the regions stay empty and the window stays as Xc800Selection{} set it.
uint16_t FindXc800Device(const tslink::JtagDeviceList& list, uint32_t idcode, Xc800Selection& selection) {
    selection = Xc800Selection{};
    const uint16_t index = list.FindJtagDeviceMasked(idcode);
    if (index == 0) return 0;
    const tslink::TJtagDevice& entry = list.Entry(index);
    selection.chipRegionId = entry.chipId;
    SelectFamilyRow(entry.chipId, entry.idcode, selection);
    return index;
}

// A chip id of 0 means unknown, and it is looked up from the IDCODE first. A failure leaves
// selection back at its defaults.
bool SelectXc800Part(int32_t chipId, uint32_t idcode, Xc800Selection& selection) {
    selection = Xc800Selection{};
    if (chipId == 0) {
        // Only a row that names the IDCODE whole tells the part (the masked rows fit any part of
        // the family).
        for (const TXc800Family& row : Xc800FamilyTable)
            if (row.mask == 0xFFFFFFFF && row.value == idcode) {
                chipId = row.chipId;
                break;
            }
    }
    if (chipId == 0 || !SelectFamilyRow(chipId, idcode, selection)) {
        selection = Xc800Selection{};
        return false;
    }
    selection.chipRegionId = chipId;
    return true;
}

tslink::ProbeProfile Xc800ProbeProfile() {
    // The shared 8051 probe profile with this family's firmware image, and the IDCODE read through
    // kCmdReadIdcode.
    return mcs51::Mcs51ProbeProfile(data::xc800_probe_firmware, data::xc800_probe_firmware_size, kCmdReadIdcode);
}

// ---------------------------------------------------------------------------------------------
// Commands

USBXc800::USBXc800(tslink::USBU2& probe, platform::RecursiveLock& probeLock) : probe_(probe), probeLock_(probeLock) {}

void USBXc800::LatchLinkError() { probe_.LatchLinkError(); }

// The request and the reply are one byte each. Success also needs the probe to have acknowledged
// the command.
bool USBXc800::OcdsStartCommand() {
    if (probe_.ProbeLinkError()) return false;
    return probe_.SendCode(kCmdOcdsStart, 1, 1) && probe_.ProbeAcked();
}

uint16_t USBXc800::ReadOcdsWord() {
    // A failed exchange returns 0, so a word of 0 cannot be told apart from a failure.
    if (probe_.ProbeLinkError() || !probe_.SendCode(kCmdReadOcdsWord, 1, 2)) return 0;
    return tslink::GetLe16(probe_.ReplyArea());
}

// The two argument bytes go at request offsets 1 and 2. The reply is read low byte first, so the
// reply bytes 0x34, 0x12 give 0x1234. A failure gives 0.
uint16_t USBXc800::OcdsTransfer(uint8_t a, uint8_t b) {
    if (probe_.ProbeLinkError()) return 0;
    probe_.RequestArea()[1] = a;
    probe_.RequestArea()[2] = b;
    if (!probe_.SendCode(kCmdOcdsTransfer, 3, 2)) return 0;
    return uint16_t(probe_.ReplyArea()[1] << 8 | probe_.ReplyArea()[0]);
}

// Keeps the last status word (0 on a failure) in status_ for the run control.
uint16_t USBXc800::ReadOcdsStatus() {
    const uint16_t status = OcdsTransfer(0, 0);
    status_ = status;
    return status;
}

// The request holds the 32-bit address little-endian at offsets 1-4 and the length at offset 5.
// The reply is a 2-byte result word followed by the bytes. The result is kept in ocdsResult_ for
// every block that came back. With to null, the block is read only for its result.
bool USBXc800::ReadMemoryBlock(uint32_t address, uint8_t* to, uint32_t length) {
    if (probe_.ProbeLinkError() || length == 0 || length > kMaxReadBlock) return false;
    uint8_t* r = probe_.RequestArea();
    tslink::PutLe32(r + 1, address);
    r[5] = uint8_t(length);
    if (!probe_.SendCode(kCmdReadMemoryBlock, 6, length + 2)) return false;
    const uint16_t result = tslink::GetLe16(probe_.ReplyArea());
    ocdsResult_ = result;
    // A block the target refused carries no bytes of it: the destination keeps its own.
    if (result != 0) return false;
    if (to) std::memcpy(to, probe_.ReplyArea() + 2, length);
    return true;
}

// Same request header as the read, followed by the bytes. The reply is only the result word, and 0
// means accepted.
bool USBXc800::WriteMemoryBlock(uint32_t address, const uint8_t* from, uint32_t length) {
    if (probe_.ProbeLinkError() || length == 0 || length > kMaxWriteBlock || !from) return false;
    uint8_t* r = probe_.RequestArea();
    tslink::PutLe32(r + 1, address);
    r[5] = uint8_t(length);
    std::memcpy(r + 6, from, length);
    if (!probe_.SendCode(kCmdWriteMemoryBlock, 6 + length, 2)) return false;
    const uint16_t result = tslink::GetLe16(probe_.ReplyArea());
    ocdsResult_ = result;
    return result == 0;
}

// ---------------------------------------------------------------------------------------------
// Connect and session

int32_t USBXc800::ConnectProbe(uint8_t* lower, uint8_t* upper) {
    // Opening the link is the only step that clears a latched link error, so the check below sees
    // only failures from this connect.
    probe_.OpenProbeLink();
    if (probe_.ProbeLinkError()) return 0;
    tslink::ProbeConnectSettings& s = probe_.Settings();
    // Only the low 16 bits of the probe version go into the settings.
    s.firmwareVersion = probe_.ReadProbeVersion() & 0xFFFF;
    s.softwareVersion = tslink::kSoftwareVersion;
    // The connect goes on whatever the start command answers: a failed exchange latches the link
    // error, which the connect's last step looks at.
    mcs51::Latched(probe_.ProbeStartCommand());
    probe_.ReadProbeInfo();
    probe_.SetJtagClockAndVoltage();
    probe_.ReadProbeIdWords();
    probe_.ConfigureProbeLogic();
    // A wrong probe firmware stays in OcdsResult; the IDCODE read below decides the connect, and
    // the reset that follows a connect that checked out sets the core up again.
    mcs51::Latched(ResetOcdsSession());
    mcs51::Latched(StartAtResetVector());
    mcs51::Latched(ReadRegisterBanks(lower, upper));
    // Only the IDCODE read's outcome and the link state decide the result. The earlier steps
    // report only through the latched link error.
    const int32_t idcode = probe_.ReadTargetIdcode();
    // A link that failed on the way is a missing probe, not a missing chip.
    if (probe_.ProbeLinkError()) return 0;
    return idcode;
}

int32_t USBXc800::ConnectProbe() {
    // The banks read during the connect go into this 256-byte scratch buffer (lower half, then
    // upper half) and are dropped.
    std::array<uint8_t, 0x100> banks{};
    return ConnectProbe(banks.data(), banks.data() + 0x80);
}

bool USBXc800::CheckProbeVersion() {
    const uint32_t version = probe_.ReadProbeVersion();
    // The version counts only if the link is still good after the read, and it must equal
    // kProbeVersion in all 32 bits.
    return !probe_.ProbeLinkError() && version == kProbeVersion;
}

// Returns kResultWrongVersion when the probe firmware does not match, otherwise 0. The session is
// marked open and the run indicator is turned off in both cases.
uint32_t USBXc800::ResetOcdsSession() {
    // The latched link error stays: only opening the link clears it.
    sessionOpen_ = false;
    ocdsResult_ = 0;
    targetRunning_ = false;
    // A failed start latches the link error; the version check below reads the probe anew.
    mcs51::Latched(OcdsStartCommand());
    uint32_t answer = 0;
    if (!CheckProbeVersion()) {
        ocdsResult_ = kResultWrongVersion;
        answer = kResultWrongVersion;
    } else {
        ReadOcdsWord();
    }
    sessionOpen_ = true;
    SetRunIndicator(false);
    return answer;
}

bool USBXc800::StartAtResetVector() {
    // The reserved bytes are saved before anything else runs on the target. WritePC is placed
    // first in the && so that it runs even when the save failed.
    bool taken = SaveReservedXdata();
    taken = WritePC(0) && taken;
    return taken;
}

// ---------------------------------------------------------------------------------------------
// SFRs and internal RAM

bool USBXc800::ReadSfrBlock(uint32_t address, uint32_t count, uint8_t* to) {
    // Only the start address is mapped, and the block runs on from that probe address. The count
    // is cut at the end of the 256-byte SFR page: address 0xF0 with count 0x40 moves 0x10 bytes.
    const uint32_t probeAddress = MapSfrAddress(address);
    if (!MemoryReady() || probeAddress == kUnmapped) return false;
    return ReadMemoryBlock(probeAddress, to, std::min(count, 0x100 - (address & 0xFF)));
}

bool USBXc800::WriteSfrBlock(uint32_t address, uint32_t count, const uint8_t* from) {
    const uint32_t probeAddress = MapSfrAddress(address);
    if (!MemoryReady() || probeAddress == kUnmapped) return false;
    return WriteMemoryBlock(probeAddress, from, std::min(count, 0x100 - (address & 0xFF)));
}

// Covers the lower 128 bytes of internal RAM only. Offset 0x70 with count 0x20 writes 0x10 bytes.
bool USBXc800::WriteRamBlock(uint32_t offset, uint32_t count, const uint8_t* from) {
    if (!MemoryReady() || offset >= 0x80) return false;
    return WriteMemoryBlock(kProbeIram + offset, from, std::min(count, 0x80 - offset));
}

bool USBXc800::WriteUpperRamBlock(uint32_t offset, uint32_t count, const uint8_t* from) {
    // Offsets 0x80-0xFF are rebased to the start of the upper RAM area, and the count is cut at
    // 0x100.
    if (!MemoryReady() || offset < 0x80 || offset > 0xFF) return false;
    return WriteMemoryBlock(kProbeIramUpper + (offset - 0x80), from, std::min(count, 0x100 - offset));
}

// ---------------------------------------------------------------------------------------------
// Ranges

template <class Chunk>
bool USBXc800::Chunks(uint32_t start, uint32_t count, Chunk chunk) {
    // The whole range runs under one hold of the recursive probe lock, so no other probe exchange
    // can fall between its chunks.
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    if (!MemoryReady()) return false;
    // Every chunk goes out while the link stands, whatever the target answered to the others.
    bool taken = true;
    // The chunk callback gets the target address, the offset into the caller's buffer and the
    // length. The loop stops at the first latched link error, and a refused chunk makes the result
    // false without stopping the loop.
    for (uint32_t done = 0; done < count && !probe_.ProbeLinkError(); done += kChunk)
        taken = chunk(start + done, done, std::min(kChunk, count - done)) && taken;
    return taken && !probe_.ProbeLinkError();
}

namespace {
// The part [first, last) of [start, end) that lies in [low, high), as first >= last when none.
struct Part {
    uint32_t first, last;
    bool Empty() const { return first >= last; }
};
// For example, start 0xEFF0, end 0xF010 and the window 0xF000-0xF200 give [0xF000, 0xF010).
Part Within(uint32_t start, uint32_t end, uint32_t low, uint32_t high) {
    return {std::max(start, low), std::min(end, high)};
}
constexpr uint32_t kReservedEnd = kReservedXdata + kReservedXdataCount;
}  // namespace

bool USBXc800::ReadXdata(uint16_t start, uint32_t count, uint8_t* to) {
    if (count == 0) return true;
    if (!MemoryReady() || !to) return false;
    // end is 32 bits wide, so a range can run past 0xFFFF. Start 0xFFF0 with count 0x20 gives end
    // 0x10010, and the bytes beyond the window read as 0xFF.
    const uint32_t end = start + count;
    const Part window = Within(start, end, selection_.windowFirst, selection_.windowLast + 1);
    // Outside the on-chip XRAM there is no memory: it reads as 0xFF.
    for (uint32_t a = start; a < end; ++a)
        if (a < window.first || a >= window.last) to[a - start] = 0xFF;
    if (window.Empty()) return true;
    // The 16 saved bytes are served from the saved copy.
    const Part saved = Within(window.first, window.last, kReservedXdata, kReservedEnd);
    // These bytes may not hold the target's current values: they come from the saved copy, which
    // the connect filled and which WriteXdata updates.
    for (uint32_t a = saved.first; a < saved.last; ++a) to[a - start] = savedXdata_[a - kReservedXdata];
    // The chunked read runs from the end of the saved part (or from the window start when the
    // range has no saved part) up to the end of the window.
    const uint32_t from = saved.Empty() ? window.first : std::max(window.first, saved.last);
    return Chunks(from, window.last > from ? window.last - from : 0, [&](uint32_t a, uint32_t, uint32_t n) {
        return ReadMemoryBlock(kProbeXdata | a, to + (a - start), n);
    });
}

bool USBXc800::WriteXdata(uint16_t start, uint32_t count, const uint8_t* from) {
    if (count == 0) return true;
    // Unlike the read, this goes by the running flag and the link error directly rather than
    // MemoryReady.
    if (targetRunning_ || probe_.ProbeLinkError() || !from) return false;
    const uint32_t end = start + count;
    const Part window = Within(start, end, selection_.windowFirst, selection_.windowLast + 1);
    // A byte outside the on-chip XRAM has no memory to take it: it is not sent, and the write
    // fails (the part inside the window is written all the same).
    const bool inside = window.first == start && window.last == end;
    if (window.Empty()) return false;
    // The 16 saved bytes go back at the next go or step.
    const Part saved = Within(window.first, window.last, kReservedXdata, kReservedEnd);
    // Saved bytes are only copied into savedXdata_. They reach the target through
    // RestoreReservedXdata at the next go or step.
    for (uint32_t a = saved.first; a < saved.last; ++a) savedXdata_[a - kReservedXdata] = from[a - start];
    const uint32_t first = saved.Empty() ? window.first : std::max(window.first, saved.last);
    const bool taken =
        first >= window.last || Chunks(first, window.last - first, [&](uint32_t a, uint32_t, uint32_t n) {
            return WriteMemoryBlock(kProbeXdata | a, from + (a - start), n);
        });
    // If the whole write fell on saved bytes, no chunk is sent, and the result depends only on
    // whether every byte lay inside the window.
    return inside && taken;
}

bool USBXc800::ReadCode(uint16_t start, uint32_t count, uint8_t* to) {
    if (count == 0) return true;
    if (!to) return false;
    // Code is read through the unmapped address space, with no window. Each chunk lands at its
    // offset in to.
    return Chunks(start, count,
                  [&](uint32_t a, uint32_t done, uint32_t n) { return ReadMemoryBlock(a, to + done, n); });
}

// ---------------------------------------------------------------------------------------------
// OCDS

void USBXc800::OcdsHalt() {
    // Sends the halt request, then polls the status up to kHaltPolls times. If the halted bit
    // never shows, the timeout flag is ORed into ocdsResult_ and any earlier result bits are kept.
    OcdsTransfer(2, 0xA5);
    for (uint32_t i = 0; i < kHaltPolls && !probe_.ProbeLinkError(); ++i)
        if (ReadOcdsStatus() & kStatusHalted) return;
    ocdsResult_ = ocdsResult_ | kResultHaltTimeout;
}

bool USBXc800::WritePC(uint16_t pc) {
    // The saved PC is stored high byte first, unlike the little-endian addresses in the requests.
    const uint8_t bytes[2] = {uint8_t(pc >> 8), uint8_t(pc)};
    bool taken = WriteMemoryBlock(kSavePc, bytes, 2);
    // Clearing the reason and setting the mode marks the PC as written. All three writes are tried
    // even after one fails.
    taken = WriteByte(kOcdsReason, 0) && taken;
    taken = WriteByte(kOcdsMode, kModePcWritten) && taken;
    return taken;
}

bool USBXc800::ReadStopPC(uint16_t& pc) {
    uint8_t saved[2] = {}, reason = 0, mode = 0;
    bool taken = ReadMemoryBlock(kSavePc, saved, 2);
    taken = ReadMemoryBlock(kOcdsReason, &reason, 1) && taken;
    taken = ReadMemoryBlock(kOcdsMode, &mode, 1) && taken;
    uint16_t value = uint16_t(saved[0] << 8 | saved[1]);
    // The saved PC is adjusted by the stop reason. Reason bits 0x0F take 2 off, and reason bits
    // 0x30 or the step mode bit take 1 off, with 16-bit wraparound: a saved 0x1234 with reason
    // 0x01 gives 0x1232, and a saved 0x0001 gives 0xFFFF.
    if (reason & 0x0F)
        value = uint16_t(value - 2);
    else if ((reason & 0x30) || (mode & kModeStepBit))
        value = uint16_t(value - 1);
    taken = WriteByte(kOcdsReason, 0) && taken;
    // pc is set even when one of the reads failed. In that case it is built from whatever bytes
    // the reads left.
    pc = value;
    return taken;
}

bool USBXc800::OcdsGo(uint16_t pc) {
    bool taken = WritePC(pc);
    taken = RestoreReservedXdata() && taken;
    taken = WriteByte(kOcdsMode, kModeGo) && taken;
    // The start command is evaluated first in the && so it is always sent, even after an earlier
    // step failed. It comes after the PC, the reserved bytes and the mode are in place.
    return OcdsStartCommand() && taken;
}

bool USBXc800::OcdsStep(uint16_t pc) {
    bool taken = WritePC(pc);
    taken = RestoreReservedXdata() && taken;
    taken = WriteByte(kOcdsMode, kModeStep) && taken;
    return OcdsStartCommand() && taken;
}

bool USBXc800::SaveReservedXdata() {
    // Fills the copy that ReadXdata serves from and that go and step write back.
    return ReadMemoryBlock(kProbeXdata | kReservedXdata, savedXdata_.data(), kReservedXdataCount);
}

bool USBXc800::RestoreReservedXdata() {
    return WriteMemoryBlock(kProbeXdata | kReservedXdata, savedXdata_.data(), kReservedXdataCount);
}

bool USBXc800::ReadRegisterBanks(uint8_t* lower, uint8_t* upper) {
    bool taken = true;
    // Each half takes four 32-byte blocks into its own 128-byte buffer. All eight blocks are tried
    // even after one fails.
    for (uint32_t i = 0; i < 0x80; i += 32) taken = ReadMemoryBlock(kProbeIram + i, lower + i, 32) && taken;
    for (uint32_t i = 0; i < 0x80; i += 32) taken = ReadMemoryBlock(kProbeIramUpper + i, upper + i, 32) && taken;
    return taken;
}

bool USBXc800::WriteRegisterBanks(const uint8_t* lower, const uint8_t* upper) {
    bool taken = true;
    // Same block layout as ReadRegisterBanks: lower comes from offsets 0-0x7F and upper from the
    // upper RAM area.
    for (uint32_t i = 0; i < 0x80; i += 32) taken = WriteMemoryBlock(kProbeIram + i, lower + i, 32) && taken;
    for (uint32_t i = 0; i < 0x80; i += 32) taken = WriteMemoryBlock(kProbeIramUpper + i, upper + i, 32) && taken;
    return taken;
}

}  // namespace xc800

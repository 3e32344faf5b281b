/*
 * Drives an LPC950 target through the USBU2 probe link. Each operation fills the probe's request
 * area, makes the exchange with SendCode or ProbeTransact, and reads the reply area. Register and
 * direct-memory bytes live in the shared mirror images. synced_ keeps the image as last read from
 * or written to the target, and known_ marks image bytes that match the target. PendingEdit counts
 * a context byte as edited when edited_ marks it or it differs from synced_, so reads keep such
 * bytes and a context write first fetches a bank the image lacks. Range helpers split transfers
 * into kLpcPiece pieces, or flash pages, while holding the recursive probe lock.
 */
#include "mcs51-probe-uvision/USBLpc950.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

#include "data/mcs51-probe/Mcs51ProbeImages.h"
#include "mcs51-probe-uvision/Mcs51ProbeEngine.h"
#include "mcs51/Latched.h"

namespace lpc950 {

// The shared 8051 profile, given the LPC950 firmware image and the command code for reading the
// IDCODE.
tslink::ProbeProfile Lpc950ProbeProfile() {
    return mcs51::Mcs51ProbeProfile(data::lpc950_probe_firmware, data::lpc950_probe_firmware_size, kCmdLpcReadIdcode);
}

namespace {
// XOR of all bits: 0x07 gives 1 and 0x03 gives 0, which is the 8051 PSW parity of the accumulator.
uint8_t Parity(uint8_t value) {
    uint8_t p = 0;
    for (; value != 0; value = static_cast<uint8_t>(value >> 1)) p ^= value & 1u;
    return p;
}
}  // namespace

USBLpc950::USBLpc950(tslink::USBU2& probe, const TLpcMirrors& mirrors, platform::RecursiveLock& probeLock)
    : probe_(probe), mirrors_(mirrors), lock_(probeLock) {}

// Only the register-bank area below 0x20 and the listed SFRs can be pending, and only after a
// context sync; 0x105 is taken as 0x05.
bool USBLpc950::PendingEdit(uint32_t address) const {
    address &= 0xFF;
    bool contextByte = address < 0x20 || address == kSfrSp || address == kSfrDpl || address == kSfrDph ||
                       address == kSfrA2 || address == kSfrPsw || address == kSfrAcc || address == kSfrB;
    return syncedValid_ && contextByte && (edited_[address] || mirrors_.data[address] != synced_[address]);
}

// Memory access is refused while the link is in error or the target counts as running.
bool USBLpc950::MemoryAllowed() const { return !probe_.ProbeLinkError() && !targetRunning_; }

int32_t USBLpc950::ReadTargetIdcode() { return probe_.ReadTargetIdcode(); }

bool USBLpc950::LpcReadDirect(uint8_t address, uint32_t count) {
    return MemoryAllowed() && ReadDirectBytes(address, count);
}

bool USBLpc950::ReadDirectBytes(uint8_t address, uint32_t count) {
    // The count goes in one request byte and the reply must hold it, so it must be 1 to kLpcPiece.
    if (probe_.ProbeLinkError() || count == 0 || count > kLpcPiece) return false;
    uint8_t* request = probe_.RequestArea();
    request[1] = address;
    request[2] = static_cast<uint8_t>(count);
    if (!probe_.SendCode(kCmdLpcReadDirect, 3, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Addresses wrap within 256 bytes: 4 bytes from 0xFE read 0xFE, 0xFF, 0x00 and 0x01.
        uint32_t a = (address + i) & 0xFFu;
        // A pending edit is what the image holds for the target.
        if (PendingEdit(a)) {
            known_[a] = true;
            continue;
        }
        // Every other byte takes the target's value and is marked as matching it.
        mirrors_.data[a] = probe_.ReplyArea()[i];
        Synced(a);
    }
    return true;
}

// A piece whose 16-bit address would wrap past 0xFFFF names no byte the caller meant: refused.
bool USBLpc950::PieceFits(uint16_t address, uint32_t length) {
    // The sum is taken in 32 bits, so 0xFFF0 + 0x20 is 0x10010 and cannot wrap on its own.
    return length != 0 && length <= kLpcPiece && address + length <= kLpcLargeImage;
}

bool USBLpc950::ReadWide(uint8_t code, uint16_t address, uint32_t length, uint8_t* to) {
    if (!MemoryAllowed() || !PieceFits(address, length) || !to) return false;
    uint8_t* request = probe_.RequestArea();
    // The address goes low byte first, then high, then the length in one byte.
    request[1] = static_cast<uint8_t>(address);
    request[2] = static_cast<uint8_t>(address >> 8);
    request[3] = static_cast<uint8_t>(length);
    if (!probe_.SendCode(code, 4, length)) return false;
    std::memcpy(to, probe_.ReplyArea(), length);
    return true;
}

bool USBLpc950::LpcReadExternal(uint16_t address, uint32_t length, uint8_t* to) {
    return ReadWide(kCmdLpcReadExternal, address, length, to);
}

bool USBLpc950::LpcReadProgram(uint16_t address, uint32_t length, uint8_t* to) {
    return ReadWide(kCmdLpcReadProgram, address, length, to);
}

bool USBLpc950::WriteAccepted() {
    // The first reply byte is the target's status for the write; it is kept in writeStatus_ and
    // LpcLinkGood decides.
    writeStatus_ = probe_.ReplyArea()[0];
    return LpcLinkGood(writeStatus_);
}

bool USBLpc950::LpcWriteDirect(uint8_t address, uint32_t count) {
    if (!MemoryAllowed() || count == 0 || count > kLpcPiece) return false;
    uint8_t* request = probe_.RequestArea();
    request[1] = address;
    request[2] = static_cast<uint8_t>(count);
    // The bytes come from the data image, wrapping at 0xFF like the reads.
    for (uint32_t i = 0; i < count; ++i) request[3 + i] = mirrors_.data[(address + i) & 0xFFu];
    if (!probe_.SendCode(kCmdLpcWriteDirect, 3 + count, 1)) return false;
    return WriteAccepted();
}

bool USBLpc950::LpcWriteIndirect(uint8_t address, uint32_t count) {
    if (!MemoryAllowed() || count == 0 || count > kLpcPiece) return false;
    uint8_t* request = probe_.RequestArea();
    request[1] = address;
    request[2] = static_cast<uint8_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t a = (address + i) & 0xFFu;
        // Below 0x80 the indirect space is the data image; above it comes from the separate idata
        // image, not from the SFRs at the same addresses.
        request[3 + i] = a < 0x80 ? mirrors_.data[a] : mirrors_.idata[a];
    }
    if (!probe_.SendCode(kCmdLpcWriteIndirect, 3 + count, 1)) return false;
    return WriteAccepted();
}

bool USBLpc950::WriteWide(uint8_t code, uint16_t address, uint32_t length, const uint8_t* from) {
    if (!MemoryAllowed() || !PieceFits(address, length) || !from) return false;
    uint8_t* request = probe_.RequestArea();
    request[1] = static_cast<uint8_t>(address);
    request[2] = static_cast<uint8_t>(address >> 8);
    request[3] = static_cast<uint8_t>(length);
    // The payload follows the 4-byte header, so the request is 4 + length bytes.
    std::memcpy(request + 4, from, length);
    if (!probe_.SendCode(code, 4 + length, 1)) return false;
    return WriteAccepted();
}

bool USBLpc950::LpcWriteExternal(uint16_t address, uint32_t length, const uint8_t* from) {
    return WriteWide(kCmdLpcWriteExternal, address, length, from);
}

bool USBLpc950::LpcWriteProgram(uint16_t address, uint32_t length, const uint8_t* from) {
    return WriteWide(kCmdLpcWriteProgram, address, length, from);
}

bool USBLpc950::LpcReadContext() {
    if (!probe_.SendCode(kCmdLpcReadContext, 1, sizeof(TLpcContext))) return false;
    TLpcContext context;
    std::memcpy(&context, probe_.ReplyArea(), sizeof context);
    status_ = context.status;
    // PSW bit 0 is replaced by the parity of ACC: PSW 0x10 with ACC 0x07 becomes 0x11.
    uint8_t psw = static_cast<uint8_t>((context.psw & ~1u) | Parity(context.acc));
    uint8_t* data = mirrors_.data;
    // R0-R7 land in the bank this PSW selects, so psw is computed before the copy.
    for (unsigned i = 0; i < 8; ++i) data[(psw & kPswBankMask) + i] = context.r[i];
    contextPc_ = static_cast<uint16_t>(context.pcHigh << 8 | context.pcLow);
    data[kSfrAcc] = context.acc;
    data[kSfrSp] = context.sp;
    data[kSfrPsw] = psw;
    data[kSfrB] = context.b;
    data[kSfrA2] = context.sfrA2;
    data[kSfrDph] = context.dph;
    data[kSfrDpl] = context.dpl;
    // The whole image after the context is applied becomes the baseline that PendingEdit compares
    // with.
    std::memcpy(synced_, data, sizeof synced_);
    syncedValid_ = true;
    // The core has run or been reset since anything else was read: only the context is known, and
    // no edit is pending.
    std::fill(std::begin(known_), std::end(known_), false);
    std::fill(std::begin(edited_), std::end(edited_), false);
    ContextKnown();
    return true;
}

void USBLpc950::ContextKnown() {
    // The bank is taken from the PSW in the image, which may include an edit not yet written.
    const uint8_t bank = mirrors_.data[kSfrPsw] & kPswBankMask;
    for (unsigned i = 0; i < 8; ++i) known_[bank + i] = true;
    for (uint8_t sfr : {uint8_t(kSfrAcc), uint8_t(kSfrSp), uint8_t(kSfrPsw), uint8_t(kSfrB), kSfrA2, uint8_t(kSfrDph),
                        uint8_t(kSfrDpl)})
        known_[sfr] = true;
}

bool USBLpc950::ActiveBankKnown() const {
    const uint8_t bank = mirrors_.data[kSfrPsw] & kPswBankMask;
    for (uint8_t a = bank; a < bank + 8; ++a)
        if (!known_[a] && !PendingEdit(a)) return false;
    return true;
}

bool USBLpc950::ReadActiveBank() {
    // The bank is read from the target only when some byte of it is neither known nor pending.
    return ActiveBankKnown() || LpcReadDirect(mirrors_.data[kSfrPsw] & kPswBankMask, 8);
}

TLpcContextWrite USBLpc950::BuildContextWrite(uint16_t pc, const uint16_t* breakpoints, size_t bpUsed) const {
    const uint8_t* data = mirrors_.data;
    TLpcContextWrite w;
    // Zeroing sets every field the code does not assign, padding included.
    std::memset(&w, 0, sizeof w);
    w.code = kCmdLpcWriteContext;
    w.acc = data[kSfrAcc];
    // The registers go into the bank of the PSW that is written with them.
    uint8_t bank = data[kSfrPsw] & kPswBankMask;
    for (unsigned i = 0; i < 8; ++i) w.r[i] = data[bank + i];
    w.pcHigh = static_cast<uint8_t>(pc >> 8);
    w.pcLow = static_cast<uint8_t>(pc);
    w.sp = data[kSfrSp];
    w.psw = data[kSfrPsw];
    w.b = data[kSfrB];
    w.sfrA2 = data[kSfrA2];
    w.dph = data[kSfrDph];
    w.dpl = data[kSfrDpl];
    // A null list is taken as no breakpoints, and only the first kLpcBreakpoints entries are sent.
    if (breakpoints == nullptr) bpUsed = 0;
    for (size_t k = 0; k < kLpcBreakpoints; ++k) {
        TLpcBreakpointRecord& r = w.breakpoints[k];
        // Used slots carry the address low byte then high byte; the slots from bpUsed on get the
        // fixed empty record.
        if (k < bpUsed)
            r = {static_cast<uint8_t>(breakpoints[k]), static_cast<uint8_t>(breakpoints[k] >> 8), 0, 0x10, 0x80};
        else
            r = {0, 0, 0, 0, 1};
    }
    return w;
}

bool USBLpc950::LpcWriteContext(uint16_t pc, const uint16_t* breakpoints, size_t bpUsed) {
    if (probe_.ProbeLinkError()) return false;
    // Never R0-R7 the image does not hold (a bank switched to since the last context read). The
    // run control writes the context with the core halted but already counted as running.
    if (!ActiveBankKnown() && !ReadDirectBytes(mirrors_.data[kSfrPsw] & kPswBankMask, 8)) return false;
    TLpcContextWrite w = BuildContextWrite(pc, breakpoints, bpUsed);
    std::memcpy(probe_.RequestArea(), &w, sizeof w);
    // The record already starts with its command code, so it goes out whole through ProbeTransact
    // rather than SendCode.
    if (!probe_.ProbeTransact(sizeof w, 1)) return false;
    if (!WriteAccepted()) return false;
    // Once accepted, the target holds the image: it becomes the new baseline and no edit stays
    // pending.
    std::memcpy(synced_, mirrors_.data, sizeof synced_);
    syncedValid_ = true;
    std::fill(std::begin(edited_), std::end(edited_), false);
    ContextKnown();
    return true;
}

uint8_t USBLpc950::StatusCommand(uint8_t code) {
    // A failed exchange answers 0 and leaves status_ as it was.
    if (!probe_.SendCode(code, 1, 1)) return 0;
    status_ = probe_.ReplyArea()[0];
    return status_;
}

uint8_t USBLpc950::LpcHalt() { return StatusCommand(kCmdLpcHalt); }
uint8_t USBLpc950::LpcStep() { return StatusCommand(kCmdLpcStep); }
uint8_t USBLpc950::LpcGo() { return StatusCommand(kCmdLpcGo); }
uint8_t USBLpc950::LpcReadStatus() { return StatusCommand(kCmdLpcReadStatus); }
bool USBLpc950::LpcEndRun() { return probe_.SendCode(kCmdLpcEndRun, 1, 1); }
bool USBLpc950::LpcReset() { return probe_.SendCode(kCmdLpcReset, 1, 1); }

int32_t USBLpc950::ConnectProbe() {
    // A new connect forgets the run state, the baseline and every known byte before the link is
    // used.
    targetRunning_ = false;
    syncedValid_ = false;
    std::fill(std::begin(known_), std::end(known_), false);
    int32_t idcode = probe_.ConnectProbe();
    // A link that fails anywhere in the connect is a missing probe, not a missing target.
    return probe_.ProbeLinkError() ? 0 : idcode;
}

// The run-control sequences do not look at each command's answer: a failed exchange latches the
// link error, and the status read at the end (where there is one) decides.
void USBLpc950::LpcResetTarget() {
    // A reset changes the registers, so the context is read again right after.
    mcs51::Latched(LpcReset());
    mcs51::Latched(LpcReadContext());
    probe_.SetRunIndicator(false);
}

// Steps with no breakpoints, then ends the run and reads the context back. A status that is not a
// good halt latches the link error, and the result is whether the link is still good.
bool USBLpc950::StepSequence(uint16_t pc) {
    probe_.SetRunIndicator(true);
    mcs51::Latched(LpcWriteContext(pc, nullptr, 0));
    uint8_t status = LpcStep();
    mcs51::Latched(LpcEndRun());
    mcs51::Latched(LpcReadContext());
    probe_.SetRunIndicator(false);
    if (!LpcHaltedGood(status)) probe_.LatchLinkError();
    return !probe_.ProbeLinkError();
}

// The target is left running with the run indicator on; HaltSequence and ReadBack finish the run.
void USBLpc950::GoSequence(uint16_t pc, const uint16_t* breakpoints, size_t bpUsed) {
    probe_.SetRunIndicator(true);
    mcs51::Latched(LpcWriteContext(pc, breakpoints, bpUsed));
    mcs51::Latched(LpcGo());
}

// A failed exchange answers 0, which reads as not halted.
bool USBLpc950::PollHalted() { return (LpcReadStatus() & kLpcHalted) != 0; }

// A bad status latches the link error, yet the result still reflects the halted bit of that
// status.
bool USBLpc950::HaltSequence() {
    mcs51::Latched(LpcHalt());
    uint8_t status = LpcReadStatus();
    if (!LpcHaltedGood(status)) probe_.LatchLinkError();
    return (status & kLpcHalted) != 0;
}

void USBLpc950::ReadBack() {
    mcs51::Latched(LpcEndRun());
    mcs51::Latched(LpcReadContext());
}

bool USBLpc950::ReadDirectRange(uint8_t start, uint32_t count, uint8_t* to) {
    // The pieces refresh the data image, and the copy then comes from the image, so pending edits
    // are returned as edited; a count of 0 succeeds with nothing read.
    if (count > kLpcSmallImage || !to) return false;
    for (uint32_t done = 0; done < count;) {
        // A count of 2 * kLpcPiece + 1 is read in three pieces.
        uint32_t n = std::min(count - done, kLpcPiece);
        if (!LpcReadDirect(static_cast<uint8_t>(start + done), n)) return false;
        done += n;
    }
    for (uint32_t i = 0; i < count; ++i) to[i] = mirrors_.data[(start + i) & 0xFFu];
    return true;
}

bool USBLpc950::ReadRange(uint8_t code, uint16_t start, uint32_t count, uint8_t* to) {
    // The lock is held across all pieces so no other exchange comes between them; it is recursive,
    // so the same thread can take it again.
    std::lock_guard<platform::RecursiveLock> hold(lock_);
    for (uint32_t done = 0; done < count;) {
        uint32_t n = std::min(count - done, kLpcPiece);
        // On failure the pieces already read stay in the caller's buffer.
        if (!ReadWide(code, static_cast<uint16_t>(start + done), n, to + done)) return false;
        done += n;
    }
    return true;
}

bool USBLpc950::ReadExternalRange(uint16_t start, uint32_t count, uint8_t* to) {
    return ReadRange(kCmdLpcReadExternal, start, count, to);
}

bool USBLpc950::ReadProgramRange(uint16_t start, uint32_t count, uint8_t* to) {
    return ReadRange(kCmdLpcReadProgram, start, count, to);
}

bool USBLpc950::WriteExternalRange(uint16_t start, uint32_t count, const uint8_t* from) {
    std::lock_guard<platform::RecursiveLock> hold(lock_);
    bool accepted = true;
    // A refused piece does not stop the loop; only a link error does, and any refusal makes the
    // result false.
    for (uint32_t done = 0; done < count && !probe_.ProbeLinkError();) {
        uint32_t n = std::min(count - done, kLpcPiece);
        accepted = LpcWriteExternal(static_cast<uint16_t>(start + done), n, from + done) && accepted;
        done += n;
    }
    return accepted && !probe_.ProbeLinkError();
}

// A write the target did not accept leaves the images as they were and the byte not known (the
// target may have taken it all the same): the next read asks the target, and the next context
// write never sends the refused byte. A register edit under it stands.
bool USBLpc950::WriteDirectByte(uint8_t offset, uint8_t value) {
    if (!MemoryAllowed()) return false;
    // The old image byte is kept so a refused write can put it back.
    const uint8_t kept = mirrors_.data[offset];
    mirrors_.data[offset] = value;
    bool accepted = LpcWriteDirect(offset, 1);
    if (accepted)
        Synced(offset);
    else
        Unaccepted(offset, kept);
    return accepted;
}

bool USBLpc950::WriteIndirectByte(uint8_t offset, uint8_t value) {
    if (!MemoryAllowed()) return false;
    // The data image only covers 0x00-0x7F here, so the kept data byte is taken from the offset
    // masked to 7 bits.
    const uint8_t keptIdata = mirrors_.idata[offset], keptData = mirrors_.data[offset & 0x7F];
    mirrors_.idata[offset] = value;
    // Below 0x80 both images stand for the same bytes, so both are updated.
    if (offset < 0x80) mirrors_.data[offset] = value;
    bool accepted = LpcWriteIndirect(offset, 1);
    if (accepted && offset < 0x80) Synced(offset);
    if (!accepted) {
        mirrors_.idata[offset] = keptIdata;
        if (offset < 0x80) Unaccepted(offset, keptData);
    }
    return accepted;
}

void USBLpc950::Unaccepted(uint8_t offset, uint8_t kept) {
    mirrors_.data[offset] = kept;
    // An edited byte stays known, so an edit under the refused write still goes out with the next
    // context write.
    if (!edited_[offset]) known_[offset] = false;
}

TProgramResult USBLpc950::WriteProgramRange(uint32_t start, const uint8_t* data, uint32_t size,
                                            uint32_t& failingAddress) {
    // An early return reports start as the failing address.
    failingAddress = start;
    if (size == 0) return TProgramResult::Done;
    // The size is checked against the room left after start, so start + size can never overflow.
    if (data == nullptr || start >= kLpcLargeImage || size > kLpcLargeImage - start) return TProgramResult::OutOfRange;
    std::lock_guard<platform::RecursiveLock> hold(lock_);
    uint32_t end = start + size;
    for (uint32_t pos = start; pos < end;) {
        // Pieces never cross a flash page: with page size P, 10 bytes from P - 3 go as 3 and then
        // 7.
        uint32_t n = std::min(end - pos, kLpcFlashPage - pos % kLpcFlashPage);
        if (!LpcWriteProgram(static_cast<uint16_t>(pos), n, data + (pos - start))) {
            failingAddress = pos;
            return TProgramResult::Failed;
        }
        pos += n;
    }
    return TProgramResult::Done;
}

}  // namespace lpc950

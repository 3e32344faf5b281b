/*
 * Implements the RQ emulator's command set on top of the generic emulator commands. Local images
 * of XDATA, code, DATA, IDATA and SFRs, together with a breakpoint map, mirror the emulator, and
 * block commands move bytes between them in pieces of at most one packet. At a stop the monitor
 * saves some CPU registers into a snapshot whose byte layout depends on the POD group. Reads and
 * writes of those registers' addresses are served from the snapshot, and the snapshot is written
 * back before the next run. Flags record which code bytes and register-bank bytes the images hold.
 * Each command takes the link's recursive lock, and a failed exchange latches the link error, so
 * later commands send nothing.
 */
#include "mcs51-emulator-uvision/UUSB.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/common/LittleEndian.h"
#include "mcs51/Mcs51Registers.h"
#include "mcs51-emulator-uvision/umessage.h"

namespace rq {

using tslink::GetLe16;
using tslink::PutLe16;
using F = SnapshotField;

namespace {

// PodOptionBytes.
constexpr size_t kOptSpeed = 0, kOptXtal2 = 1, kOptWdt = 2, kOptXdataPlace = 3, kOptIrst = 4, kOptOrst = 5,
                 kOptFreeze = 6;
constexpr uint32_t kLpcPauseMs = 100;

void SetBit(uint16_t& word, unsigned bit, bool on) {
    word = static_cast<uint16_t>(on ? word | (1u << bit) : word & ~(1u << bit));
}

// The three folds leave in bit 0 the XOR of all eight bits, which is 1 for an odd count of ones.
// For example, 0x07 has three ones and gives true.
bool OddParity(uint8_t v) {
    v ^= static_cast<uint8_t>(v >> 4);
    v ^= static_cast<uint8_t>(v >> 2);
    v ^= static_cast<uint8_t>(v >> 1);
    return v & 1;
}

}  // namespace

// ---------------------------------------------------------------- groups and tables

PodGroup PodGroupOfRow(int32_t row) {
    // Any row not listed maps to None, whose snapshot layout is empty.
    switch (row) {
        case 3:
        case 4: return PodGroup::Standard;
        case 2:
        case 6:
        case 7:
        case 8: return PodGroup::Hooks;
        case 1: return PodGroup::BondOut;
        case 5: return PodGroup::BType;
        case 9: return PodGroup::LpcSmall;
        case 10: return PodGroup::LpcFlash;
        case 56: return PodGroup::Trainer;
        default: return PodGroup::None;
    }
}

// podIndex counts from 0. Index 3 matches both code 4 and code 3.
bool IsPodRow(int32_t podIndex, int32_t code) { return podIndex + 1 == code || (podIndex == 3 && code == 3); }

std::optional<uint8_t> PodCodeOfType(uint8_t type) {
    // Types 1-7 pick a code from this table; entry 0 is never read.
    static constexpr uint8_t kCodes[8] = {0, 21, 22, 20, 25, 26, 30, 31};
    if (type < 1 || type > 7) return std::nullopt;
    return kCodes[type];
}

uint8_t PodTypeOfReply(uint8_t reply) {
    uint8_t v = reply;
    // The reply is rotated left up to eight times. The first rotation whose top three bits are set
    // and whose bit 0 is clear gives the type from bits 1-4. For example, 0xE6 gives 3. A reply
    // such as 0x00 or 0xFF never matches and gives 255.
    for (int test = 0; test < 8; ++test) {
        if ((v & 0xE1) == 0xE0) return static_cast<uint8_t>((v >> 1) & 0x0F);
        v = static_cast<uint8_t>(v << 1 | v >> 7);
    }
    return 255;
}

std::string AddressText(uint16_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", address);
    // A leading 0 is added when the hex text starts with a letter. For example, 0xA000 gives
    // "0A000H" and 0x1234 gives "1234H".
    return (address > 0x9FFF ? "0" : "") + std::string(text) + "H";
}

bool TRegisterSnapshot::operator==(const TRegisterSnapshot& o) const {
    return acc == o.acc && b == o.b && sp == o.sp && tcon == o.tcon && t2con == o.t2con && ie == o.ie && psw == o.psw &&
           auxr1 == o.auxr1 && dph == o.dph && dpl == o.dpl && r == o.r && pc == o.pc && pod == o.pod;
}

// Each list gives, byte by byte, the order of the snapshot packet for a group. The Hooks and BType
// groups share one layout.
const std::vector<SnapshotField>& SnapshotLayout(PodGroup group) {
    static const std::vector<F> kNone;
    static const std::vector<F> kStandard = {F::Acc,    F::Psw, F::Auxr1, F::Dph,   F::Dpl, F::PcLow,
                                             F::PcHigh, F::R0,  F::Tcon,  F::T2con, F::B,   F::Ie};
    static const std::vector<F> kHooks = {F::Acc, F::Psw, F::Dph, F::Dpl, F::PcLow, F::PcHigh, F::R0, F::B, F::Ie};
    static const std::vector<F> kBondOut = {F::Acc, F::Psw, F::Dph, F::Dpl, F::PcLow, F::PcHigh, F::R0, F::Auxr1};
    static const std::vector<F> kLpcSmall = {F::Acc, F::Psw, F::PcHigh, F::PcLow, F::Sp,   F::Dph, F::Dpl,
                                             F::R0,  F::R1,  F::R2,     F::R3,    F::Pod0, F::Pod1};
    static const std::vector<F> kLpcFlash = {F::Acc, F::Psw, F::Tcon, F::PcHigh, F::PcLow, F::Sp, F::Dph,  F::Dpl,
                                             F::R0,  F::R1,  F::R2,   F::R3,     F::R4,    F::R5, F::Pod0, F::Pod1};
    static const std::vector<F> kTrainer = {F::Acc, F::Psw, F::Dph, F::Dpl, F::PcLow, F::PcHigh, F::R0};
    switch (group) {
        case PodGroup::Standard: return kStandard;
        case PodGroup::Hooks:
        case PodGroup::BType: return kHooks;
        case PodGroup::BondOut: return kBondOut;
        case PodGroup::LpcSmall: return kLpcSmall;
        case PodGroup::LpcFlash: return kLpcFlash;
        case PodGroup::Trainer: return kTrainer;
        case PodGroup::None: break;
    }
    return kNone;
}

namespace {

// The byte of a snapshot field (the PC's halves are not bytes of the record).
uint8_t* FieldByte(TRegisterSnapshot& s, F field) {
    switch (field) {
        case F::Acc: return &s.acc;
        case F::Psw: return &s.psw;
        case F::Auxr1: return &s.auxr1;
        case F::Dph: return &s.dph;
        case F::Dpl: return &s.dpl;
        case F::R0: return &s.r[0];
        case F::R1: return &s.r[1];
        case F::R2: return &s.r[2];
        case F::R3: return &s.r[3];
        case F::R4: return &s.r[4];
        case F::R5: return &s.r[5];
        case F::Tcon: return &s.tcon;
        case F::T2con: return &s.t2con;
        case F::B: return &s.b;
        case F::Ie: return &s.ie;
        case F::Sp: return &s.sp;
        case F::Pod0: return &s.pod[0];
        case F::Pod1: return &s.pod[1];
        case F::PcLow:
        case F::PcHigh: break;
    }
    return nullptr;
}

}  // namespace

// Byte i of the packet goes into layout[i]. Each PC half is merged while the other half is kept,
// so layouts with either half first decode correctly. Fields missing from the layout keep their
// old values.
void DecodeSnapshot(PodGroup group, const uint8_t* bytes, TRegisterSnapshot& snapshot) {
    const auto& layout = SnapshotLayout(group);
    for (size_t i = 0; i < layout.size(); ++i) {
        F field = layout[i];
        if (field == F::PcLow)
            snapshot.pc = static_cast<uint16_t>((snapshot.pc & 0xFF00) | bytes[i]);
        else if (field == F::PcHigh)
            snapshot.pc = static_cast<uint16_t>((snapshot.pc & 0x00FF) | bytes[i] << 8);
        else
            *FieldByte(snapshot, field) = bytes[i];
    }
}

void EncodeSnapshot(PodGroup group, const TRegisterSnapshot& snapshot, uint8_t* bytes) {
    // For the Standard group only TCON bits 4 and 6 and T2CON bit 2 are sent. The masking is done
    // on a copy, so the stored snapshot keeps its full values.
    TRegisterSnapshot s = snapshot;
    if (group == PodGroup::Standard) {
        s.tcon &= 0x50;
        s.t2con &= 0x04;
    }
    const auto& layout = SnapshotLayout(group);
    for (size_t i = 0; i < layout.size(); ++i) {
        F field = layout[i];
        if (field == F::PcLow)
            bytes[i] = static_cast<uint8_t>(s.pc);
        else if (field == F::PcHigh)
            bytes[i] = static_cast<uint8_t>(s.pc >> 8);
        else
            bytes[i] = *FieldByte(s, field);
    }
}

// R0-R5 map to bank 0 addresses 0-5. The PC halves and the POD bytes have no address, so no DATA
// or SFR access is ever served from them.
std::optional<uint8_t> FieldAddress(SnapshotField field) {
    switch (field) {
        case F::R0: return 0x00;
        case F::R1: return 0x01;
        case F::R2: return 0x02;
        case F::R3: return 0x03;
        case F::R4: return 0x04;
        case F::R5: return 0x05;
        case F::Sp: return mcs51::kSfrSp;
        case F::Dpl: return mcs51::kSfrDpl;
        case F::Dph: return mcs51::kSfrDph;
        case F::Tcon: return mcs51::kSfrTcon;
        case F::Auxr1: return 0xA2;
        case F::Ie: return mcs51::kSfrIe;
        case F::T2con: return mcs51::kSfrT2con;
        case F::Psw: return mcs51::kSfrPsw;
        case F::Acc: return mcs51::kSfrAcc;
        case F::B: return mcs51::kSfrB;
        case F::PcLow:
        case F::PcHigh:
        case F::Pod0:
        case F::Pod1: break;
    }
    return std::nullopt;
}

namespace {
// Only registers that the group's layout carries can match. For example, in the Standard group
// address 0x00 gives R0, but address 0x01 gives nothing, because that layout carries only R0.
std::optional<SnapshotField> ServedField(PodGroup group, uint8_t address) {
    for (SnapshotField field : SnapshotLayout(group)) {
        auto at = FieldAddress(field);
        if (at && *at == address) return field;
    }
    return std::nullopt;
}
}  // namespace

bool ServedFromSnapshot(PodGroup group, uint8_t address) { return ServedField(group, address).has_value(); }

RqProject ProjectOf(const TDskSettings& settings, const TClockSettings& clock, const TCpuDescription& cpu) {
    RqProject p;
    p.podIndex = settings.PodIndex;
    p.emulationMode = settings.EmulationMode;
    p.clockMode = clock.clockMode;
    p.scaleA = clock.settingA.scale != 0;
    p.scaleB = clock.settingB.scale != 0;
    p.featureValue = cpu.FeatureMask();
    p.breakRange = cpu.rangeGroups[1][0];
    return p;
}

// ---------------------------------------------------------------- UUSB

UUSB::UUSB(tslink::EmulatorPipeLink& link, FmdEntrySource& entries, const tslink::Messages& messages,
           tslink::ProgressSteps& progress, platform::Clock& clock)
    : EmulatorCommands(link, entries.Buffer(), entries.BufferSize(), tslink::kRqCommands),
      entries_(entries),
      messages_(messages),
      progress_(progress),
      clock_(clock),
      xdata_(kImageSize, 0),
      code_(kImageSize, 0),
      map_(kImageSize, 0),
      codeKnown_(kImageSize, false) {}

// A failed exchange and a reply that decodes to no type both give 255.
uint8_t UUSB::ReadPodType() {
    Guard guard(Lock());
    if (!Send(kRqPodType)) return 255;
    return PodTypeOfReply(Reply()[0]);
}

void UUSB::WriteControlWords() {
    Guard guard(Lock());
    // The four control words go little-endian at request bytes 1-8.
    for (size_t i = 0; i < 4; ++i) PutLe16(Request() + 1 + 2 * i, control_[i]);
    Send(kRqWriteControlWords);
}

void UUSB::ReadControlWords() {
    Guard guard(Lock());
    if (!Send(tslink::kEmuReadStatus)) return;
    // The status reply holds two status words, followed by the four control words from byte 4.
    SetStatusWords(GetLe16(Reply()), GetLe16(Reply() + 2));
    for (size_t i = 0; i < 4; ++i) control_[i] = GetLe16(Reply() + 4 + 2 * i);
}

void UUSB::ForceBreak() {
    Guard guard(Lock());
    // Only the cached word 1 gets the break bit, and all four cached words are sent. A
    // ReadControlWords must come first, or stale bits go out with it.
    control_[1] |= kControlBreak;
    WriteControlWords();
}

void UUSB::StatusPoll() {
    Guard guard(Lock());
    Send(kRqStatusPoll);
}

// ---------------------------------------------------------------- snapshot

void UUSB::ReadRegisterSnapshot() {
    // The None group has no layout, so nothing is exchanged and the snapshot stays as it was.
    PodGroup group = Group();
    if (group == PodGroup::None) return;
    Guard guard(Lock());
    if (!Send(kRqReadSnapshot)) return;
    DecodeSnapshot(group, Reply(), snapshot_);
    // PSW bit 0 is the 8051 parity flag, so it is rebuilt from ACC. For example, ACC 0x07 sets it
    // and ACC 0x03 clears it.
    snapshot_.psw = static_cast<uint8_t>((snapshot_.psw & ~1u) | (OddParity(snapshot_.acc) ? 1 : 0));
}

void UUSB::WriteRegisterSnapshot() {
    PodGroup group = Group();
    if (group == PodGroup::None) return;
    Guard guard(Lock());
    EncodeSnapshot(group, snapshot_, Request() + 1);
    Send(kRqWriteSnapshot);
}

bool UUSB::ReadEmulatorRegisters() {
    Guard guard(Lock());
    if (EmulatorLinkError()) return false;
    ReadRegisterSnapshot();
    // A failed snapshot read latches the link error: the bank read then fails too.
    if (!ReadDataBlock(static_cast<uint8_t>(snapshot_.psw & mcs51::kPswBankMask), 8)) return false;
    // The snapshot's R bytes overwrite DATA from address 0: four of them for LpcSmall, six for
    // LpcFlash, and R0 alone for the other groups.
    PodGroup group = Group();
    size_t registers = group == PodGroup::LpcSmall ? 4 : group == PodGroup::LpcFlash ? 6 : 1;
    for (size_t i = 0; i < registers; ++i) data_[i] = snapshot_.r[i];
    // Of the groups with a layout, only these three lack B in it, so they read B from the
    // emulator's SFR space.
    if (group != PodGroup::LpcSmall && group != PodGroup::LpcFlash && group != PodGroup::BondOut) return true;
    if (!ReadSfrBlock(mcs51::kSfrB, 1)) return false;
    snapshot_.b = data_[mcs51::kSfrB];
    return true;
}

uint8_t* UUSB::SnapshotRegister(SnapshotField field) { return FieldByte(snapshot_, field); }

// The read is refused while the CPU runs or the link has failed. Registers the snapshot holds are
// taken from it. Other addresses below 0x80 are read as DATA, and the rest as SFRs.
bool UUSB::ReadSfrFromEmulator(uint8_t address) {
    Guard guard(Lock());
    if (running_ || EmulatorLinkError()) return false;
    if (auto field = ServedField(Group(), address)) {
        data_[address] = *SnapshotRegister(*field);
        BankBytesKnown(address, 1);
        return true;
    }
    return address < 0x80 ? ReadDataBlock(address, 1) : ReadSfrBlock(address, 1);
}

// This mirrors the read: snapshot registers are changed locally and reach the emulator with the
// next run.
bool UUSB::WriteSfrToEmulator(uint8_t address) {
    Guard guard(Lock());
    if (running_ || EmulatorLinkError()) return false;
    if (auto field = ServedField(Group(), address)) {
        *SnapshotRegister(*field) = data_[address];
        BankBytesKnown(address, 1);
        return true;
    }
    return address < 0x80 ? WriteDataBlock(address, 1) : WriteSfrBlock(address, 1);
}

// Bit i of mask names the address base+i. Snapshot registers are stored into the snapshot, and
// each run of consecutive named addresses that the snapshot does not serve goes out as one data
// block. For example, in the Standard group with base 0 and mask 0x0F, R0 goes to the snapshot and
// addresses 1-3 go out as one 3-byte block.
bool UUSB::WriteRegisterBank(uint8_t base, uint8_t mask) {
    Guard guard(Lock());
    if (running_ || EmulatorLinkError()) return false;
    const PodGroup group = Group();
    // The bank is clipped at the end of the space, so base 0xFC covers four addresses.
    const uint32_t end = std::min<uint32_t>(base + 8u, 0x100);
    auto named = [&](uint32_t a) { return (mask >> (a - base) & 1) != 0; };
    uint32_t a = base;
    while (a < end) {
        if (!named(a)) {
            ++a;
            continue;
        }
        if (auto field = ServedField(group, static_cast<uint8_t>(a))) {
            *SnapshotRegister(*field) = data_[a];
            BankBytesKnown(a, 1);
            ++a;
            continue;
        }
        uint32_t n = 1;
        while (a + n < end && named(a + n) && !ServedField(group, static_cast<uint8_t>(a + n))) ++n;
        // A failed exchange latches the link error: every later command sends nothing.
        if (!WriteDataBlock(static_cast<uint8_t>(a), n)) return false;
        a += n;
    }
    return true;
}

// ---------------------------------------------------------------- blocks

bool UUSB::SendBlock(uint8_t code, uint16_t address, uint32_t count) {
    // Byte 1 carries the count's low eight bits, and bytes 2-3 carry the address, little-endian.
    // Callers check the count against the packet limit first.
    Request()[1] = static_cast<uint8_t>(count);
    PutLe16(Request() + 2, address);
    return Send(code);
}

namespace {
// count bytes from address inside a space of size bytes, and no more than a packet carries.
bool BlockFits(uint32_t address, uint32_t count, uint32_t size, uint32_t packetBytes) {
    // A count of 0 is refused. Block 0xFFF0 with count 0x20 in a 0x10000 space ends at 0x10010 and
    // is refused too.
    return count >= 1 && count <= packetBytes && address + count <= size;
}
}  // namespace

bool UUSB::WriteBlockFrom(uint8_t code, const uint8_t* image, uint32_t space, uint16_t address, uint32_t count) {
    if (!BlockFits(address, count, space, kBlockWriteBytes)) return false;
    Guard guard(Lock());
    std::memcpy(Request() + kBlockDataOffset, image + address, count);
    return SendBlock(code, address, count);
}

bool UUSB::ReadBlockInto(uint8_t code, uint8_t* image, uint32_t space, uint16_t address, uint32_t count) {
    if (!BlockFits(address, count, space, kBlockReadBytes)) return false;
    Guard guard(Lock());
    if (!SendBlock(code, address, count)) return false;
    // The reply bytes land in the image at the same address that was asked for.
    std::memcpy(image + address, Reply(), count);
    return true;
}

bool UUSB::WriteCodeBlock(uint16_t address, uint32_t count) {
    // The range is checked here as well, so that a refused range does not clear the known flags
    // below.
    if (!BlockFits(address, count, kImageSize, kBlockWriteBytes)) return false;
    const bool sent = WriteBlockFrom(kRqWriteCode, code_.data(), kImageSize, address, count);
    // Bytes that were sent become known. After a failed exchange they are marked unknown.
    SetCodeKnown(address, count, sent);
    return sent;
}

bool UUSB::WriteXdataBlock(uint16_t address, uint32_t count) {
    return WriteBlockFrom(kRqWriteXdata, xdata_.data(), kImageSize, address, count);
}

bool UUSB::WriteSfrBlock(uint8_t address, uint32_t count) {
    return WriteBlockFrom(kRqWriteSfr, data_.data(), 0x100, address, count);
}

bool UUSB::WriteDataBlock(uint8_t address, uint32_t count) {
    if (!BlockFits(address, count, 0x100, kBlockWriteBytes)) return false;
    Guard guard(Lock());
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t a = address + i;
        // In DATA addressing, bytes from 0x80 upward are indirect IDATA, so they come from the
        // IDATA image rather than from the SFRs that share their numbers.
        Request()[kBlockDataOffset + i] = a < 0x80 ? data_[a] : idata_[a];
    }
    if (!SendBlock(kRqWriteData, address, count)) return false;
    // Only bytes below 0x20, the register banks, are recorded as known.
    BankBytesKnown(address, count);
    return true;
}

bool UUSB::ReadCodeBlock(uint16_t address, uint32_t count) {
    if (!ReadBlockInto(kRqReadCode, code_.data(), kImageSize, address, count)) return false;
    SetCodeKnown(address, count, true);
    return true;
}

bool UUSB::ReadXdataBlock(uint16_t address, uint32_t count) {
    return ReadBlockInto(kRqReadXdata, xdata_.data(), kImageSize, address, count);
}

bool UUSB::ReadSfrBlock(uint8_t address, uint32_t count) {
    return ReadBlockInto(kRqReadSfr, data_.data(), 0x100, address, count);
}

bool UUSB::ReadDataBlock(uint8_t address, uint32_t count) {
    if (!BlockFits(address, count, 0x100, kBlockReadBytes)) return false;
    Guard guard(Lock());
    if (!SendBlock(kRqReadData, address, count)) return false;
    const PodGroup group = Group();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t a = address + i;
        uint8_t v = Reply()[i];
        // The emulator answers the monitor's working byte where the monitor saved the CPU's.
        if (a < 0x80 && !running_)
            if (auto field = ServedField(group, static_cast<uint8_t>(a))) v = *SnapshotRegister(*field);
        // Bytes from 0x80 upward go into IDATA only.
        idata_[a] = v;
        if (a < 0x80) data_[a] = v;
    }
    // The lower 128 bytes of IDATA are the same memory as DATA. Copying all 128 keeps the two
    // images equal even outside this block.
    std::copy(data_.begin(), data_.begin() + 0x80, idata_.begin());
    BankBytesKnown(address, count);
    return true;
}

bool UUSB::MoveRange(Range kind, uint32_t start, uint32_t length) {
    if (!InsideImages(start, length)) return false;
    // An empty range counts as done without taking the lock.
    if (length == 0) return true;
    bool write = kind == Range::WriteXdata || kind == Range::WriteCode;
    // Reads go ahead while the CPU runs, but writes are refused.
    if (write && running_) return false;
    Guard guard(Lock());
    // The step count is one more than the number of whole pieces. The progress dialog appears only
    // when that count exceeds kProgressPieces.
    uint32_t steps = length / kBlockWriteBytes + 1;
    bool shown = steps > kProgressPieces;
    if (shown) {
        // This table is indexed by the Range value.
        static constexpr uint16_t kMessages[] = {kMsgUploadingData, kMsgDownloadingData, kMsgDownloadingProgram,
                                                 kMsgUploadingProgram};
        std::string caption = messages_.MessageText(kMessages[static_cast<int>(kind)]) + " " +
                              AddressText(static_cast<uint16_t>(start)) + " - " +
                              AddressText(static_cast<uint16_t>(start + length - 1));
        progress_.ShowProgress(static_cast<uint16_t>(steps), caption);
    }
    // A failed piece latches the link error, after which the others send nothing (the progress
    // still steps through them).
    bool moved = true;
    for (uint32_t done = 0; done < length; done += kBlockWriteBytes) {
        uint16_t address = static_cast<uint16_t>(start + done);
        uint32_t n = std::min(kBlockWriteBytes, length - done);
        bool piece = false;
        switch (kind) {
            case Range::ReadXdata: piece = ReadXdataBlock(address, n); break;
            case Range::WriteXdata: piece = WriteXdataBlock(address, n); break;
            case Range::WriteCode: piece = WriteCodeBlock(address, n); break;
            case Range::ReadCode: piece = ReadCodeBlock(address, n); break;
        }
        // Once a piece fails, the result stays false, but the loop still walks every piece.
        moved = piece && moved;
        if (shown) progress_.StepProgress();
    }
    if (shown) progress_.CloseProgress();
    return moved;
}

bool UUSB::EmulatorReadXdata(uint32_t start, uint32_t length) { return MoveRange(Range::ReadXdata, start, length); }
bool UUSB::EmulatorWriteXdata(uint32_t start, uint32_t length) { return MoveRange(Range::WriteXdata, start, length); }
bool UUSB::EmulatorWriteCode(uint32_t start, uint32_t length) {
    // The caller changed the image: its bytes are known again as each piece reaches the emulator.
    if (InsideImages(start, length)) ForgetCode(start, length);
    return MoveRange(Range::WriteCode, start, length);
}
bool UUSB::EmulatorReadCode(uint32_t start, uint32_t length) { return MoveRange(Range::ReadCode, start, length); }

// ---------------------------------------------------------------- what the images hold

void UUSB::SetCodeKnown(uint32_t start, uint32_t length, bool known) {
    // Flags past the end of the image are left alone.
    for (uint32_t a = start; a < start + length && a < kImageSize; ++a) codeKnown_[a] = known;
}

bool UUSB::CodeKnown(uint32_t start, uint32_t length) const { return !UnknownCode(start, length); }

std::optional<std::pair<uint32_t, uint32_t>> UUSB::UnknownCode(uint32_t start, uint32_t length) const {
    // The sum is taken in 64 bits, so a range ending beyond 4 GiB is clipped instead of wrapping.
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(start) + length, kImageSize));
    uint32_t first = start;
    while (first < end && codeKnown_[first]) ++first;
    // A range that is entirely known gives no result.
    if (first >= end) return std::nullopt;
    // The downward scan stops at the last unknown byte, which must exist because first is one. The
    // span between them can include known bytes. For example, with only 0x120 and 0x150 unknown in
    // 0x100-0x1FF, the result is (0x120, 0x31).
    uint32_t last = end - 1;
    while (codeKnown_[last]) --last;
    return std::make_pair(first, last - first + 1);
}

void UUSB::ForgetCode(uint32_t start, uint32_t length) { SetCodeKnown(start, length, false); }

void UUSB::BankBytesKnown(uint32_t address, uint32_t count) {
    // There is one bit per byte, for addresses 0x00-0x1F only.
    for (uint32_t a = address; a < address + count && a < 0x20; ++a) bankKnown_ |= 1u << a;
}

bool UUSB::BankKnown(uint8_t base) const {
    // The eight bytes from base must all be known. For example, base 0x08 tests bits 8-15. A base
    // above 0x18 would run past bit 31.
    if (base > 0x18) return false;
    const uint32_t bank = 0xFFu << base;
    return (bankKnown_ & bank) == bank;
}

void UUSB::ForgetMirrors() {
    // This drops every code flag and every bank flag. The image bytes stay, but they are read from
    // the emulator again.
    std::fill(codeKnown_.begin(), codeKnown_.end(), false);
    bankKnown_ = 0;
}

// ---------------------------------------------------------------- breakpoint map

bool UUSB::SetMapByte(uint16_t address, uint8_t value) {
    Guard guard(Lock());
    // The map keeps the byte whatever the exchange does.
    map_[address] = value;
    // The byte is sent as a one-byte block at that address.
    Request()[kBlockDataOffset] = value;
    return SendBlock(kRqFillMap, address, 1);
}

void UUSB::FillMapRange(uint16_t start, uint32_t count, uint8_t value) {
    // Byte 1 carries only the count's low eight bits, while bytes 4-5 carry the whole count. For
    // example, 300 puts 44 in byte 1 and 300 in bytes 4-5.
    if (count == 0 || count > kMapRunLimit || start + count > kImageSize) return;
    Guard guard(Lock());
    Request()[1] = static_cast<uint8_t>(count);
    PutLe16(Request() + 2, start);
    PutLe16(Request() + 4, count);
    Request()[6] = value;
    Send(kRqFillMapRange);
}

void UUSB::SendBreakMap() {
    if (running_) return;
    uint32_t start = 0;
    // Runs of equal bytes, each at most kMapRunLimit long, are sent with one fill each. The walk
    // stops as soon as the link reports an error.
    while (start < kImageSize && !EmulatorLinkError()) {
        uint8_t value = map_[start];
        uint32_t end = start + 1;
        while (end < kImageSize && end - start < kMapRunLimit && map_[end] == value) ++end;
        FillMapRange(static_cast<uint16_t>(start), end - start, value);
        start = end;
    }
}

void UUSB::PrepareBreakMap() {
    // Groups other than BondOut get an all-zero map. BondOut sets bit 1 everywhere and clears it
    // only inside the project's break range.
    if (Group() != PodGroup::BondOut) {
        std::fill(map_.begin(), map_.end(), 0);
        return;
    }
    std::fill(map_.begin(), map_.end(), 2);
    int64_t first = project_.breakRange.first, last = project_.breakRange.last;
    // A range whose ends are both 0 means no range, so the whole map keeps the value 2.
    if (first == 0 && last == 0) return;
    // Reversed ends are swapped. For example, 0x1000-0x0FFF clears the two bytes 0x0FFF and
    // 0x1000.
    if (first > last) std::swap(first, last);
    // Ends outside the code space are taken at its edges.
    first = std::clamp<int64_t>(first, 0, kImageSize - 1);
    last = std::clamp<int64_t>(last, 0, kImageSize - 1);
    for (int64_t a = first; a <= last; ++a) map_[static_cast<size_t>(a)] &= static_cast<uint8_t>(~2u);
}

// ---------------------------------------------------------------- run

// The CPU runs: its register banks are no longer what the image holds.
void UUSB::EmulatorStep() {
    Guard guard(Lock());
    // The bank flags are cleared before the command, because the running CPU can change any bank.
    bankKnown_ = 0;
    Send(kRqStep);
}

void UUSB::EmulatorGo() {
    Guard guard(Lock());
    bankKnown_ = 0;
    Send(kRqGo);
}

void UUSB::SetRunFlag() {
    Guard guard(Lock());
    // The status is read first, and the flag decision below rests on it. The 5 command comes
    // before FlagByte is read, and the 2 command sends the changed byte.
    ReadStatusWords();
    RunFlagCommand(5, 0);
    uint8_t flags = FlagByte();
    // The run flag is set only when the status shows no run and the monitor is ready. In every
    // other case it is cleared.
    bool clear = (StatusWord1() & kStatusRunning) != 0 || !monitorReady_;
    flags = static_cast<uint8_t>(clear ? flags & ~kRunFlagBit : flags | kRunFlagBit);
    RunFlagCommand(2, flags);
}

void UUSB::ClearRunFlag() {
    Guard guard(Lock());
    RunFlagCommand(5, 0);
    // The flag is cleared without reading the status.
    RunFlagCommand(2, static_cast<uint8_t>(FlagByte() & ~kRunFlagBit));
}

// ---------------------------------------------------------------- clock and configuration

void UUSB::ClockChipCommand(uint8_t subOperation, const ClockChipImage& image) {
    uint8_t bytes[tslink::kClockImageBytes];
    // The image is copied into a plain array of the size ProgramClockChip takes.
    std::copy(image.begin(), image.end(), bytes);
    ProgramClockChip(subOperation, bytes);
}

void UUSB::OscillatorRange(uint8_t speedClass, uint8_t dividerCode) {
    Guard guard(Lock());
    Request()[1] = speedClass;
    Request()[2] = dividerCode;
    Send(kRqOscillatorRange);
}

void UUSB::ReloadChipConfiguration() {
    Guard guard(Lock());
    Send(kRqReloadConfiguration);
}

void UUSB::WriteChipConfigurationByte(uint8_t index, uint8_t value) {
    Guard guard(Lock());
    Request()[1] = index;
    Request()[2] = value;
    Send(kRqWriteConfigurationByte);
}

// ---------------------------------------------------------------- monitor

void UUSB::LoadFmdEntryToEmulator(int32_t length) {
    if (length <= 0) return;
    // The length is capped at the staging buffer's size.
    LoadMonitorImage(static_cast<uint32_t>(std::min<size_t>(static_cast<size_t>(length), StagingSize())));
}

void UUSB::EnsureMonitorImage(const std::string& monitorKey, uint8_t podCode, uint8_t monitorVersion) {
    Guard guard(Lock());
    if (EmulatorLinkError()) return;
    // When the monitor record already matches the key, POD code and version, nothing is loaded.
    if (MonitorRecordCurrent(monitorKey, podCode, monitorVersion)) return;
    // The record is invalidated before loading. If the entry is missing, the record stays invalid
    // and the next call tries the load again.
    InvalidateMonitorRecord();
    int32_t length = entries_.LoadEntry(monitorKey, true);
    if (length <= 0) return;
    LoadFmdEntryToEmulator(std::min(length, kMonitorImageLimit));
    WriteMonitorRecord(monitorKey, podCode, monitorVersion);
}

// ---------------------------------------------------------------- POD options

void UUSB::ApplyPodOptions(uint8_t (&options)[7]) {
    Guard guard(Lock());
    // The words are read first, so bits that this function does not touch keep the emulator's
    // values.
    ReadControlWords();
    uint16_t& cw0 = control_[0];
    uint16_t& cw1 = control_[1];
    uint16_t& cw3 = control_[3];
    const bool speed = options[kOptSpeed] != 0;
    const bool xtal2 = options[kOptXtal2] != 0;
    // The BType, LpcSmall and LpcFlash groups share these three control word 3 bits.
    auto lpcTail = [&] {
        SetBit(cw3, 2, project_.scaleA);
        SetBit(cw3, 6, speed);
        SetBit(cw3, 5, xtal2);
    };
    switch (Group()) {
        case PodGroup::Standard:
        case PodGroup::Hooks:
            // Clock mode 6 takes scale A; every other mode takes scale B.
            SetBit(cw3, 2, project_.clockMode == 6 ? project_.scaleA : project_.scaleB);
            SetBit(cw0, 9, speed);
            SetBit(cw3, 5, xtal2);
            break;
        case PodGroup::BType:
            RunFlagCommand(5, 0);
            // BType also sets bit 3 of the run flag byte, using a 5 then 2 exchange like
            // SetRunFlag's.
            RunFlagCommand(2, static_cast<uint8_t>(FlagByte() | 0x08));
            lpcTail();
            break;
        case PodGroup::LpcSmall:
        case PodGroup::LpcFlash:
            lpcTail();
            // The pause comes after the bits are set and before the words are written below.
            clock_.SleepMs(kLpcPauseMs);
            break;
        case PodGroup::BondOut: {
            SetBit(cw3, 2, speed ? project_.scaleB : project_.scaleA);
            SetBit(cw3, 6, speed);
            SetBit(cw3, 5, xtal2);
            // WDT and IRST: 1 sets their bit and clears the one of control word 3, 2 sets both, any
            // other value clears their bit and is stored as 0.
            auto threeWay = [&](size_t option, uint16_t& word, unsigned bit, unsigned cw3Bit) {
                uint8_t v = options[option];
                SetBit(word, bit, v == 1 || v == 2);
                if (v == 1 || v == 2)
                    SetBit(cw3, cw3Bit, v == 2);
                else
                    options[option] = 0;
            };
            // For example, WDT option 2 sets bit 14 of word 1 and bit 1 of word 3. Option 1 sets
            // bit 14 and clears bit 1. Option 5 clears bit 14, leaves bit 1 as it was and stores
            // 0.
            threeWay(kOptWdt, cw1, 14, 1);
            // Option 1 makes bits 8-9 of word 0 equal to 01. Any other value sets both bits and
            // stores 0.
            if (options[kOptXdataPlace] == 1) {
                cw0 = static_cast<uint16_t>((cw0 & ~0x0300u) | 0x0100u);
            } else {
                cw0 |= 0x0300;
                options[kOptXdataPlace] = 0;
            }
            threeWay(kOptIrst, cw0, 7, 0);
            if (options[kOptOrst] == 1) {
                SetBit(cw0, 6, true);
            } else {
                SetBit(cw0, 6, false);
                options[kOptOrst] = 0;
            }
            // Freeze option bits 0-5 go to word 1 bits 5, 6, 7, 9, 8 and 10, so option bits 3 and
            // 4 land on bits 9 and 8. For example, option 0x08 sets bit 9.
            static constexpr unsigned kFreezeBits[6] = {5, 6, 7, 9, 8, 10};
            for (unsigned i = 0; i < 6; ++i) SetBit(cw1, kFreezeBits[i], (options[kOptFreeze] >> i) & 1);
            // The feature value's bits 0-2 go to word 1 bits 11-13.
            for (unsigned i = 0; i < 3; ++i) SetBit(cw1, 11 + i, (project_.featureValue >> i) & 1);
            break;
        }
        case PodGroup::Trainer:
            // Mode 1 sets bit 14 and mode 2 sets bit 13. Any other mode clears both.
            SetBit(cw1, 14, project_.emulationMode == 1);
            SetBit(cw1, 13, project_.emulationMode == 2);
            break;
        case PodGroup::None: break;
    }
    // All four words are written back, even for the None group, where none were changed.
    WriteControlWords();
}

}  // namespace rq

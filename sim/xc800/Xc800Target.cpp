/*
 * Simulates an XC800-family chip on the far side of a debug probe. HandleCommand decodes each
 * request into a status or data reply, reading and writing through a probe address map (Cell,
 * ProbeRead, ProbeWrite) and programming or erasing the flash. The nested Chip holds the flash,
 * XRAM, IRAM and the banked and paged SFRs, and serves them to an mcs51 core. While halted, the
 * core sits in a monitor: EnterMonitor saves chosen SFRs, the PC and reserved XRAM into a save
 * area and puts monitor values in their place; LeaveMonitor restores the SFRs and the PC before a
 * step or run. A run advances one slice per status poll, and the entry points shown lock mutex_.
 */
#include "sim/xc800/Xc800Target.h"

#include <algorithm>
#include <cstdio>

#include "link/common/LittleEndian.h"

namespace sim {

namespace {

constexpr uint8_t kCmdStart = 32, kCmdReadWord = 33, kCmdReadIdcode = 34, kCmdTransfer = 35, kCmdRead = 36,
                  kCmdWrite = 37;
// A transfer with this a, b pair asks a running core to halt; the pair 0, 0 is a status poll.
constexpr uint8_t kHaltTransferA = 2, kHaltTransferB = 0xA5;

// One row per variant, indexed by the Xc800Variant value that FindVariant returns.
const Xc800VariantInfo kVariants[] = {
    {"xc800-24k", 5, 0x10122083, {{0x0000, 0x5FFF}, {0xA000, 0xBFFF}}, 0, 0, {0xF000, 0xF5FF}},
    {"xc800-12k", 4, 0x100F5083, {{0x0000, 0x2FFF}, {0xA000, 0xAFFF}}, 0, 0, {0xF000, 0xF1FF}},
    {"xc800-4k", 4, 0x10138083, {{0xA000, 0xAFFF}}, 0x1000, 0xA000, {0xF000, 0xF1FF}},
};

// The flash sectors as the probe firmware's erase names them (first, last, group, bit). On chip 5
// the sectors below 0xA000 are twice as large: first * 2 to last * 2 + 1.
const Xc800Sector kSectorTable[] = {
    {0x0000, 0x0EFF, 0, 0x01}, {0x0F00, 0x0F7F, 0, 0x02}, {0x0F80, 0x0FFF, 0, 0x04},
    {0x1000, 0x1EFF, 1, 0x01}, {0x1F00, 0x1F7F, 1, 0x02}, {0x1F80, 0x1FFF, 1, 0x04},
    {0x2000, 0x2EFF, 2, 0x01}, {0x2F00, 0x2F7F, 2, 0x02}, {0x2F80, 0x2FFF, 2, 0x04},
    {0xA000, 0xA3FF, 3, 0x01}, {0xA400, 0xA7FF, 3, 0x02}, {0xA800, 0xA9FF, 3, 0x04}, {0xAA00, 0xABFF, 3, 0x08},
    {0xAC00, 0xACFF, 3, 0x10}, {0xAD00, 0xADFF, 3, 0x20}, {0xAE00, 0xAE7F, 3, 0x40}, {0xAE80, 0xAEFF, 3, 0x80},
    {0xAF00, 0xAF7F, 4, 0x01}, {0xAF80, 0xAFFF, 4, 0x02},
    {0xB000, 0xB3FF, 5, 0x01}, {0xB400, 0xB7FF, 5, 0x02}, {0xB800, 0xB9FF, 5, 0x04}, {0xBA00, 0xBBFF, 5, 0x08},
    {0xBC00, 0xBCFF, 5, 0x10}, {0xBD00, 0xBDFF, 5, 0x20}, {0xBE00, 0xBE7F, 5, 0x40}, {0xBE80, 0xBEFF, 5, 0x80},
    {0xBF00, 0xBF7F, 6, 0x01}, {0xBF80, 0xBFFF, 6, 0x02},
};
// The large chip uses all 29 sectors. The others use the first 19, which end at 0xAFFF.
constexpr size_t kLargeChipSectors = 29, kSmallChipSectors = 19;
constexpr uint8_t kLargeChip = 5;

// The page group of an SFR (0-3), or -1 when it is not paged.
int PageGroup(uint8_t sfr) {
    auto in = [sfr](unsigned lo, unsigned hi) { return sfr >= lo && sfr <= hi; };
    if (sfr == 0x80 || sfr == 0x86 || in(0x90, 0x91) || in(0xA0, 0xA1) || in(0xB0, 0xB1)) return 0;
    if (in(0x9A, 0x9F) || in(0xA4, 0xA7) || in(0xFA, 0xFF)) return 1;
    if (in(0xB3, 0xB7) || in(0xBA, 0xBE)) return 2;
    if (in(0xCA, 0xCF) || in(0xD2, 0xD3)) return 3;
    return -1;
}

bool IsCoreRegister(uint8_t sfr) {
    using namespace mcs51;
    return sfr == kSfrSp || sfr == kSfrDpl || sfr == kSfrDph || sfr == kSfrPsw || sfr == kSfrAcc || sfr == kSfrB;
}

constexpr uint8_t kSfrIe = 0xA8, kSfrBF = 0xBF, kSfrBB = 0xBB;
// The save area slot of each SFR the monitor saves.
struct SavedSfr {
    // The SFR address, as the core sees it.
    uint8_t sfr;
    // Its byte in the save area, given as a probe address.
    uint32_t slot;
    // The value the SFR holds while the monitor runs.
    uint8_t monitorValue;
};
const SavedSfr kSavedSfrs[] = {
    {kSfrBF, Xc800Target::kSaveSfrBF, 0x3C},         {kSfrIe, Xc800Target::kSaveIe, 0x00},
    {mcs51::kSfrDpl, Xc800Target::kSaveDpl, 0x0E},   {mcs51::kSfrDph, Xc800Target::kSaveDph, 0xF0},
    {mcs51::kSfrB, Xc800Target::kSaveB, 0x5A},       {mcs51::kSfrAcc, Xc800Target::kSaveAcc, 0xA5},
    {0x8F, Xc800Target::kSaveSfr8F, 0x80},           {kSfrBB, Xc800Target::kSavePagedBB, 0x6D},
    {mcs51::kSfrPsw, Xc800Target::kSavePsw, 0x18},   {mcs51::kSfrSp, Xc800Target::kSaveSp, 0xE8},
};

}  // namespace

// The memories and SFRs as the core and the probe reach them.
class Xc800Target::Chip : public mcs51::Bus {
public:
    explicit Chip(const Xc800VariantInfo& info) : info_(info) {}

    // The flash is indexed by physical address and starts erased. The XRAM spans 64 KB, though
    // only the variant's window can be reached.
    std::vector<uint8_t> flash = std::vector<uint8_t>(0x10000, 0xFF);  // by physical address
    std::vector<uint8_t> xram = std::vector<uint8_t>(0x10000, 0);
    std::array<uint8_t, 256> iram{};
    // Holds the unpaged first-bank SFRs, among them the page and bank-select registers that the
    // paging logic reads directly.
    std::array<uint8_t, 128> sfr{};        // the first bank (paged SFRs: see pages)
    std::array<uint8_t, 128> secondBank{};
    // The paged SFRs, indexed as [group][page][address & 0x7F].
    uint8_t pages[4][8][128] = {};

    bool InFlash(uint32_t physical) const {
        for (const Xc800Region& r : info_.flash)
            if (physical >= r.first && physical <= r.last) return true;
        return false;
    }
    uint16_t CodeToPhysical(uint16_t address) const {
        // Example: with an alias size of 0x1000 and a base of 0xA000, code 0x0123 reads physical
        // 0xA123, while 0x1000 is left as it is.
        return address < info_.codeAliasSize ? uint16_t(address + info_.codeAliasBase) : address;
    }
    bool InWindow(uint32_t address) const { return address >= info_.xram.first && address <= info_.xram.last; }
    // The group's page register selects the page in its low three bits, 0 to 7.
    unsigned Page(int group) const { return sfr[kPageRegister[group] & 0x7F] & 7; }

    // The first bank as the core sees it: a paged SFR in the selected page.
    uint8_t& FirstBank(uint8_t address) {
        int group = PageGroup(address);
        return group < 0 ? sfr[address & 0x7F] : pages[group][Page(group)][address & 0x7F];
    }
    uint8_t& CoreSfr(uint8_t address) {
        // Bit 0 of the bank-select SFR moves core accesses to the second bank. The bank-select
        // register itself is exempt, so that the core can switch back.
        bool second = (sfr[kBankSelectSfr & 0x7F] & 1) && address != kBankSelectSfr;
        return second ? secondBank[address & 0x7F] : FirstBank(address);
    }

    uint8_t ReadCode(uint16_t address) override {
        uint16_t p = CodeToPhysical(address);
        // Code outside the variant's flash reads as 0xFF.
        return InFlash(p) ? flash[p] : 0xFF;
    }
    // Outside the XRAM window, reads give 0xFF and writes are dropped.
    uint8_t ReadXdata(uint16_t address) override { return InWindow(address) ? xram[address] : 0xFF; }
    void WriteXdata(uint16_t address, uint8_t value) override {
        if (InWindow(address)) xram[address] = value;
    }
    uint8_t ReadIram(uint8_t address) override { return iram[address]; }
    void WriteIram(uint8_t address, uint8_t value) override { iram[address] = value; }
    uint8_t ReadSfr(uint8_t address) override { return CoreSfr(address); }
    void WriteSfr(uint8_t address, uint8_t value) override { CoreSfr(address) = value; }

private:
    const Xc800VariantInfo& info_;
};

std::optional<Xc800Variant> Xc800Target::FindVariant(std::string_view name) {
    for (size_t i = 0; i < std::size(kVariants); ++i)
        if (name == kVariants[i].name) return static_cast<Xc800Variant>(i);
    return std::nullopt;
}

// variant must be one FindVariant can return; the table is indexed without a check.
const Xc800VariantInfo& Xc800Target::Info(Xc800Variant variant) { return kVariants[static_cast<size_t>(variant)]; }

// SFRs that the monitor does not save give 0.
uint8_t Xc800Target::MonitorSfrValue(uint8_t sfr) {
    for (const SavedSfr& s : kSavedSfrs)
        if (s.sfr == sfr) return s.monitorValue;
    return 0;
}

Xc800Target::Xc800Target(Xc800Variant variant)
    : variant_(variant), info_(Info(variant)), chip_(std::make_unique<Chip>(info_)), core_(*chip_) {
    bool large = info_.chipId == kLargeChip;
    size_t count = large ? kLargeChipSectors : kSmallChipSectors;
    for (size_t i = 0; i < count; ++i) {
        Xc800Sector s = kSectorTable[i];
        // On the large chip, the low sectors double in size. Example: {0x2F80, 0x2FFF} becomes
        // {0x5F00, 0x5FFF}, which ends where that variant's first flash region ends.
        if (large && s.first < 0xA000) {
            s.first = uint16_t(s.first * 2);
            s.last = uint16_t(s.last * 2 + 1);
        }
        sectors_.push_back(s);
    }
    // Ports read high after reset; the debug session begins with the core halted at 0.
    for (uint8_t port : {0x80, 0x90, 0xA0, 0xB0}) chip_->FirstBank(port) = 0xFF;
    core_.Reset();
    // Reason 0 with offset 0 saves the reset PC unchanged, so Pc() reports it as is.
    EnterMonitor(0, 0);
}

std::optional<uint32_t> Xc800Target::Idcode() const { return info_.idcode; }

// --- the wire

std::vector<uint8_t> Xc800Target::StatusReply() const {
    // Two bytes, little-endian, with the halted bit set only when the core is not running.
    uint16_t status = running_ ? 0 : kStatusHalted;
    return {uint8_t(status), uint8_t(status >> 8)};
}

Xc800Target::~Xc800Target() = default;

std::optional<std::vector<uint8_t>> Xc800Target::HandleCommand(const uint8_t* request, size_t length) {
    std::lock_guard<std::mutex> g(mutex_);
    if (request == nullptr || length == 0) {
        faults_.Record("empty request");
        return std::nullopt;
    }
    uint8_t code = request[0];
    // The arming from a go or step mode write lasts for exactly one command, so the start command
    // must be the very next request.
    bool startArmed = startArmed_;
    startArmed_ = false;
    // A block read or write that arrives while a run is under way and has already been polled is
    // recorded, but still served.
    if ((code == kCmdRead || code == kCmdWrite) && running_ && polled_)
        faults_.Record("command " + std::to_string(code) + " while a run's status poll is in flight");
    switch (code) {
    case kCmdStart:
        if (length != 1) return faults_.Malformed(code, length);
        // An armed start steps or runs. An unarmed start takes over a running core as a halt
        // request with PC offset 1. An unarmed start on a halted core only acknowledges.
        if (startArmed)
            Start();
        else if (running_)
            EnterMonitor(kReasonHaltRequest, 1);  // a new debug session takes the core
        return std::vector<uint8_t>{kAck};
    case kCmdReadWord:
        if (length != 1) return faults_.Malformed(code, length);
        return std::vector<uint8_t>{uint8_t(kOcdsWord), uint8_t(kOcdsWord >> 8)};
    case kCmdReadIdcode:
        if (length != 1) return faults_.Malformed(code, length);
        return std::vector<uint8_t>{uint8_t(info_.idcode), uint8_t(info_.idcode >> 8), uint8_t(info_.idcode >> 16),
                                    uint8_t(info_.idcode >> 24)};
    case kCmdTransfer: {
        if (length != 3) return faults_.Malformed(code, length);
        uint8_t a = request[1], b = request[2];
        // A poll runs the next slice only while running, and marks the run as polled.
        if (a == 0 && b == 0) {
            if (running_) {
                polled_ = true;
                Poll();
            }
        } else if (a == kHaltTransferA && b == kHaltTransferB) {
            if (running_ && !ignoreHalt_) EnterMonitor(kReasonHaltRequest, 1);
        } else {
            faults_.Record("unknown OCDS transfer " + std::to_string(a) + ", " + std::to_string(b));
        }
        // Every well-sized transfer answers with the status, even an unknown pair.
        return StatusReply();
    }
    case kCmdRead:
        if (length != 6) return faults_.Malformed(code, length);
        // Bytes 1 to 4 hold the address, little-endian, and byte 5 holds the count.
        return ReadBlock(tslink::GetLe32(request + 1), request[5]);
    case kCmdWrite:
        // length < 6 is tested first, so request[5] is never read from a short request; the data
        // must then be exactly count bytes.
        if (length < 6 || length != 6u + request[5]) return faults_.Malformed(code, length);
        return WriteBlock(tslink::GetLe32(request + 1), request + 6, request[5]);
    default:
        faults_.Record("unknown command " + std::to_string(code));
        // Unknown commands get no reply at all.
        return std::nullopt;
    }
}

std::vector<uint8_t> Xc800Target::ReadBlock(uint32_t address, uint8_t count) {
    // The reply is two result bytes followed by count data bytes, all preset to 0xFF. A count of 0
    // gives only the result.
    std::vector<uint8_t> reply(2 + size_t(count), 0xFF);
    uint16_t result = 0;
    if (faults_.TakeFailure(kCmdRead)) {
        result = kResultInjected;
    } else {
        for (size_t i = 0; i < count && result == 0; ++i)
            if (!ProbeRead(address + uint32_t(i), reply[2 + i])) result = kResultUnmapped;
        // On the first unmapped byte, reading stops and all the data bytes return to 0xFF, so a
        // failed read never shows partial data.
        if (result) std::fill(reply.begin() + 2, reply.end(), 0xFF);
    }
    reply[0] = uint8_t(result);
    reply[1] = uint8_t(result >> 8);
    return reply;
}

std::vector<uint8_t> Xc800Target::WriteBlock(uint32_t address, const uint8_t* data, uint8_t count) {
    uint16_t result = 0;
    if (faults_.TakeFailure(kCmdWrite)) {
        result = kResultInjected;
    } else if (address <= 0xFFFF) {
        result = Program(uint16_t(address), data, count);
    } else {
        // The first pass checks that every byte is mapped, so a write that reaches an unmapped
        // byte changes nothing.
        for (size_t i = 0; i < count && result == 0; ++i) {
            uint32_t a = address + uint32_t(i);
            if (!IsCoreRegisterAddress(a) && !Cell(a)) result = kResultUnmapped;
        }
        for (size_t i = 0; i < count && result == 0; ++i) {
            uint32_t a = address + uint32_t(i);
            ProbeWrite(a, data[i]);
            // Writing the erase command to the mailbox runs the erase at once; a nonzero result
            // stops the remaining bytes. The group and bit bytes must therefore be written before
            // the command byte, or in the same block ahead of it.
            if (a == kMailboxCommand && data[i] == kEraseCommand) result = Erase();
        }
    }
    return {uint8_t(result), uint8_t(result >> 8)};
}

// --- the probe address map

bool Xc800Target::IsCoreRegisterAddress(uint32_t address) {
    return address >= kSfrBase && address < kSecondBankBase && IsCoreRegister(uint8_t(0x80 | (address - kSfrBase)));
}

// The order of the checks matters: XDATA, IRAM and the save area come first, then the OCDS
// registers, and only then the SFR ranges. Addresses past the two banks are paged SFRs, as a page
// number times kSfrPageStride plus a group's offset.
uint8_t* Xc800Target::Cell(uint32_t address) {
    Chip& chip = *chip_;
    if (address >= kXdataBase && address <= kXdataBase + 0xFFFF)
        return chip.InWindow(address - kXdataBase) ? &chip.xram[address - kXdataBase] : nullptr;
    if (address >= kIramBase && address <= kIramBase + 0xFF) return &chip.iram[address - kIramBase];
    if (address >= kSaveAreaFirst && address <= kSaveAreaLast) return &saveArea_[address - kSaveAreaFirst];
    switch (address) {
    case kOcdsMode: return &mode_;
    case kOcdsReason: return &reason_;
    case kOcdsBreakEnable: return &breakEnable_;
    case kOcdsIndex: return &index_;
    case kOcdsData: return &indexed_[index_];
    default: break;
    }
    // Goes through FirstBank, so the probe sees the page currently selected.
    if (address >= kSfrBase && address < kSecondBankBase) return &chip.FirstBank(uint8_t(0x80 | (address - kSfrBase)));
    if (address >= kSecondBankBase && address <= kSfrBase + 0xFF) return &chip.secondBank[address - kSecondBankBase];
    if (address < kSfrBase || address >= kSfrBase + 8 * kSfrPageStride) return nullptr;
    uint32_t page = (address - kSfrBase) / kSfrPageStride, within = (address - kSfrBase) % kSfrPageStride;
    for (int group = 0; group < 4; ++group) {
        uint32_t offset = kPageGroupOffset[group];
        // A cell is returned only when the offset lands in a group's 0x80-byte window and the SFR
        // there belongs to that same group.
        if (within >= offset && within < offset + 0x80 && PageGroup(uint8_t(0x80 | (within - offset))) == group)
            return &chip.pages[group][page][within - offset];
    }
    return nullptr;
}

bool Xc800Target::ProbeRead(uint32_t address, uint8_t& value) {
    // Code space always reads successfully, giving 0xFF outside the flash.
    if (address <= 0xFFFF) {
        value = chip_->ReadCode(uint16_t(address));
        return true;
    }
    // Core registers are read from the core, so the probe sees their live values.
    if (IsCoreRegisterAddress(address)) {
        value = core_.ReadDirect(uint8_t(0x80 | (address - kSfrBase)));
        return true;
    }
    uint32_t reserved = address - (kXdataBase + kReservedXramFirst);
    // While halted, the reserved XRAM shows the user's saved bytes, not the monitor's. The
    // unsigned difference wraps for lower addresses, and so fails the size check.
    if (reserved < reservedXram_.size() && !running_) {
        value = reservedXram_[reserved];
        return true;
    }
    const uint8_t* cell = Cell(address);
    if (cell) value = *cell;
    return cell != nullptr;
}

void Xc800Target::ProbeWrite(uint32_t address, uint8_t value) {
    if (IsCoreRegisterAddress(address)) {
        core_.WriteDirect(uint8_t(0x80 | (address - kSfrBase)), value);
        return;
    }
    uint32_t reserved = address - (kXdataBase + kReservedXramFirst);
    // Keeps the saved copy of reserved XRAM in step with the write.
    if (reserved < reservedXram_.size()) reservedXram_[reserved] = value;
    // A PC written by the probe is taken as it is, so Pc() subtracts nothing from it.
    if (address == kSavePcHigh || address == kSavePcLow) stopOffset_ = 0;
    // Only a go or step mode arms the next start; any other mode value disarms it.
    if (address == kOcdsMode) startArmed_ = value == kModeGo || value == kModeStep;
    if (uint8_t* cell = Cell(address)) *cell = value;
}

// --- flash

bool Xc800Target::TakeFlashFailure() {
    // Counts every program and erase, refused ones included. failFlashAt_ is the absolute count at
    // which one operation fails.
    ++flashOps_;
    if (failFlashAt_ != 0 && flashOps_ == failFlashAt_) {
        failFlashAt_ = 0;
        return true;
    }
    return false;
}

uint16_t Xc800Target::Program(uint16_t address, const uint8_t* data, uint8_t count) {
    if (TakeFlashFailure()) return kResultInjected;
    if (running_) return kResultFlashRefused;  // the monitor programs: not while the core runs
    // A write must be exactly one aligned chunk inside the flash: 64 bytes on the large chip below
    // 0xA000, and 32 everywhere else. Example: on the large chip, 64 bytes at 0x0040 are accepted,
    // and the same at 0x0020 are refused.
    size_t chunk = info_.chipId == kLargeChip && address < 0xA000 ? 64 : 32;
    uint32_t last = uint32_t(address) + count - 1;
    if (count != chunk || address % chunk != 0 || !chip_->InFlash(address) || !chip_->InFlash(last))
        return kResultFlashRefused;
    // Programming ANDs the data in, so it can only clear bits; setting them again takes an erase.
    for (size_t i = 0; i < count; ++i) chip_->flash[address + i] &= data[i];
    return 0;
}

uint16_t Xc800Target::Erase() {
    if (TakeFlashFailure()) return kResultInjected;
    if (running_) return kResultFlashRefused;  // the monitor erases: not while the core runs
    uint8_t flags = saveArea_[kMailboxGroups - kSaveAreaFirst];
    uint8_t low = saveArea_[kMailboxBits - kSaveAreaFirst];
    uint8_t high = saveArea_[kMailboxBitsHigh - kSaveAreaFirst];
    // Group flags 0x01-0x04 name groups 0-2 with their bits in the low byte; 0x08 and 0x10 name
    // groups 3 and 5 (bits in the high byte) with groups 4 and 6 (bits in the low byte).
    struct Part {
        uint8_t group, bits;
    };
    std::vector<Part> parts;
    // Example: flags 0x09 select group 0 with the low byte, then group 3 with the high byte and
    // group 4 with the low byte. Any flag from bit 5 up refuses the erase.
    for (unsigned f = 0; f < 8; ++f) {
        if (!(flags & (1u << f))) continue;
        if (f <= 2) parts.push_back({uint8_t(f), low});
        else if (f == 3) parts.insert(parts.end(), {{3, high}, {4, low}});
        else if (f == 4) parts.insert(parts.end(), {{5, high}, {6, low}});
        else return kResultFlashRefused;
    }
    std::vector<const Xc800Sector*> chosen;
    for (const Part& part : parts) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (!(part.bits & (1u << bit))) continue;
            auto it = std::find_if(sectors_.begin(), sectors_.end(), [&](const Xc800Sector& s) {
                return s.group == part.group && s.bit == (1u << bit);
            });
            // Every selected bit is resolved before anything is filled, so one unknown sector, or
            // a sector outside the flash, refuses the whole erase and leaves the flash untouched.
            if (it == sectors_.end() || !chip_->InFlash(it->first) || !chip_->InFlash(it->last))
                return kResultFlashRefused;
            chosen.push_back(&*it);
        }
    }
    for (const Xc800Sector* s : chosen)
        std::fill(chip_->flash.begin() + s->first, chip_->flash.begin() + s->last + 1, 0xFF);
    return 0;
}

bool Xc800Target::LoadImage(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> g(mutex_);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The sum is taken in 64 bits so that it cannot wrap. All bytes are checked before any is
        // stored, so a failed load changes nothing.
        uint64_t a = uint64_t(address) + i;
        if (a > 0xFFFF || !chip_->InFlash(chip_->CodeToPhysical(uint16_t(a)))) return false;
    }
    for (size_t i = 0; i < bytes.size(); ++i) chip_->flash[chip_->CodeToPhysical(uint16_t(address + i))] = bytes[i];
    return true;
}

// --- run control and the monitor

void Xc800Target::Start() {
    if (running_) return;
    // The saved state, possibly edited by the probe, goes back into the core before any step or
    // run.
    LeaveMonitor();
    if (mode_ == kModeStep) {
        core_.Step();
        // A step executes one instruction, then returns to the monitor with reason 0 and PC offset
        // 1.
        EnterMonitor(0, 1);
        return;
    }
    breakpoints_.Clear();
    for (unsigned k = 0; k < 4; ++k) {
        armed_[k].reset();
        // Breakpoint k is armed when its 2-bit field in breakEnable_ equals 1. Its address is
        // taken from indexed_[0x18 + 2k] (low) and [0x19 + 2k] (high). Example: breakEnable_ =
        // 0x04 arms k = 1 from indexed_[0x1A] and [0x1B].
        if (((breakEnable_ >> (2 * k)) & 3) != 1) continue;
        armed_[k] = uint16_t(indexed_[0x19 + 2 * k] << 8 | indexed_[0x18 + 2 * k]);
        breakpoints_.Add(*armed_[k]);
    }
    running_ = true;
    polled_ = false;
    // Makes the first slice ignore a breakpoint at the starting PC, unless resumeMatch_ is set.
    resuming_ = true;
}

void Xc800Target::Poll() {
    const bool resume = resuming_;
    resuming_ = false;
    mcs51::RunResult r =
        core_.RunSlice(&breakpoints_, resume && !resumeMatch_ ? mcs51::AtStart::Ignore : mcs51::AtStart::Stop);
    if (r.reason == mcs51::StopReason::Breakpoint) {
        unsigned k = 0;
        while (k < 3 && armed_[k] != core_.Pc()) ++k;
        EnterMonitor(uint8_t(1u << k), 2);
    } else if (r.reason == mcs51::StopReason::Fault) {
        EnterMonitor(kReasonUndefinedOpcode, 1);
    }
}

void Xc800Target::EnterMonitor(uint8_t reason, uint16_t pcOffset) {
    running_ = false;
    polled_ = false;
    reason_ = reason;
    Chip& chip = *chip_;
    // Writes past the current page and bank: 0xBB lives in page 0 of its group, and the other
    // saved SFRs live in the unpaged array.
    auto live = [&](uint8_t sfr) -> uint8_t& { return sfr == kSfrBB ? chip.pages[2][0][sfr & 0x7F] : chip.sfr[sfr & 0x7F]; };
    for (const SavedSfr& s : kSavedSfrs) {
        uint8_t& slot = saveArea_[s.slot - kSaveAreaFirst];
        if (IsCoreRegister(s.sfr)) {
            slot = core_.ReadDirect(s.sfr);
            core_.WriteDirect(s.sfr, s.monitorValue);
        } else {
            slot = live(s.sfr);
            live(s.sfr) = s.monitorValue;
        }
    }
    stopOffset_ = pcOffset;
    // The saved PC is the core PC plus the offset, and Pc() subtracts it again. Example: a halt
    // request at 0x1234 saves 0x1235, while Pc() still reports 0x1234.
    uint16_t pc = uint16_t(core_.Pc() + pcOffset);
    saveArea_[kSavePcHigh - kSaveAreaFirst] = uint8_t(pc >> 8);
    saveArea_[kSavePcLow - kSaveAreaFirst] = uint8_t(pc);
    for (unsigned i = 0; i < reservedXram_.size(); ++i) {
        reservedXram_[i] = chip.xram[kReservedXramFirst + i];
        // Each reserved XRAM byte is saved, then replaced with kMonitorXram0 + i.
        chip.xram[kReservedXramFirst + i] = uint8_t(kMonitorXram0 + i);
    }
}

void Xc800Target::LeaveMonitor() {
    Chip& chip = *chip_;
    for (const SavedSfr& s : kSavedSfrs) {
        uint8_t value = saveArea_[s.slot - kSaveAreaFirst];
        if (IsCoreRegister(s.sfr))
            core_.WriteDirect(s.sfr, value);
        else if (s.sfr == kSfrBB)
            chip.pages[2][0][s.sfr & 0x7F] = value;
        else
            chip.sfr[s.sfr & 0x7F] = value;
    }
    // The PC comes from the save area, including any value the probe wrote there.
    core_.SetPc(uint16_t(saveArea_[kSavePcHigh - kSaveAreaFirst] << 8 | saveArea_[kSavePcLow - kSaveAreaFirst]));
}

// --- set-up, faults and inspection

void Xc800Target::SetInstructionsPerPoll(uint32_t n) {
    std::lock_guard<std::mutex> g(mutex_);
    core_.SetInstructionsPerPoll(n);
}
void Xc800Target::SetIgnoreHaltRequests(bool on) {
    std::lock_guard<std::mutex> g(mutex_);
    ignoreHalt_ = on;
}
void Xc800Target::SetResumeMatch(bool on) {
    std::lock_guard<std::mutex> g(mutex_);
    resumeMatch_ = on;
}
void Xc800Target::FailCommandAt(uint8_t code, size_t nth) {
    std::lock_guard<std::mutex> g(mutex_);
    faults_.FailAt(code, nth);
}
void Xc800Target::FailFlashOperationAt(size_t nth) {
    std::lock_guard<std::mutex> g(mutex_);
    // nth counts from now, and 0 disarms. Example: flashOps_ = 3 and nth = 2 fail the fifth
    // operation.
    failFlashAt_ = nth ? flashOps_ + nth : 0;
}

bool Xc800Target::Halted() const {
    std::lock_guard<std::mutex> g(mutex_);
    return !running_;
}
uint16_t Xc800Target::Pc() const {
    std::lock_guard<std::mutex> g(mutex_);
    // While running, this is the core's own PC; while halted, it is the saved PC less the offset
    // added at the stop.
    if (running_) return core_.Pc();
    const uint16_t saved =
        uint16_t(saveArea_[kSavePcHigh - kSaveAreaFirst] << 8 | saveArea_[kSavePcLow - kSaveAreaFirst]);
    return uint16_t(saved - stopOffset_);
}
mcs51::Registers Xc800Target::LiveRegisters() const {
    std::lock_guard<std::mutex> g(mutex_);
    return core_.GetRegisters();
}
uint8_t Xc800Target::PeekCode(uint16_t address) const {
    std::lock_guard<std::mutex> g(mutex_);
    return chip_->ReadCode(address);
}
uint8_t Xc800Target::PeekFlash(uint16_t physical) const {
    std::lock_guard<std::mutex> g(mutex_);
    return chip_->InFlash(physical) ? chip_->flash[physical] : 0xFF;
}
uint8_t Xc800Target::PeekXdata(uint16_t address) const {
    std::lock_guard<std::mutex> g(mutex_);
    return chip_->ReadXdata(address);
}
uint8_t Xc800Target::PeekIram(uint8_t address) const {
    std::lock_guard<std::mutex> g(mutex_);
    return chip_->iram[address];
}
uint8_t Xc800Target::PeekSfr(uint8_t address) const {
    std::lock_guard<std::mutex> g(mutex_);
    // ORing in 0x80 sends every address to SFR space through the core, so banking and paging
    // apply.
    return core_.ReadDirect(uint8_t(address | 0x80));
}
uint8_t Xc800Target::PeekPagedSfr(uint8_t address, unsigned page) const {
    std::lock_guard<std::mutex> g(mutex_);
    int group = PageGroup(address);
    // Unlike FirstBank, this takes the page from the caller, wrapped to 0 to 7.
    return group < 0 ? chip_->sfr[address & 0x7F] : chip_->pages[group][page & 7][address & 0x7F];
}
uint8_t Xc800Target::PeekSecondBankSfr(uint8_t address) const {
    std::lock_guard<std::mutex> g(mutex_);
    return chip_->secondBank[address & 0x7F];
}
uint8_t Xc800Target::PeekSaveArea(uint32_t probeAddress) const {
    std::lock_guard<std::mutex> g(mutex_);
    // Addresses outside the save area read as 0.
    if (probeAddress < kSaveAreaFirst || probeAddress > kSaveAreaLast) return 0;
    return saveArea_[probeAddress - kSaveAreaFirst];
}
std::vector<uint16_t> Xc800Target::ArmedBreakpoints() const {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<uint16_t> out;
    for (const auto& at : armed_)
        if (at) out.push_back(*at);
    return out;
}
size_t Xc800Target::FlashOperations() const {
    std::lock_guard<std::mutex> g(mutex_);
    return flashOps_;
}
std::string Xc800Target::ExecutionFault() const {
    std::lock_guard<std::mutex> g(mutex_);
    return core_.ExecutionFault();
}
std::vector<std::string> Xc800Target::Faults() const {
    std::lock_guard<std::mutex> g(mutex_);
    return faults_.Recorded();
}

}  // namespace sim

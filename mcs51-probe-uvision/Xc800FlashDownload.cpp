/*
 * Programs a load into the XC800's flash in two calls. BeginAndPrepare builds a 64 KB image and a
 * map of loaded bytes from the host's records, and checks that every loaded byte lies in one of
 * the part's sectors. When erasing is enabled, it then sends one erase request per sector group
 * through the monitor's mailbox. DownloadToFlash, which needs that image, writes each chunk that
 * holds a loaded byte and verifies each record by reading it back. It may then start a reset and
 * run, and it always frees the image.
 */
#include "mcs51-probe-uvision/Xc800FlashDownload.h"

#include <algorithm>

#include "link/probe/AG_DLL_DEF.h"
#include "mcs51-probe-uvision/Xc800Engine.h"

namespace xc800 {

using tslink::FlashStatus;

// Each row gives a sector's first and last address, its erase-mask group (0-6, one byte of the
// seven-byte mask) and its bit in that group. The small layout takes rows 0-18 and the large
// layout all 29.
const TFlashSector FlashSectorTable[kFlashSectorRows] = {
    {0x0000, 0x0EFF, 0, 0x01}, {0x0F00, 0x0F7F, 0, 0x02}, {0x0F80, 0x0FFF, 0, 0x04}, {0x1000, 0x1EFF, 1, 0x01},
    {0x1F00, 0x1F7F, 1, 0x02}, {0x1F80, 0x1FFF, 1, 0x04}, {0x2000, 0x2EFF, 2, 0x01}, {0x2F00, 0x2F7F, 2, 0x02},
    {0x2F80, 0x2FFF, 2, 0x04}, {0xA000, 0xA3FF, 3, 0x01}, {0xA400, 0xA7FF, 3, 0x02}, {0xA800, 0xA9FF, 3, 0x04},
    {0xAA00, 0xABFF, 3, 0x08}, {0xAC00, 0xACFF, 3, 0x10}, {0xAD00, 0xADFF, 3, 0x20}, {0xAE00, 0xAE7F, 3, 0x40},
    {0xAE80, 0xAEFF, 3, 0x80}, {0xAF00, 0xAF7F, 4, 0x01}, {0xAF80, 0xAFFF, 4, 0x02}, {0xB000, 0xB3FF, 5, 0x01},
    {0xB400, 0xB7FF, 5, 0x02}, {0xB800, 0xB9FF, 5, 0x04}, {0xBA00, 0xBBFF, 5, 0x08}, {0xBC00, 0xBCFF, 5, 0x10},
    {0xBD00, 0xBDFF, 5, 0x20}, {0xBE00, 0xBE7F, 5, 0x40}, {0xBE80, 0xBEFF, 5, 0x80}, {0xBF00, 0xBF7F, 6, 0x01},
    {0xBF80, 0xBFFF, 6, 0x02},
};

namespace {
constexpr int32_t kLargeChip = 5;
constexpr uint32_t kCodeSpace = 0x10000;
constexpr uint8_t kEraseCommand = 2;
}  // namespace

// Only chip region id 5 gets the large layout. Its sectors below 0xA000 double in size: for
// example {0x2F80, 0x2FFF} becomes 0x5F00-0x5FFF.
SectorLayout::SectorLayout(int32_t chipRegionId) : large(chipRegionId == kLargeChip) {
    const size_t count = large ? 29 : 19;
    for (size_t i = 0; i < count; ++i) {
        TFlashSector s = FlashSectorTable[i];
        if (large && s.first < 0xA000) {
            s.first *= 2;
            s.last = s.last * 2 + 1;
        }
        sectors.push_back(s);
    }
}

namespace {
// Returns the last region of the selection that contains the address, so a later row wins over an
// overlapping earlier one. Returns null when no region contains it.
const TXc800Region* RegionOf(const Xc800Selection& selection, uint32_t address) {
    const TXc800Region* found = nullptr;
    for (const TXc800Region& r : selection.regions)
        if (address >= r.first && address <= r.last) found = &r;
    return found;
}
}  // namespace

// An address outside every region has offset 0, so it is written at its own address.
uint32_t WriteOffset(const Xc800Selection& selection, uint32_t address) {
    const TXc800Region* r = RegionOf(selection, address);
    return r ? r->writeOffset : 0;
}

uint32_t CheckOffset(const Xc800Selection& selection, uint32_t address) {
    const TXc800Region* r = RegionOf(selection, address);
    return r ? r->checkOffset : 0;
}

Xc800FlashDownload::Xc800FlashDownload(tslink::DownloadHost& host, Xc800Engine& engine,
                                       mcs51::TDriverSettings& settings)
    : host_(host), engine_(engine), settings_(settings) {}

// map_ holds 1 for each loaded byte. image_ holds the load, with 0xFF wherever nothing is loaded.
// Every record outside the code space is reported before the check fails.
bool Xc800FlashDownload::BuildFlashImage() {
    map_.assign(kCodeSpace, 0);
    image_.assign(kCodeSpace, 0xFF);
    records_ = host_.DownloadRecords(total_);
    bool inside = true;
    for (const tslink::DownloadSpan& r : records_) {
        // A record must lie wholly inside the 64 KB code space (16-bit addresses, as in the file).
        if (r.start >= kCodeSpace || uint64_t(r.start) + r.count > kCodeSpace || !r.data) {
            host_.OutputLine("*** Error: " + host_.MessageText(kMsgRecordOutside) + tslink::FormatHex8(r.start));
            inside = false;
            continue;
        }
        std::fill(map_.begin() + r.start, map_.begin() + r.start + r.count, 1);
        std::copy(r.data, r.data + r.count, image_.begin() + r.start);
    }
    if (!inside) return false;
    // The programming walks the part's sectors: a byte of the load that none of them holds would
    // be left out without a word. The first such address fails the check.
    const SectorLayout layout(engine_.Link().Selection().chipRegionId);
    // held marks each byte that some sector covers; the min keeps a sector's end inside the code
    // space.
    std::vector<uint8_t> held(kCodeSpace, 0);
    for (const TFlashSector& sector : layout.sectors)
        std::fill(held.begin() + sector.first, held.begin() + std::min(sector.last + 1, kCodeSpace), 1);
    // For example, a small part with a byte loaded at 0x3000 fails here with 0x3000, because no
    // small-layout sector covers 0x3000-0x9FFF.
    for (uint32_t a = 0; a < kCodeSpace; ++a) {
        if (map_[a] && !held[a]) {
            host_.OutputLine("*** Error: " + host_.MessageText(kMsgWriteFailed) + tslink::FormatHex8(a));
            return false;
        }
    }
    return true;
}

// A sector sets its bit when any loaded byte falls in its span. The span is shifted by its
// region's write offset less its check offset; with both offsets 0 it is the sector itself.
std::array<uint8_t, 7> Xc800FlashDownload::BuildEraseMask() const {
    std::array<uint8_t, 7> mask{};
    // With no image built, or after it was freed, the mask stays all zero and nothing is erased.
    if (map_.empty()) return mask;
    const Xc800Selection& sel = engine_.Link().Selection();
    const SectorLayout layout(sel.chipRegionId);
    for (const TFlashSector& s : layout.sectors) {
        const uint64_t a = uint64_t(s.first) + WriteOffset(sel, s.first) - CheckOffset(sel, s.first);
        const uint64_t b = uint64_t(s.last) + WriteOffset(sel, s.last) - CheckOffset(sel, s.last);
        for (uint64_t i = a; i <= b && i < kCodeSpace; ++i) {
            if (map_[size_t(i)]) {
                mask[s.group] |= s.bit;
                break;
            }
        }
    }
    return mask;
}

// Every mailbox write is attempted even after an earlier one fails, and the command byte goes
// last. Groups 0x08 and 0x10 carry ten bits, split across two bytes: bits 0x03FF put 0xFF in
// kMailboxBitsHigh and 3 in kMailboxBits.
bool Xc800FlashDownload::RequestFlashErase(uint8_t flags, uint16_t bits) {
    USBXc800& link = engine_.Link();
    bool ok = link.WriteByte(kMailboxGroups, flags);
    if (flags == 0x08 || flags == 0x10) {
        ok = link.WriteByte(kMailboxBitsHigh, uint8_t(bits)) && ok;
        ok = link.WriteByte(kMailboxBits, uint8_t((bits >> 8) & 3)) && ok;
    } else {
        ok = link.WriteByte(kMailboxBits, uint8_t(bits)) && ok;
    }
    ok = link.WriteByte(kMailboxCommand, kEraseCommand) && ok;
    return ok && !link.LinkError();
}

bool Xc800FlashDownload::EraseFlash() {
    const std::array<uint8_t, 7> mask = BuildEraseMask();
    bool ok = true;
    // Groups 0-2 each get their own request. Groups 3 and 4 share one request, with group 4 as the
    // high byte, and so do groups 5 and 6.
    if (mask[0]) ok = RequestFlashErase(0x01, mask[0]) && ok;
    if (mask[1]) ok = RequestFlashErase(0x02, mask[1]) && ok;
    if (mask[2]) ok = RequestFlashErase(0x04, mask[2]) && ok;
    if (mask[3] || mask[4]) ok = RequestFlashErase(0x08, uint16_t(mask[4] << 8 | mask[3])) && ok;
    if (mask[5] || mask[6]) ok = RequestFlashErase(0x10, uint16_t(mask[6] << 8 | mask[5])) && ok;
    return ok;
}

FlashStatus Xc800FlashDownload::BeginAndPrepare() {
    if (!BuildFlashImage()) {
        // Nothing of a load the check refused is programmed.
        FreeFlashImage();
        return FlashStatus::kFailed;
    }
    // When erasing is off, the image is kept for DownloadToFlash and nothing else is sent.
    if (!(settings_.flashFlags & mcs51::kFlashErase)) return FlashStatus::kDone;
    if (!EraseFlash()) {
        host_.OutputLine("*** Error: " + host_.MessageText(kMsgEraseFailed));
        return FlashStatus::kFailed;
    }
    host_.OutputLine(host_.MessageText(kMsgEraseDone));
    return FlashStatus::kDone;
}

// Only chunks that contain a loaded byte are written, and each is written whole, with 0xFF filling
// its unloaded bytes. A failed chunk records its 1-based sector number and the loop goes on. A
// lost link stops the loop at once. programmed counts loaded bytes only.
bool Xc800FlashDownload::ProgramFlash(uint32_t& failingSector, uint32_t& programmed) {
    USBXc800& link = engine_.Link();
    const Xc800Selection& sel = link.Selection();
    const SectorLayout layout(sel.chipRegionId);
    bool ok = true;
    programmed = 0;
    for (size_t i = 0; i < layout.sectors.size(); ++i) {
        const TFlashSector& s = layout.sectors[i];
        for (uint32_t pos = s.first; pos < s.last; pos += layout.ChunkAt(pos)) {
            if (link.LinkError()) {
                // The programming stops where the link was lost.
                failingSector = uint32_t(i + 1);
                return false;
            }
            const uint32_t n = layout.ChunkAt(pos);
            const uint32_t used =
                uint32_t(std::count(map_.begin() + pos, map_.begin() + std::min(pos + n, kCodeSpace), 1));
            if (used == 0) continue;
            // The chunk goes to its address plus its region's write offset.
            if (!link.WriteMemoryBlock(pos + WriteOffset(sel, pos), image_.data() + pos, n) || link.LinkError()) {
                failingSector = uint32_t(i + 1);
                ok = false;
            }
            programmed += used;
            host_.ProgressSet(tslink::DownloadPercent(programmed, total_));
        }
    }
    return ok;
}

// The range is clipped to the code space and read back in blocks of kChunk bytes. For example,
// start 0xFFF0 with count 0x40 leaves 0x10 bytes, which takes one read of 16 bytes. On failure,
// failing holds the first differing byte's address, or the start of the block that could not be
// read.
bool Xc800FlashDownload::VerifyFlashRange(uint32_t start, const uint8_t* data, uint32_t count, uint32_t& failing) {
    USBXc800& link = engine_.Link();
    const uint32_t inside = start >= kCodeSpace ? 0 : std::min<uint32_t>(count, kCodeSpace - start);
    uint8_t back[kChunk];
    for (uint32_t done = 0; done < inside; done += kChunk) {
        const uint32_t n = std::min(kChunk, inside - done);
        // Only bytes read back now count: a read that fails is a verify failure.
        if (link.TargetRunning() || !link.ReadMemoryBlock(start + done, back, n)) {
            failing = start + done;
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            if (back[i] != data[done + i]) {
                failing = start + done + i;
                return false;
            }
        }
    }
    return true;
}

void Xc800FlashDownload::FreeFlashImage() {
    std::vector<uint8_t>().swap(map_);
    std::vector<uint8_t>().swap(image_);
    records_.clear();
}

// Verification walks the host's records rather than the image, and stops at the first record that
// fails. A reset and run happens only when verification is enabled and passes.
FlashStatus Xc800FlashDownload::DownloadToFlash() {
    // Without the image of a preceding 0x313 there is nothing to program or verify.
    if (!HaveImage()) return FlashStatus::kFailed;
    FlashStatus result = FlashStatus::kDone;
    if (settings_.flashFlags & mcs51::kFlashProgram) {
        host_.ProgressStart(host_.MessageText(kMsgProgramming));
        uint32_t failingSector = 0, programmed = 0;
        if (!ProgramFlash(failingSector, programmed)) {
            // failingSector is the 1-based sector number from ProgramFlash, printed in hex; it is
            // not an address.
            host_.OutputLine("*** Error: " + host_.MessageText(kMsgWriteFailed) + tslink::FormatHex8(failingSector));
            host_.ProgressEnd();
            FreeFlashImage();
            return FlashStatus::kFailed;
        }
        host_.ProgressSet(100);
        host_.OutputLine(host_.MessageText(kMsgWriteDone) + std::to_string(programmed) +
                         host_.MessageText(kMsgBytesProgrammed));
        host_.ProgressEnd();
    }
    if (settings_.flashFlags & mcs51::kFlashVerify) {
        host_.ProgressStart(host_.MessageText(kMsgVerifying));
        uint32_t verified = 0, failing = 0;
        bool ok = true;
        for (const tslink::DownloadSpan& r : records_) {
            if (!VerifyFlashRange(r.start, r.data, r.count, failing)) {
                ok = false;
                break;
            }
            verified += r.count;
            host_.ProgressSet(tslink::DownloadPercent(verified, total_));
        }
        if (!ok) {
            host_.OutputLine("*** Error: " + host_.MessageText(kMsgVerifyFailed) + tslink::FormatHex8(failing));
            result = FlashStatus::kFailed;
        } else {
            host_.ProgressSet(100);
            host_.OutputLine(host_.MessageText(kMsgVerifyDone) + std::to_string(verified) +
                             host_.MessageText(kMsgBytesVerified));
            if (settings_.flashFlags & mcs51::kFlashResetRun) {
                engine_.RunFromReset();
                host_.OutputLine(host_.MessageText(kMsgResetAndRun));
            }
        }
    }
    host_.ProgressEnd();
    FreeFlashImage();
    return result;
}

}  // namespace xc800

#include "mcs51-probe-uvision/USBXc800.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "data/mcs51-probe/Mcs51ProbeImages.h"
#include "link/common/LittleEndian.h"
#include "mcs51-probe-uvision/Mcs51ProbeEngine.h"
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
    if ((address & 0xFFFFFF) == 0x100BB) return kSavePagedBB;
    if ((address & 0xFFFF00) == 0x10800) return kProbeSfr | b;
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
    return kUnmapped;
}

uint16_t FindXc800Device(const tslink::JtagDeviceList& list, uint32_t idcode, Xc800Selection& selection) {
    selection = Xc800Selection{};
    const uint16_t index = list.FindJtagDeviceMasked(idcode);
    if (index == 0) return 0;
    const tslink::TJtagDevice& entry = list.Entry(index);
    selection.chipRegionId = entry.chipId;
    for (const TXc800Family& row : Xc800FamilyTable) {
        if (row.chipId != entry.chipId || row.value != (entry.idcode & row.mask)) continue;
        for (uint8_t r = row.firstRegion; r <= row.lastRegion; ++r) {
            const TXc800Region& region = Xc800RegionTable[r];
            selection.regions.push_back(region);
            if (region.kind == kRegionXram) {
                selection.windowFirst = region.first;
                selection.windowLast = region.last;
            }
        }
        break;
    }
    return index;
}

tslink::ProbeProfile Xc800ProbeProfile() {
    return mcs51::Mcs51ProbeProfile(data::xc800_probe_firmware, data::xc800_probe_firmware_size, kCmdReadIdcode);
}

// ---------------------------------------------------------------------------------------------
// Commands

USBXc800::USBXc800(tslink::USBU2& probe, mcs51::MemoryImages& images, platform::RecursiveLock& probeLock)
    : probe_(probe), images_(images), probeLock_(probeLock) {}

void USBXc800::LatchLinkError() { probe_.LatchLinkError(); }

bool USBXc800::OcdsStartCommand() {
    if (probe_.ProbeLinkError()) return false;
    return probe_.SendCode(kCmdOcdsStart, 1, 1) && probe_.ProbeAcked();
}

uint16_t USBXc800::ReadOcdsWord() {
    if (probe_.ProbeLinkError() || !probe_.SendCode(kCmdReadOcdsWord, 1, 2)) return 0;
    return tslink::GetLe16(probe_.ReplyArea());
}

uint16_t USBXc800::OcdsTransfer(uint8_t a, uint8_t b) {
    if (probe_.ProbeLinkError()) return 0;
    probe_.RequestArea()[1] = a;
    probe_.RequestArea()[2] = b;
    if (!probe_.SendCode(kCmdOcdsTransfer, 3, 2)) return 0;
    return uint16_t(probe_.ReplyArea()[1] << 8 | probe_.ReplyArea()[0]);
}

uint16_t USBXc800::ReadOcdsStatus() {
    const uint16_t status = OcdsTransfer(0, 0);
    status_ = status;
    return status;
}

bool USBXc800::ReadMemoryBlock(uint32_t address, uint8_t* to, uint32_t length) {
    if (probe_.ProbeLinkError() || length == 0 || length > kMaxReadBlock) return false;
    uint8_t* r = probe_.RequestArea();
    tslink::PutLe32(r + 1, address);
    r[5] = uint8_t(length);
    if (!probe_.SendCode(kCmdReadMemoryBlock, 6, length + 2)) {
        ++failedBlocks_;
        return false;
    }
    const uint16_t result = tslink::GetLe16(probe_.ReplyArea());
    ocdsResult_ = result;
    // A block the target refused carries no bytes of it: the destination keeps its own.
    if (result != 0) {
        ++failedBlocks_;
        return false;
    }
    if (to) std::memcpy(to, probe_.ReplyArea() + 2, length);
    return true;
}

bool USBXc800::WriteMemoryBlock(uint32_t address, const uint8_t* from, uint32_t length) {
    if (probe_.ProbeLinkError() || length == 0 || length > kMaxWriteBlock || !from) return false;
    uint8_t* r = probe_.RequestArea();
    tslink::PutLe32(r + 1, address);
    r[5] = uint8_t(length);
    std::memcpy(r + 6, from, length);
    if (!probe_.SendCode(kCmdWriteMemoryBlock, 6 + length, 2)) {
        ++failedBlocks_;
        return false;
    }
    const uint16_t result = tslink::GetLe16(probe_.ReplyArea());
    ocdsResult_ = result;
    if (result != 0) ++failedBlocks_;
    return result == 0;
}

// ---------------------------------------------------------------------------------------------
// Connect and session

int32_t USBXc800::ConnectProbe() {
    probe_.OpenProbeLink();
    if (probe_.ProbeLinkError()) return 0;
    tslink::ProbeConnectSettings& s = probe_.Settings();
    s.firmwareVersion = probe_.ReadProbeVersion() & 0xFFFF;
    s.softwareVersion = tslink::kSoftwareVersion;
    // The connect goes on whatever the start command answers: a failed exchange latches the link
    // error, which the connect's last step looks at.
    (void)probe_.ProbeStartCommand();
    probe_.ReadProbeInfo();
    probe_.SetJtagClockAndVoltage();
    probe_.ReadProbeIdWords();
    probe_.ConfigureProbeLogic();
    // A wrong probe firmware stays in OcdsResult; the IDCODE read below decides the connect.
    (void)ResetOcdsSession();
    StartAtResetVector();
    ReadRegisterBanks();
    const int32_t idcode = probe_.ReadTargetIdcode();
    // A link that failed on the way is a missing probe, not a missing chip.
    if (probe_.ProbeLinkError()) return 0;
    return idcode;
}

bool USBXc800::CheckProbeVersion() {
    const uint32_t version = probe_.ReadProbeVersion();
    return !probe_.ProbeLinkError() && version == kProbeVersion;
}

uint32_t USBXc800::ResetOcdsSession() {
    // The latched link error stays: only opening the link clears it.
    sessionOpen_ = false;
    ocdsResult_ = 0;
    targetRunning_ = false;
    // A failed start latches the link error; the version check below reads the probe anew.
    (void)OcdsStartCommand();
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

void USBXc800::StartAtResetVector() {
    SaveReservedXdata();
    WritePC(0);
}

// ---------------------------------------------------------------------------------------------
// SFRs and chunks
//
// These procedures, the ranges and the OCDS ones below answer nothing: each block's result stays
// in OcdsResult, and a failed exchange latches the link error.

void USBXc800::ReadSfrBlock(uint32_t address, uint32_t count) {
    if (!MemoryReady()) return;
    const uint32_t probeAddress = MapSfrAddress(address);
    const uint32_t offset = address & 0xFF;
    count = std::min(count, 0x100 - offset);
    if (probeAddress == kUnmapped) {
        std::memset(images_.Data() + offset, 0xFF, count);
        return;
    }
    (void)ReadMemoryBlock(probeAddress, images_.Data() + offset, count);
}

void USBXc800::WriteSfrBlock(uint32_t address, uint32_t count) {
    if (!MemoryReady()) return;
    const uint32_t probeAddress = MapSfrAddress(address);
    if (probeAddress == kUnmapped) return;
    const uint32_t offset = address & 0xFF;
    (void)WriteMemoryBlock(probeAddress, images_.Data() + offset, std::min(count, 0x100 - offset));
}

void USBXc800::WriteRamBlock(uint32_t offset, uint32_t count) {
    if (!MemoryReady() || offset >= 0x80) return;
    (void)WriteMemoryBlock(kProbeIram + offset, images_.Data() + offset, std::min(count, 0x80 - offset));
}

void USBXc800::WriteUpperRamBlock(uint32_t offset, uint32_t count) {
    if (!MemoryReady() || offset < 0x80 || offset > 0xFF) return;
    (void)WriteMemoryBlock(kProbeIramUpper + (offset - 0x80), images_.Idata() + offset,
                           std::min(count, 0x100 - offset));
}

void USBXc800::ReadXdataChunk(uint32_t offset, uint32_t count) {
    if (!MemoryReady()) return;
    count = mcs51::MemoryImages::Fit(offset, std::min(count, kChunk), 0x10000);
    if (count) (void)ReadMemoryBlock(kProbeXdata | offset, images_.Xdata() + offset, count);
}

void USBXc800::WriteXdataChunk(uint32_t offset, uint32_t count) {
    if (!MemoryReady()) return;
    count = mcs51::MemoryImages::Fit(offset, std::min(count, kChunk), 0x10000);
    if (count) (void)WriteMemoryBlock(kProbeXdata | offset, images_.Xdata() + offset, count);
}

void USBXc800::ReadCodeChunk(uint32_t offset, uint32_t count) {
    if (!MemoryReady()) return;
    count = mcs51::MemoryImages::Fit(offset, std::min(count, kChunk), 0x10000);
    if (count) (void)ReadMemoryBlock(offset, images_.Code() + offset, count);
}

// ---------------------------------------------------------------------------------------------
// Ranges

void USBXc800::SkipReservedXdata(uint32_t& start, uint32_t& count) {
    const uint32_t reservedEnd = kReservedXdata + kReservedXdataCount;
    if (start >= reservedEnd) return;
    const uint32_t skip = std::min(count, reservedEnd - start);
    start += skip;
    count -= skip;
}

void USBXc800::Chunks(uint32_t start, uint32_t count, void (USBXc800::*chunk)(uint32_t, uint32_t)) {
    std::lock_guard<platform::RecursiveLock> hold(probeLock_);
    for (uint32_t done = 0; done < count && !probe_.ProbeLinkError(); done += kChunk)
        (this->*chunk)(start + done, std::min(kChunk, count - done));
}

void USBXc800::ReadXdata(uint32_t start, uint32_t count) {
    if (targetRunning_ || !sessionOpen_ || probe_.ProbeLinkError() || count == 0 || start > 0xFFFF) return;
    // Nothing past the 64 KB image.
    count = std::min<uint32_t>(count, 0x10000 - start);
    const uint32_t w0 = selection_.windowFirst, w1 = selection_.windowLast;
    const uint32_t last = start + count - 1;
    if (start < w0) {
        if (last < w0) {
            images_.FillXdata(start, count, 0xFF);
            return;
        }
        images_.FillXdata(start, w0 - start, 0xFF);
        count = last + 1 - w0;
        start = w0;
    }
    if (start > w1) {
        images_.FillXdata(start, count, 0xFF);
        return;
    }
    if (start + count > w1 + 1) {
        images_.FillXdata(w1 + 1, start + count - (w1 + 1), 0xFF);
        count = w1 + 1 - start;
    }
    // The 16 saved bytes are served from the image.
    SkipReservedXdata(start, count);
    Chunks(start, count, &USBXc800::ReadXdataChunk);
}

void USBXc800::WriteXdata(uint32_t start, uint32_t count) {
    if (targetRunning_ || probe_.ProbeLinkError() || count == 0 || start > 0xFFFF) return;
    count = std::min<uint32_t>(count, 0x10000 - start);
    const uint32_t w0 = selection_.windowFirst, w1 = selection_.windowLast;
    // Bytes outside the window have no memory and are not sent; the part inside is.
    if (start < w0) {
        if (start + count <= w0) return;
        count -= w0 - start;
        start = w0;
    }
    if (start > w1) return;
    count = std::min(count, w1 + 1 - start);
    // The 16 saved bytes go back at the next go or step.
    SkipReservedXdata(start, count);
    Chunks(start, count, &USBXc800::WriteXdataChunk);
}

void USBXc800::ReadCode(uint32_t start, uint32_t count) {
    if (targetRunning_ || probe_.ProbeLinkError() || count == 0 || start > 0xFFFF) return;
    count = std::min<uint32_t>(count, 0x10000 - start);
    Chunks(start, count, &USBXc800::ReadCodeChunk);
}

void USBXc800::WriteCode(uint32_t start, uint32_t count) {
    // Code memory changes only through the flash download: the pieces reach nothing here.
    (void)start;
    (void)count;
}

// ---------------------------------------------------------------------------------------------
// OCDS

void USBXc800::OcdsHalt() {
    OcdsTransfer(2, 0xA5);
    for (uint32_t i = 0; i < kHaltPolls && !probe_.ProbeLinkError(); ++i)
        if (ReadOcdsStatus() & kStatusHalted) return;
    ocdsResult_ = ocdsResult_ | kResultHaltTimeout;
}

void USBXc800::WritePC(uint16_t pc) {
    const uint8_t bytes[2] = {uint8_t(pc >> 8), uint8_t(pc)};
    (void)WriteMemoryBlock(kSavePc, bytes, 2);
    (void)WriteByte(kOcdsReason, 0);
    (void)WriteByte(kOcdsMode, kModePcWritten);
}

uint16_t USBXc800::ReadStopPC() {
    uint8_t pc[2] = {}, reason = 0, mode = 0;
    (void)ReadMemoryBlock(kSavePc, pc, 2);
    (void)ReadMemoryBlock(kOcdsReason, &reason, 1);
    (void)ReadMemoryBlock(kOcdsMode, &mode, 1);
    uint16_t value = uint16_t(pc[0] << 8 | pc[1]);
    if (reason & 0x0F)
        value = uint16_t(value - 2);
    else if ((reason & 0x30) || (mode & kModeStepBit))
        value = uint16_t(value - 1);
    (void)WriteByte(kOcdsReason, 0);
    return value;
}

void USBXc800::OcdsGo(uint16_t pc) {
    WritePC(pc);
    RestoreReservedXdata();
    (void)WriteByte(kOcdsMode, kModeGo);
    (void)OcdsStartCommand();
}

void USBXc800::OcdsStep(uint16_t pc) {
    WritePC(pc);
    RestoreReservedXdata();
    (void)WriteByte(kOcdsMode, kModeStep);
    (void)OcdsStartCommand();
}

void USBXc800::SaveReservedXdata() {
    (void)ReadMemoryBlock(kProbeXdata | kReservedXdata, images_.Xdata() + kReservedXdata, kReservedXdataCount);
}

void USBXc800::RestoreReservedXdata() {
    (void)WriteMemoryBlock(kProbeXdata | kReservedXdata, images_.Xdata() + kReservedXdata, kReservedXdataCount);
}

void USBXc800::ReadRegisterBanks() {
    for (uint32_t i = 0; i < 0x80; i += 32) (void)ReadMemoryBlock(kProbeIram + i, images_.Data() + i, 32);
    for (uint32_t i = 0; i < 0x80; i += 32) (void)ReadMemoryBlock(kProbeIramUpper + i, images_.Idata() + 0x80 + i, 32);
}

void USBXc800::WriteRegisterBanks() {
    for (uint32_t i = 0; i < 0x80; i += 32) (void)WriteMemoryBlock(kProbeIram + i, images_.Data() + i, 32);
    for (uint32_t i = 0; i < 0x80; i += 32) (void)WriteMemoryBlock(kProbeIramUpper + i, images_.Idata() + 0x80 + i, 32);
}

}  // namespace xc800

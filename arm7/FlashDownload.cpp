/*
 * Drives each used, allocated window row through its own ELF flash algorithm. PrepareAlgorithm
 * loads the row's .FLX file, checks it and places it in algorithm RAM before that row is erased or
 * programmed. DownloadToFlash runs the passes in order: erase, then program, then verify against
 * the original spans, then reset-and-run. Each pass runs only when it is selected and every
 * earlier pass succeeded, and the windows are freed at the end. runningTotal_ counts bytes within
 * a pass, and SetProgress turns it into a percentage of downloadTotal_. rowPageSize_ is cleared
 * whenever the windows are rebuilt and filled as algorithms load, so a later verify can step by
 * each row's own page size.
 */
#include "arm7/FlashDownload.h"

#include <algorithm>
#include <mutex>

#include "arm7/Arm7Messages.h"
#include "link/probe/AG_DLL_DEF.h"

namespace arm7 {

namespace {
// Verify reads are split so that no chunk crosses a 64 KB boundary; at 0x0000FFF0 only 0x10000 -
// 0xFFF0 = 16 bytes remain before it.
constexpr uint32_t kPage64k = 0x10000;

// ARM7 windows span the whole 32-bit space; messages 160 and 161 write their address as "0x" and
// eight digits.
tslink::DownloadWindowParams WindowParams(const FlashDownloadParams& params) {
    // Only these four fields come from the driver; every other window parameter keeps its
    // DownloadWindowParams default.
    tslink::DownloadWindowParams w;
    w.messageOffset = params.messageOffset;
    w.addressForm = tslink::FormatHex0x;
    w.maxWindowBytes = params.maxWindowBytes;
    w.noWindowPastTop = params.noWindowPastTop;
    return w;
}
}  // namespace

// windows_ is built from params_, not params, because params has already been moved from; this
// works only while params_ is declared before windows_.
FlashDownload::FlashDownload(FlashAlgo& algo, Arm7Engine& engine, FlashHost& host, const TDriverSettings& settings,
                             FlashDownloadParams params)
    : algo_(algo),
      engine_(engine),
      host_(host),
      settings_(settings),
      params_(std::move(params)),
      windows_(WindowParams(params_)) {}

std::string FlashDownload::FailureAddress(uint32_t address) const {
    return params_.failureAddressWith0x ? tslink::FormatHex0x(address) : tslink::FormatHex8(address);
}

void FlashDownload::FreeDownloadRanges() { windows_.FreeDownloadRanges(); }

DownloadCheck FlashDownload::PrepareRanges(uint32_t& address) {
    // New windows mean no algorithm of this download is loaded yet, so every row's page size
    // returns to 0 and verify falls back to the block size for that row.
    rowPageSize_.fill(0);
    return windows_.PrepareRanges(tslink::WindowRowsOf(settings_.ranges), address);
}

DownloadCheck FlashDownload::StoreBytes(uint32_t address, const uint8_t* data, uint32_t count, uint32_t& failure) {
    return windows_.StoreBytes(address, data, count, failure);
}

DownloadCheck FlashDownload::BuildDownloadRanges(const DownloadSpans& spans, uint32_t& address) {
    rowPageSize_.fill(0);
    return windows_.BuildDownloadRanges(tslink::WindowRowsOf(settings_.ranges), spans, address);
}

DownloadCheck FlashDownload::CheckDownloadRanges(const DownloadSpans& spans) {
    return windows_.CheckDownloadRanges(tslink::WindowRowsOf(settings_.ranges), spans, host_);
}

FlashStatus FlashDownload::PrepareAlgorithm(size_t row, const TDownloadRange& range, bool erasing) {
    const TFlashRange& settingsRow = settings_.ranges[row];
    Elf& elf = algo_.ElfUnit();
    elf.SetAlgorithmDirectory(settings_.algorithmDir);
    // The algorithm file is the row's name plus ".FLX", looked up in the algorithm directory; the
    // error text joins the directory and file with a backslash.
    const std::string file = settingsRow.name + ".FLX";
    if (elf.LoadElfFile(file) != kElfOk) {
        host_.ErrorBox(Text(kMsgAlgorithmFileError) + host_.FromHostText(settings_.algorithmDir + "\\" + file));
        return FlashStatus::kFailed;
    }
    // Only the erase pass needs the sectors; programming goes page by page.
    const bool sectorsOverflow = erasing && algo_.BuildSectorList(range, uint32_t(settingsRow.offset));
    // A sector list that overflows gets the same type-error dialog as an unusable device type.
    if (sectorsOverflow || !algo_.CheckAlgorithmType()) {
        host_.ErrorBox(Text(kMsgAlgorithmTypeError));
        return FlashStatus::kFailed;
    }
    if (algo_.PlaceAlgorithm(uint32_t(settings_.algoRamStart), uint32_t(settings_.algoRamSize)) != 0) {
        host_.ErrorBox(Text(kMsgAlgorithmRamError));
        return FlashStatus::kFailed;
    }
    // Recorded only after a successful placement, so a row whose algorithm failed keeps 0.
    rowPageSize_[row] = algo_.Algorithm().device.pageSize;
    return FlashStatus::kDone;
}

FlashStatus FlashDownload::LoadFlashAlgorithms() {
    // Each row loads its algorithm with a sector list and is erased before the next row loads; the
    // first failure stops the loop and leaves later rows unerased.
    for (size_t i = 0; i < kFlashRanges; ++i) {
        const TDownloadRange& r = Ranges()[i];
        if (!r.used || !r.allocated) continue;
        if (PrepareAlgorithm(i, r, true) != FlashStatus::kDone || EraseFlash(r.first) != FlashStatus::kDone)
            return FlashStatus::kFailed;
    }
    return FlashStatus::kDone;
}

FlashStatus FlashDownload::EraseFlash(uint32_t address) {
    host_.ProgressStart(Text(kMsgErasing));
    if (algo_.FlashInit(address, uint32_t(settings_.crystal)) != 0) {
        host_.ErrorBox(Text(kMsgAlgorithmRunFail));
        return FlashStatus::kFailed;
    }
    // Full-chip erase wins when both erase flags are set; otherwise only sectors that are used and
    // touched by the row's written range are erased.
    if (settings_.flashFlags & kFlashEraseFull) {
        if (algo_.FlashEraseChip() != 0) {
            host_.ErrorBox(Text(kMsgAlgorithmRunFail));
            return FlashStatus::kFailed;
        }
    } else {
        for (const TFlashSector& s : algo_.SectorList()) {
            if (!s.used || !s.touched) continue;
            if (algo_.FlashEraseSector(s.first) != 0) {
                host_.ErrorBox(Text(kMsgAlgorithmRunFail));
                return FlashStatus::kFailed;
            }
        }
    }
    // A failing UnInit returns kFailed without a dialog.
    return algo_.FlashUnInit() != 0 ? FlashStatus::kFailed : FlashStatus::kDone;
}

FlashStatus FlashDownload::ProgramFlash(uint32_t& failure, const std::function<void()>& pageDone) {
    runningTotal_ = 0;
    for (size_t i = 0; i < kFlashRanges; ++i) {
        const TDownloadRange& r = Ranges()[i];
        if (!r.used || !r.allocated) continue;
        // Programming loads each row's algorithm again without a sector list, since erasing is
        // false.
        if (PrepareAlgorithm(i, r, false) != FlashStatus::kDone ||
            ProgramFlashRange(r, failure, pageDone) != FlashStatus::kDone)
            return FlashStatus::kFailed;
    }
    return FlashStatus::kDone;
}

uint32_t FlashDownload::CollectRecordBytes(const TDownloadRange& range, uint32_t page, std::vector<uint8_t>& buffer) {
    const TFlashDevice& d = algo_.Algorithm().device;
    // The page starts filled with the device's empty value, so bytes the download never wrote are
    // programmed as erased.
    buffer.assign(d.pageSize, d.emptyValue);
    uint32_t copied = 0;
    // The stop is clipped to the range end in 64 bits, so a last of 0xFFFFFFFF cannot wrap.
    // Example: page 0x1000, pageSize 256, last 0x1080 gives stop 0x1081; 129 bytes are inspected
    // and the rest keep the empty value.
    const uint64_t stop = std::min<uint64_t>(uint64_t(page) + d.pageSize, uint64_t(range.last) + 1);
    for (uint64_t a = page; a < stop; ++a) {
        const size_t at = size_t(a - range.first);
        if (!range.written[at]) continue;
        buffer[size_t(a - page)] = range.data[at];
        ++copied;
    }
    return copied;
}

FlashStatus FlashDownload::ProgramFlashRange(const TDownloadRange& range, uint32_t& failure,
                                             const std::function<void()>& pageDone) {
    if (algo_.FlashInit(range.first, uint32_t(settings_.crystal)) != 0) {
        host_.ErrorBox(Text(kMsgAlgorithmRunFail));
        failure = range.first;
        return FlashStatus::kFailed;
    }
    const uint32_t pageSize = algo_.Algorithm().device.pageSize;
    const uint32_t buffer = algo_.PageBufferAddress();
    MemoryCache& memory = engine_.Cache();
    std::vector<uint8_t> page;
    // Pages start at range.first and step by pageSize, so they are aligned to the window, not to
    // the address. A 64-bit counter ends the loop past 0xFFFFFFFF instead of wrapping.
    for (uint64_t at = range.first; at <= range.last; at += pageSize) {
        const uint32_t address = uint32_t(at);
        const uint32_t copied = CollectRecordBytes(range, address, page);
        // Pages without any download bytes are neither written nor programmed and add nothing to
        // the total.
        if (copied == 0) continue;
        // The page goes straight to the buffer, bypassing the cache. It is then read back and
        // compared before the algorithm programs it. Short-circuiting stops at the first failing
        // step, and the page address becomes the failure.
        const bool failed = memory.WriteTargetMemoryDirect(buffer, page.data(), pageSize) != 0 ||
                            engine_.Port().LinkError() || memory.CompareTargetMemory(buffer, page.data(), pageSize) ||
                            algo_.FlashProgramPage(address, pageSize, buffer) != 0;
        if (failed) {
            host_.ErrorBox(Text(kMsgAlgorithmRunFail));
            failure = address;
            return FlashStatus::kFailed;
        }
        runningTotal_ += copied;
        SetProgress(runningTotal_);
        if (pageDone) pageDone();
    }
    // As in EraseFlash, a failing UnInit leaves failure unset and shows no dialog.
    return algo_.FlashUnInit() != 0 ? FlashStatus::kFailed : FlashStatus::kDone;
}

// A read that did not reach the target leaves nothing to compare: the bytes count as differing.
bool FlashDownload::ReadForVerify(std::vector<uint8_t>& block, uint32_t address, uint32_t chunk) {
    DebugPort& port = engine_.Port();
    // A link already in error or lost is not asked again; the caller reports the chunk's address
    // as the failure.
    if (port.LinkError() || engine_.LostConnection()) return false;
    return port.ReadMemoryBlock(block.data(), address, std::max<uint32_t>(chunk, 4)) == PortStatus::kOk;
}

FlashStatus FlashDownload::VerifyFlashRange(uint32_t address, const uint8_t* data, uint32_t length, uint32_t& failure) {
    const uint32_t blockSize = BlockSize();
    // The block holds max(blockSize, 4) plus 4 bytes, so the minimum 4-byte read of a short chunk
    // always fits.
    std::vector<uint8_t> block(std::max<uint32_t>(blockSize, 4) + 4);
    while (length > 0) {
        const uint32_t toPageEnd = kPage64k - (address & (kPage64k - 1));
        // Example: at 0x1FFFE with 100 bytes left and a 64-byte block, toPageEnd is 2, so this
        // chunk is 2 bytes.
        const uint32_t chunk = std::min({length, blockSize, toPageEnd});
        if (!ReadForVerify(block, address, chunk)) {
            failure = address;
            return FlashStatus::kFailed;
        }
        for (uint32_t i = 0; i < chunk; ++i) {
            const uint32_t a = address + i;
            // Bytes in the reserved vector are never compared and cannot fail the verify.
            if (InReservedVector(a)) continue;
            if (block[i] != data[i]) {
                failure = a;
                return FlashStatus::kFailed;
            }
        }
        address += chunk;
        data += chunk;
        length -= chunk;
        runningTotal_ += chunk;
        SetProgress(runningTotal_);
    }
    return FlashStatus::kDone;
}

FlashStatus FlashDownload::VerifyDownloadRanges(uint32_t pageSize, uint32_t& failure,
                                                const std::function<void()>& pageDone) {
    const uint32_t blockSize = BlockSize();
    std::vector<uint8_t> block(std::max<uint32_t>(blockSize, 4) + 4);
    runningTotal_ = 0;
    for (size_t row = 0; row < kFlashRanges; ++row) {
        const TDownloadRange& r = Ranges()[row];
        if (!r.used || !r.allocated) continue;
        // An explicit pageSize wins, then the row's algorithm page size from this download, then
        // the block size. With pageSize 0 and a row loaded at 512, the step is 512.
        const uint32_t step = pageSize != 0 ? pageSize : rowPageSize_[row] != 0 ? rowPageSize_[row] : blockSize;
        for (uint64_t page = r.first; page <= r.last; page += step) {
            const uint64_t end = std::min<uint64_t>(page + step, uint64_t(r.last) + 1);
            const uint8_t* map = r.written.data() + (page - r.first);
            // Only bytes marked exactly 1 count. A page with none is skipped without a read, and
            // this count, not the page length, is added to the running total.
            const size_t marked = size_t(std::count(map, map + (end - page), uint8_t(1)));
            if (marked == 0) continue;
            // Each page is read in pieces bounded by the block size and the 64 KB boundary, as in
            // VerifyFlashRange.
            for (uint64_t at = page; at < end;) {
                const uint32_t address = uint32_t(at);
                const uint32_t toPageEnd = kPage64k - (address & (kPage64k - 1));
                const uint32_t chunk = uint32_t(std::min<uint64_t>({end - at, blockSize, toPageEnd}));
                if (!ReadForVerify(block, address, chunk)) {
                    failure = address;
                    return FlashStatus::kFailed;
                }
                for (uint32_t i = 0; i < chunk; ++i) {
                    const uint32_t a = address + i;
                    const size_t offset = size_t(a - r.first);
                    if (!r.written[offset] || InReservedVector(a)) continue;
                    if (block[i] != r.data[offset]) {
                        failure = a;
                        return FlashStatus::kFailed;
                    }
                }
                at += chunk;
            }
            runningTotal_ += uint32_t(marked);
            if (pageDone) pageDone();
        }
    }
    return FlashStatus::kDone;
}

FlashStatus FlashDownload::DownloadToFlash(const DownloadSpans& spans, uint32_t total) {
    const int32_t flags = settings_.flashFlags;
    FlashStatus result = FlashStatus::kDone;
    downloadTotal_ = total;

    // Algorithms are loaded here only for an erase; the program pass loads them again for each
    // row.
    if (flags & (kFlashEraseFull | kFlashEraseSectors)) {
        if (LoadFlashAlgorithms() != FlashStatus::kDone) {
            host_.OutputLine(params_.errorPrefix + Text(kMsgEraseFailed));
            result = FlashStatus::kFailed;
        } else {
            host_.OutputLine(Text(kMsgEraseDone));
        }
    }
    if (result == FlashStatus::kDone && (flags & kFlashProgram)) {
        host_.ProgressStart(Text(kMsgProgramming));
        runningTotal_ = 0;
        uint32_t failure = 0;
        if (ProgramFlash(failure) != FlashStatus::kDone) {
            host_.OutputLine(params_.errorPrefix + Text(kMsgWriteFailedAt) + FailureAddress(failure));
            result = FlashStatus::kFailed;
        } else {
            host_.ProgressSet(100);
            host_.OutputLine(Text(kMsgWriteDone) + std::to_string(runningTotal_) + Text(kMsgBytesProgrammed));
            host_.ProgressEnd();
        }
    }
    if (result == FlashStatus::kDone && (flags & kFlashVerify)) {
        host_.ProgressStart(Text(kMsgVerifying));
        runningTotal_ = 0;
        // Counts whole spans, including reserved-vector bytes that were skipped, for the done
        // message.
        uint64_t recordBytes = 0;
        for (const DownloadSpan& span : spans) {
            uint32_t failure = 0;
            if (VerifyFlashRange(span.start, span.data, span.count, failure) != FlashStatus::kDone) {
                host_.OutputLine(params_.errorPrefix + Text(kMsgVerifyFailedAt) + FailureAddress(failure));
                result = FlashStatus::kFailed;
                break;
            }
            recordBytes += span.count;
            SetProgress(runningTotal_);
        }
        if (result == FlashStatus::kDone) {
            host_.ProgressSet(100);
            host_.OutputLine(Text(kMsgVerifyDone) + std::to_string(recordBytes) + Text(kMsgBytesVerified));
        }
    }
    if (result == FlashStatus::kDone && (flags & kFlashResetRun)) {
        // The reset-and-run line uses MessageText directly, so the message offset is not added to
        // its number.
        host_.OutputLine(host_.MessageText(params_.resetRunMessage) + params_.resetRunSuffix);
        engine_.RunFromReset();
    }
    // Both run on every path, so the windows' buffers are released even after a failure; the next
    // download must build its windows again.
    host_.ProgressEnd();
    FreeDownloadRanges();
    return result;
}

}  // namespace arm7

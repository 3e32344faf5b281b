/*
 * Runs the LPC950 flash download through the link and the host's download seam. BeginFlashDownload
 * only sets download mode and prints the erase line; DownloadToFlash takes the host's records,
 * programs each with WriteProgramRange, verifies them by reading code back in pieces, and may call
 * the engine's reset-and-run callback. A failed step prints an error line with its address and
 * skips every later step. The progress bar counts the bytes the records hold, and download mode is
 * left on every path.
 */
#include "mcs51-probe-uvision/Lpc950Flash.h"

#include <algorithm>
#include <mutex>

#include "link/probe/AG_DLL_DEF.h"

namespace lpc950 {

using tslink::FlashStatus;

Lpc950Flash::Lpc950Flash(USBLpc950& link, tslink::DownloadHost& host, std::function<void()> resetAndRun)
    : link_(link), host_(host), resetAndRun_(std::move(resetAndRun)) {}

FlashStatus Lpc950Flash::BeginFlashDownload(uint32_t flashFlags) {
    downloadMode_ = true;
    // Only the message is printed; nothing is sent to the target here.
    if (flashFlags & mcs51::kFlashErase) host_.OutputLine(Text(tslink::kMsgEraseDone));
    return FlashStatus::kDone;
}

void Lpc950Flash::ErrorLine(uint16_t number, uint32_t address) {
    host_.OutputLine("*** Error: " + Text(number) + tslink::FormatHex8(address));
}

bool Lpc950Flash::ProgramRecords(const tslink::DownloadSpans& records) {
    uint64_t total = 0;
    for (const tslink::DownloadSpan& record : records) {
        // Starts at the record's start, so the error line names that address if WriteProgramRange
        // leaves it unset.
        uint32_t failing = record.start;
        TProgramResult result = link_.WriteProgramRange(record.start, record.data, record.count, failing);
        if (result != TProgramResult::Done) {
            ErrorLine(tslink::kMsgWriteFailedAt, failing);
            return false;
        }
        total += record.count;
    }
    // Programming reports no progress between records: the bar jumps to 100 % once all are
    // written.
    host_.ProgressSet(100);
    host_.OutputLine(Text(tslink::kMsgWriteDone) + std::to_string(total) + Text(tslink::kMsgBytesProgrammed));
    return true;
}

FlashStatus Lpc950Flash::VerifyFlashRange(uint32_t start, const uint8_t* data, uint32_t count, uint32_t& failing) {
    // Set first so the early returns below report start.
    failing = start;
    if (count == 0) return FlashStatus::kDone;
    if (data == nullptr || start >= kLpcLargeImage) return FlashStatus::kFailed;
    uint8_t code[kLpcPiece];
    // Computed in 64 bits so start + count cannot wrap, then clipped to kLpcLargeImage; the part
    // past the limit is failed below, after the part inside it matched.
    uint32_t end = std::min<uint64_t>(uint64_t(start) + count, kLpcLargeImage);
    // Held across all pieces, so no other holder of the probe lock runs commands between them; the
    // lock is recursive, so the link's own calls can take it again.
    std::lock_guard<platform::RecursiveLock> hold(link_.ProbeLock());
    for (uint32_t pos = start; pos < end;) {
        // A piece is at most kLpcPiece bytes, the size of code.
        uint32_t n = std::min(end - pos, kLpcPiece);
        // Only bytes read back now are compared: a read that does nothing fails the verify.
        if (!link_.LpcReadProgram(static_cast<uint16_t>(pos), n, code)) {
            failing = pos;
            return FlashStatus::kFailed;
        }
        for (uint32_t i = 0; i < n; ++i) {
            // pos - start + i maps the target address back into data: with start 0x100, pos 0x140
            // and i 2, data[0x42].
            if (code[i] != data[pos - start + i]) {
                failing = pos + i;
                return FlashStatus::kFailed;
            }
        }
        pos += n;
    }
    // For example start kLpcLargeImage - 16 and count 64: 16 bytes are compared, then the verify
    // fails at kLpcLargeImage.
    if (uint64_t(start) + count > kLpcLargeImage) {
        failing = kLpcLargeImage;
        return FlashStatus::kFailed;
    }
    return FlashStatus::kDone;
}

bool Lpc950Flash::VerifyRecords(const tslink::DownloadSpans& records, uint32_t total) {
    uint64_t verified = 0;
    for (const tslink::DownloadSpan& record : records) {
        uint32_t failing = record.start;
        if (tslink::Failed(VerifyFlashRange(record.start, record.data, record.count, failing))) {
            ErrorLine(tslink::kMsgVerifyFailedAt, failing);
            return false;
        }
        verified += record.count;
        // Progress after each record from the bytes verified so far against the records' total.
        host_.ProgressSet(tslink::DownloadPercent(verified, total));
    }
    host_.ProgressSet(100);
    host_.OutputLine(Text(tslink::kMsgVerifyDone) + std::to_string(verified) + Text(tslink::kMsgBytesVerified));
    return true;
}

FlashStatus Lpc950Flash::DownloadToFlash(uint32_t flashFlags) {
    uint32_t hostTotal = 0;
    tslink::DownloadSpans records = host_.DownloadRecords(hostTotal);
    // The progress's 100 % is what the records hold (the host's own total may be 0).
    uint64_t recordBytes = 0;
    for (const tslink::DownloadSpan& record : records) recordBytes += record.count;
    // The 64-bit sum is clamped to UINT32_MAX for the progress total.
    uint32_t total = static_cast<uint32_t>(std::min<uint64_t>(recordBytes, UINT32_MAX));

    FlashStatus answer = FlashStatus::kDone;
    if (flashFlags & mcs51::kFlashProgram) {
        host_.ProgressStart(Text(tslink::kMsgProgramming));
        if (!ProgramRecords(records)) answer = FlashStatus::kFailed;
        host_.ProgressEnd();
    }
    // Verify runs only when programming held or was not asked for.
    if (answer == FlashStatus::kDone && (flashFlags & mcs51::kFlashVerify)) {
        host_.ProgressStart(Text(tslink::kMsgVerifying));
        if (!VerifyRecords(records, total)) {
            answer = FlashStatus::kFailed;
        } else if (flashFlags & mcs51::kFlashResetRun) {
            if (resetAndRun_) resetAndRun_();
            host_.OutputLine(Text(tslink::kMsgResetAndRun));
        }
        host_.ProgressEnd();
    }
    downloadMode_ = false;
    return answer;
}

}  // namespace lpc950

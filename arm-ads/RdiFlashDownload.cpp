#include "arm-ads/RdiFlashDownload.h"

#include <cstdio>

#include "arm-ads/AdsMessages.h"
#include "arm-ads/RdiRecords.h"
#include "link/probe/AG_DLL_DEF.h"
#include "platform/CodePage.h"
#include "ui/Dialogs.h"

namespace ads {

namespace {
arm7::FlashDownloadParams RdiParams(const tslink::Messages& messages) {
    arm7::FlashDownloadParams p;
    p.messageOffset = kFlashMessageOffset;
    p.errorPrefix = messages.MessageText(kMsgErrorHead);
    p.failureAddressWith0x = true;
    p.resetRunMessage = kMsgResetAndRun;
    p.resetRunSuffix = "";
    // A row whose end passes 0xFFFFFFFF is a settings error here: it gets no window (and is named).
    p.noWindowPastTop = true;
    return p;
}
}  // namespace

std::string RdiFlashHost::FromHostText(const std::string& ansi) {
    return platform::AnsiToUtf8(ansi, messages_.CodePageInForce());
}

void RdiFlashHost::ErrorBox(const std::string& text) { ui::ErrorBox(ui_, text); }

// ---------------------------------------------------------------------------------------------
// Percent lines

void PercentLines::Start(uint32_t total) {
    for (size_t i = 0; i < marks_.size(); ++i) {
        marks_[i].threshold = (total / 10) * uint32_t(i + 1);
        const uint32_t tenth = uint32_t(i + 1);
        bool shown;
        if (total < 10240)
            shown = false;
        else if (total < 51200)
            shown = tenth == 5 || tenth == 10;
        else if (total < 102400)
            shown = tenth % 2 == 0;
        else
            shown = true;
        marks_[i].printed = !shown;
    }
}

std::vector<std::string> PercentLines::Due(uint32_t done, const std::string& finished) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < marks_.size(); ++i) {
        if (marks_[i].printed || done < marks_[i].threshold) continue;
        marks_[i].printed = true;
        char percent[16];
        std::snprintf(percent, sizeof percent, "%6u", unsigned(10 * (i + 1)));
        lines.push_back(std::string(percent) + " % " + finished);
    }
    return lines;
}

// ---------------------------------------------------------------------------------------------
// The frame

RdiFlashDownload::RdiFlashDownload(ArmDll& arm, platform::Console& console, ui::Backend& ui, platform::Files& files,
                                   arm7::FlashAlgoParams algoParams)
    : arm_(arm),
      host_(arm.Messages(), console, ui),
      elf_(files),
      algo_(arm.Engine(), elf_, algoParams),
      download_(algo_, arm.Engine(), host_, arm.Settings(), RdiParams(arm.Messages())) {}

void RdiFlashDownload::ErrorLine(const std::string& text) {
    host_.OutputLine(text);
    host_.ErrorBox(text);
}

void RdiFlashDownload::BeginFlashDownload() {
    // A core that the last download's reset and run left running is halted before anything of
    // this download reaches the target.
    arm_.HaltFreeRun();
    begun_ = false;
    windowsActive_ = false;
    failed_ = false;
    writeFailure_ = 0;
    total_ = 0;
    uint32_t address = 0;
    const tslink::DownloadCheck check = download_.PrepareRanges(address);
    bool anyWindow = false;
    for (const tslink::TDownloadRange& r : download_.Ranges()) anyWindow = anyWindow || r.used;
    // A row that gets no window (size 0, or running past the top of the space) is named: its
    // bytes go nowhere.
    const auto& rows = arm_.Settings().ranges;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].Used() || download_.Ranges()[i].used) continue;
        host_.OutputLine("Flash algorithm row " + std::to_string(i) + " (" + rows[i].name +
                         ") has no download window: size " + tslink::FormatHex0x(uint32_t(rows[i].size)) + " at " +
                         tslink::FormatHex0x(uint32_t(rows[i].start + rows[i].offset)));
    }
    begun_ = true;
    if (check == tslink::kRangesOverlap) {
        ErrorLine(Text(kMsgOverlap) + tslink::FormatHex0x(address));
        return;
    }
    windowsActive_ = anyWindow;
}

bool RdiFlashDownload::Write(uint32_t address, const uint8_t* data, uint32_t& count, int& result) {
    if (!(begun_ && windowsActive_)) {
        if (!failed_ || !windowsActive_) return false;
        // A write after a failed write of this download: nothing is stored.
        count = 0;
        result = kRdiFlashError;
        return true;
    }
    uint32_t failure = 0;
    if (download_.StoreBytes(address, data, count, failure) == tslink::kOutsideRanges) {
        const uint32_t stored = failure - address;
        total_ += stored;
        ErrorLine(Text(kMsgNoAlgorithmFor) + tslink::FormatHex0x(failure));
        begun_ = false;
        failed_ = true;
        count = stored;
        result = kRdiFlashError;
        return true;
    }
    total_ += count;
    result = 0;
    return true;
}

bool RdiFlashDownload::VerifyWrites() const {
    return begun_ && !windowsActive_ && (arm_.Settings().flashFlags & arm7::kFlashVerifyDownload);
}

void RdiFlashDownload::VerifyFailed() {
    begun_ = false;
    failed_ = true;
}

void RdiFlashDownload::WriteFailed(int status) {
    if (begun_ && writeFailure_ == 0) writeFailure_ = status;
}

int RdiFlashDownload::EndFlashDownload() {
    int result = 0;
    // The download's bytes are flashed only when every write of it reached its window and the
    // link still holds.
    if (begun_ && windowsActive_ && writeFailure_ == 0 && arm_.LinkStatus() == 0) {
        begun_ = false;
        result = DownloadToFlash() == tslink::FlashStatus::kDone ? 0 : kRdiFlashError;
    } else {
        // A RAM download ends here too: later ordinary writes are not read back.
        begun_ = false;
        download_.FreeDownloadRanges();
    }
    if (failed_) result = kRdiFlashError;
    // A write that failed ends the download with its failure; a link lost on the way with the
    // link's.
    if (writeFailure_) result = writeFailure_;
    if (int link = arm_.LinkStatus()) result = link;
    failed_ = false;
    writeFailure_ = 0;
    windowsActive_ = false;
    // The algorithm ran in RAM and the flash changed under the cache; a failed write may have left
    // bytes in the cache that never reached the target: nothing cached before is shown again.
    arm_.Engine().Cache().InvalidateMemoryCache();
    return result;
}

void RdiFlashDownload::PrintDue(uint32_t done) {
    for (const std::string& line : percent_.Due(done, Text(kMsgFinished))) host_.OutputLine(line);
}

tslink::FlashStatus RdiFlashDownload::DownloadToFlash() {
    using namespace arm7;
    const int32_t flags = arm_.Settings().flashFlags;
    const std::string error = Text(kMsgErrorHead);
    auto text = [&](uint16_t n) { return Text(uint16_t(n + kFlashMessageOffset)); };
    using tslink::FlashStatus;
    FlashStatus result = FlashStatus::kDone;
    // A step counts as done only when the link held through it.
    auto linkLost = [this] { return arm_.LinkStatus() != 0; };
    if (flags & (kFlashEraseFull | kFlashEraseSectors)) {
        host_.OutputLine(text(tslink::kMsgErasing));
        if (download_.LoadFlashAlgorithms() != FlashStatus::kDone || linkLost()) {
            host_.OutputLine(error + text(tslink::kMsgEraseFailed));
            result = FlashStatus::kFailed;
        } else {
            host_.OutputLine(text(tslink::kMsgEraseDone));
        }
    }
    if (result == FlashStatus::kDone && (flags & kFlashProgram)) {
        host_.OutputLine(text(tslink::kMsgProgramming));
        percent_.Start(total_);
        uint32_t failure = 0;
        if (download_.ProgramFlash(failure, [this] { PrintDue(download_.RunningTotal()); }) != FlashStatus::kDone ||
            linkLost()) {
            host_.OutputLine(error + text(tslink::kMsgWriteFailedAt) + tslink::FormatHex0x(failure));
            result = FlashStatus::kFailed;
        } else {
            host_.OutputLine(text(tslink::kMsgWriteDone) + std::to_string(download_.RunningTotal()) +
                             text(tslink::kMsgBytesProgrammed));
        }
    }
    if (result == FlashStatus::kDone && (flags & kFlashVerify)) {
        percent_.Start(total_);
        host_.OutputLine(text(tslink::kMsgVerifying));
        uint32_t failure = 0;
        if (download_.VerifyDownloadRanges(0, failure, [this] { PrintDue(download_.RunningTotal()); }) !=
                FlashStatus::kDone ||
            linkLost()) {
            host_.OutputLine(error + text(tslink::kMsgVerifyFailedAt) + tslink::FormatHex0x(failure));
            result = FlashStatus::kFailed;
        } else {
            host_.OutputLine(text(tslink::kMsgVerifyDone) + std::to_string(total_) + text(tslink::kMsgBytesVerified));
        }
    }
    if (result == FlashStatus::kDone && (flags & kFlashResetRun)) {
        host_.OutputLine(Text(kMsgResetAndRun));
        arm_.RunFromReset();
    }
    download_.FreeDownloadRanges();
    return result;
}

}  // namespace ads

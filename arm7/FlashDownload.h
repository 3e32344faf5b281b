// The flash download: the program's bytes sorted into the download windows of the configured
// algorithm rows, then erased, programmed and verified with each row's ELF flash algorithm and
// optionally started. The windows and the host seam are link/DownloadWindows; the bytes come as
// plain spans; the message numbers, the error prefix, the address form and the output (output
// window or console, progress) are the driver's; the uVision and the RDI drivers share this code.
// Memory moves in blocks of the port's size.
#pragma once
#include <array>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "arm7/Arm7Settings.h"
#include "arm7/FlashAlgo.h"
#include "link/probe/DownloadWindows.h"

namespace arm7 {

// The download's host seam, its spans and its window check codes are those of every probe
// driver's flash download.
using FlashHost = tslink::DownloadHost;
using tslink::DownloadCheck;
using tslink::DownloadSpan;
using tslink::DownloadSpans;
using tslink::FlashStatus;
using tslink::kOutsideRanges;
using tslink::kRangesOk;
using tslink::kRangesOverlap;

struct FlashDownloadParams {
    uint16_t messageOffset = 0;  // added to every message number (RDI: 500)
    std::string errorPrefix = "*** Error: ";
    bool failureAddressWith0x = false;                   // program and verify failure addresses
    uint32_t maxWindowBytes = 64u << 20;                 // largest window whose buffers are allocated
    uint16_t resetRunMessage = tslink::kMsgResetAndRun;  // the reset-and-run line (no offset) ...
    std::string resetRunSuffix = "...";                  // ... and what follows it
    bool noWindowPastTop = false;                        // a row running past 0xFFFFFFFF gets no window
};

class FlashDownload {
public:
    FlashDownload(FlashAlgo& algo, Arm7Engine& engine, FlashHost& host, const TDriverSettings& settings,
                  FlashDownloadParams params = {});

    // The check of the spans against the windows: the check code, with message 160 or 161 in an
    // error dialog.
    [[nodiscard]] DownloadCheck CheckDownloadRanges(const DownloadSpans& spans);
    // The download of the spans (total: the byte count of the whole download, the progress
    // bar's 100 %): kDone when every selected step succeeded.
    [[nodiscard]] FlashStatus DownloadToFlash(const DownloadSpans& spans, uint32_t total);

    // The windows of the used rows and the overlap test; then the spans stored into them.
    [[nodiscard]] DownloadCheck BuildDownloadRanges(const DownloadSpans& spans, uint32_t& address);
    // The windows and the overlap test alone (the RDI download stores its writes itself).
    [[nodiscard]] DownloadCheck PrepareRanges(uint32_t& address);
    // Stores bytes into the first window holding each address; kOutsideRanges with the address
    // of the first byte no window holds.
    [[nodiscard]] DownloadCheck StoreBytes(uint32_t address, const uint8_t* data, uint32_t count, uint32_t& failure);
    void FreeDownloadRanges();

    [[nodiscard]] FlashStatus LoadFlashAlgorithms();
    [[nodiscard]] FlashStatus EraseFlash(uint32_t address);
    // Programs every window that received data, page by page; the running total (from 0) grows by
    // each page's download bytes and pageDone is called after each programmed page. kDone, or
    // kFailed with the failing page's address.
    [[nodiscard]] FlashStatus ProgramFlash(uint32_t& failure, const std::function<void()>& pageDone = {});
    [[nodiscard]] FlashStatus ProgramFlashRange(const TDownloadRange& range, uint32_t& failure,
                                                const std::function<void()>& pageDone = {});
    // Fills the page buffer for the page at address; the count of download bytes it took.
    uint32_t CollectRecordBytes(const TDownloadRange& range, uint32_t page, std::vector<uint8_t>& buffer);
    [[nodiscard]] FlashStatus VerifyFlashRange(uint32_t address, const uint8_t* data, uint32_t length,
                                               uint32_t& failure);
    // Compares the marked bytes of every window that received data with the target, page by page
    // (pageSize bytes; 0: the page size of the window's own algorithm when this download loaded
    // it, else blocks of the port's size), skipping pages without marked bytes and
    // the reserved vector 0x14..0x17. The running total grows by each page's marked bytes and
    // pageDone is called after each page. kDone, or kFailed with the first differing address.
    [[nodiscard]] FlashStatus VerifyDownloadRanges(uint32_t pageSize, uint32_t& failure,
                                                   const std::function<void()>& pageDone = {});

    const std::array<TDownloadRange, kFlashRanges>& Ranges() const { return windows_.Ranges(); }
    // The windows with this driver's message offset and address form (the check's texts).
    const tslink::DownloadWindows& Windows() const { return windows_; }
    uint32_t RunningTotal() const { return runningTotal_; }

private:
    std::string Text(uint16_t number) { return host_.MessageText(uint16_t(number + params_.messageOffset)); }
    std::string FailureAddress(uint32_t address) const;
    // Loads, checks and places the row's algorithm, with the row's dialog on failure; for an
    // erase also builds the sector list.
    [[nodiscard]] FlashStatus PrepareAlgorithm(size_t row, const TDownloadRange& range, bool erasing);
    void SetProgress(uint64_t done) { host_.ProgressSet(tslink::DownloadPercent(done, downloadTotal_)); }
    // Reads max(chunk, 4) bytes at address into block; false when the link failed.
    [[nodiscard]] bool ReadForVerify(std::vector<uint8_t>& block, uint32_t address, uint32_t chunk);
    uint32_t BlockSize() { return engine_.Port().BlockSize(); }

    FlashAlgo& algo_;
    Arm7Engine& engine_;
    FlashHost& host_;
    const TDriverSettings& settings_;
    FlashDownloadParams params_;
    tslink::DownloadWindows windows_;
    uint32_t runningTotal_ = 0;
    uint32_t downloadTotal_ = 0;
    // The page size of each row's algorithm as this download loaded it (0: not loaded).
    std::array<uint32_t, kFlashRanges> rowPageSize_{};
};

}  // namespace arm7

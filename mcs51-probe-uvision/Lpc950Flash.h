// The LPC950 driver's flash download. The probe firmware erases and rewrites each 64-byte page it
// is given, so there is no image and no erase step: AG_Init 0x313 only enters download mode, and
// 0x314 programs every download record with WriteProgramRange, verifies the records against the
// code read back in this pass, and optionally resets the target and lets it run. Messages,
// output lines, the progress bar and the records come through the download's host seam.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "link/probe/DownloadWindows.h"
#include "mcs51-probe-uvision/Mcs51Settings.h"
#include "mcs51-probe-uvision/USBLpc950.h"

namespace lpc950 {

class Lpc950Flash {
public:
    // resetAndRun: the target reset and started from its reset vector with no breakpoint armed
    // (the engine's part: it owns the run state).
    Lpc950Flash(USBLpc950& link, tslink::DownloadHost& host, std::function<void()> resetAndRun);

    // AG_Init 0x313: download mode; with -F 0x100 the line that the flash is erased (the firmware
    // erases each page as it programs it). Answers kDone.
    [[nodiscard]] tslink::FlashStatus BeginFlashDownload(uint32_t flashFlags);
    // AG_Init 0x314: program (-F 0x200), verify (0x400), reset and run (0x800, after a verify that
    // held). kDone, or kFailed after a failure's error line (the steps after it are skipped).
    // Leaves download mode.
    [[nodiscard]] tslink::FlashStatus DownloadToFlash(uint32_t flashFlags);

    // Compares count bytes of data with the code read back from start in this pass (64-byte
    // pieces under the probe lock). A read that fails, or a range past 0xFFFF, fails at its first
    // address not compared. kDone, or kFailed with the failing address.
    [[nodiscard]] tslink::FlashStatus VerifyFlashRange(uint32_t start, const uint8_t* data, uint32_t count,
                                                       uint32_t& failing);

    bool DownloadMode() const { return downloadMode_; }

private:
    std::string Text(uint16_t number) { return host_.MessageText(number); }
    void ErrorLine(uint16_t number, uint32_t address);
    // Programs the records; true when every one was written.
    [[nodiscard]] bool ProgramRecords(const tslink::DownloadSpans& records);
    [[nodiscard]] bool VerifyRecords(const tslink::DownloadSpans& records, uint32_t total);

    USBLpc950& link_;
    tslink::DownloadHost& host_;
    std::function<void()> resetAndRun_;
    bool downloadMode_ = false;
};

}  // namespace lpc950

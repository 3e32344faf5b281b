// The flash download of the ADS drivers: the host writes the program with ordinary write calls
// between info 35329 and info 2562; the bytes that fall into the configured flash algorithm rows
// are collected in the download windows instead of reaching the target, and info 2562 erases,
// programs, verifies and starts them with the shared flash pipeline (arm7/FlashDownload). Without
// a row (or with overlapping rows) the frame is a RAM download whose writes may be read back.
// Lines go to the host's console, errors also to error boxes with a single Yes button; percent
// lines stand in for a progress bar.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "arm-ads/ARM_DLL.h"
#include "arm7/ELF.h"
#include "arm7/FlashAlgo.h"
#include "arm7/FlashDownload.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "ui/Backend.h"

namespace ads {

// The download host of the RDI drivers: console lines, error boxes, no progress bar.
class RdiFlashHost : public tslink::DownloadHost {
public:
    RdiFlashHost(const tslink::Messages& messages, platform::Console& console, ui::Backend& ui)
        : messages_(messages), console_(console), ui_(ui) {}
    std::string MessageText(uint16_t number) override { return messages_.MessageText(number); }
    std::string FromHostText(const std::string& ansi) override;
    void ErrorBox(const std::string& text) override;
    void OutputLine(const std::string& text) override { console_.OutputLine(text); }
    void ProgressStart(const std::string&) override {}
    void ProgressSet(uint32_t) override {}
    void ProgressEnd() override {}

private:
    const tslink::Messages& messages_;
    platform::Console& console_;
    ui::Backend& ui_;
};

// The percent lines of a phase: ten marks at tenths of the download's total; a small download
// shows fewer of them.
class PercentLines {
public:
    // A phase begins: nothing done, the marks of total set (below 10240 bytes: none shown;
    // below 51200: 50 and 100 %; below 102400: every 20 %; else every 10 %).
    void Start(uint32_t total);
    // The lines due once done bytes are through, each once: "    50 % Finished".
    std::vector<std::string> Due(uint32_t done, const std::string& finished);

private:
    struct Mark {
        uint32_t threshold = 0;
        bool printed = true;
    };
    std::array<Mark, 10> marks_{};
};

class RdiFlashDownload {
public:
    // algoParams: the algorithm runner's (its poll budget per unit of timeout differs by driver).
    RdiFlashDownload(ArmDll& arm, platform::Console& console, ui::Backend& ui, platform::Files& files,
                     arm7::FlashAlgoParams algoParams = {});

    // Info 35329: the windows of the configured rows; overlapping rows show message 660 with the
    // address and make it a RAM download, as does a settings record without rows.
    void BeginFlashDownload();
    // A write while the windows collect: true when the frame took it; result 0, or 679 for a byte
    // outside every window (message 661 with its address; count: the bytes stored before it) and
    // for every later write of that download (nothing stored).
    [[nodiscard]] bool Write(uint32_t address, const uint8_t* data, uint32_t& count, int& result);
    // True when a write that reached the target must be read back (a RAM download with the
    // verify-code-download option).
    bool VerifyWrites() const;
    // A RAM download's read-back differed: the download ends and counts as failed.
    void VerifyFailed();
    // A write of the download failed with status (the link's, the byte sex's, the access type's):
    // the download ends with that failure and nothing of it is flashed.
    void WriteFailed(int status);
    // Info 2562: the collected windows to flash. 0, or 679 when the download failed (a write
    // outside the windows, a failed RAM verify, or a failed erase, program or verify); the
    // failure of a write that failed otherwise; 700 or 702 when the link is lost at its end. The
    // memory cache is stale afterwards, however it ended.
    [[nodiscard]] int EndFlashDownload();
    // The download of the collected windows; kDone when every selected step succeeded.
    [[nodiscard]] tslink::FlashStatus DownloadToFlash();

    bool DownloadBegun() const { return begun_; }
    bool WindowsActive() const { return windowsActive_; }
    uint32_t Total() const { return total_; }
    arm7::FlashDownload& Pipeline() { return download_; }
    arm7::FlashAlgo& Algo() { return algo_; }

private:
    std::string Text(uint16_t number) const { return arm_.Messages().MessageText(number); }
    void ErrorLine(const std::string& text);
    void PrintDue(uint32_t done);

    ArmDll& arm_;
    RdiFlashHost host_;
    arm7::Elf elf_;
    arm7::FlashAlgo algo_;
    arm7::FlashDownload download_;
    PercentLines percent_;
    bool begun_ = false;
    bool windowsActive_ = false;
    bool failed_ = false;
    int writeFailure_ = 0;
    uint32_t total_ = 0;
};

}  // namespace ads

// The flash download of the uVision driver: the host's download records as the pipeline's spans,
// output window lines, the host's progress bar, message boxes. Install() hooks AG_Init 0x313 and
// 0x314.
#pragma once
#include <string>

#include "arm7/ELF.h"
#include "arm7/FlashAlgo.h"
#include "arm7/FlashDownload.h"

namespace arm7 {

class Arm7Driver;

class Arm7FlashDownload : private FlashHost {
public:
    explicit Arm7FlashDownload(Arm7Driver& driver);
    void Install();
    FlashAlgo& Algo() { return algo_; }
    FlashDownload& Download() { return download_; }

private:
    std::string MessageText(uint16_t number) override;
    std::string FromHostText(const std::string& ansi) override;
    void ErrorBox(const std::string& text) override;
    void OutputLine(const std::string& text) override;
    void ProgressStart(const std::string& text) override;
    void ProgressSet(uint32_t percent) override;
    void ProgressEnd() override;
    // The host's records as spans, and the whole download's byte count the first one carries.
    DownloadSpans Spans(uint32_t& total);

    Arm7Driver& driver_;
    Elf elf_;
    FlashAlgo algo_;
    FlashDownload download_;
};

}  // namespace arm7

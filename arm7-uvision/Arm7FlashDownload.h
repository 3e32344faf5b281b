// The flash download of the uVision driver: the host's download records as the pipeline's spans,
// output window lines, the host's progress bar, message boxes (the uVision download host).
// Install() hooks AG_Init 0x313 and 0x314.
#pragma once

#include "arm7/ELF.h"
#include "arm7/FlashAlgo.h"
#include "arm7/FlashDownload.h"
#include "link/agdi/AgdiDownloadHost.h"

namespace arm7 {

class Arm7Driver;

class Arm7FlashDownload {
public:
    explicit Arm7FlashDownload(Arm7Driver& driver);
    void Install();
    FlashAlgo& Algo() { return algo_; }
    FlashDownload& Download() { return download_; }

private:
    Arm7Driver& driver_;
    tslink::AgdiDownloadHost host_;
    Elf elf_;
    FlashAlgo algo_;
    FlashDownload download_;
};

}  // namespace arm7

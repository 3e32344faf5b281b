#include "arm7-uvision/Arm7FlashDownload.h"

#include "arm7-uvision/Arm7Driver.h"

namespace arm7 {

Arm7FlashDownload::Arm7FlashDownload(Arm7Driver& driver)
    : driver_(driver),
      host_(driver),
      elf_(driver.Files()),
      algo_(driver.Engine(), elf_),
      download_(algo_, driver.Engine(), host_, driver.Settings().settings) {}

void Arm7FlashDownload::Install() {
    driver_.Extensions().checkDownload = [this](void*) {
        uint32_t total = 0;
        return uint32_t(download_.CheckDownloadRanges(host_.DownloadRecords(total)));
    };
    driver_.Extensions().runDownload = [this](void*) {
        uint32_t total = 0;
        const DownloadSpans spans = host_.DownloadRecords(total);
        return uint32_t(download_.DownloadToFlash(spans, total));
    };
}

}  // namespace arm7

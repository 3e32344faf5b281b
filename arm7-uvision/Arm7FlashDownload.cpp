/*
 * Hooks the uVision driver's flash download calls to the download pipeline: the host's records
 * become spans, the check hook validates their ranges and the run hook writes them to flash. Both
 * hooks first halt a free run.
 */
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
        driver_.HaltFreeRun();
        uint32_t total = 0;
        return tslink::HostAnswer(download_.CheckDownloadRanges(host_.DownloadRecords(total)));
    };
    // The lambdas capture this, so the hooks work only while this object lives; the record total
    // is used only by the run hook.
    driver_.Extensions().runDownload = [this](void*) {
        uint32_t total = 0;
        driver_.HaltFreeRun();
        const DownloadSpans spans = host_.DownloadRecords(total);
        const FlashStatus result = download_.DownloadToFlash(spans, total);
        // The algorithm's RAM and the flash changed behind the image, whatever the outcome.
        driver_.Engine().Cache().InvalidateMemoryCache();
        return tslink::HostAnswer(result);
    };
}

}  // namespace arm7

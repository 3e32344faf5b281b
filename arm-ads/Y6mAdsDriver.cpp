#include "arm-ads/Y6mAdsDriver.h"

#include "arm-ads/RdiSettings.h"
#include "arm-ads/Y6mMessages.h"

namespace ads {

namespace {
RdiParams Y6mRdiParams() {
    RdiParams p;
    p.typeName = kY6mTypeName;
    return p;
}
}  // namespace

Y6mAdsDriver::Y6mAdsDriver(Y6mAdsSeams seams)
    : settings_(StartSettings()),
      messages_(kY6mMessageTable, seams.codePage),
      link_(seams.pipes, seams.clock, linkLock_, tslink::kY6PipeParams),
      emulator_(link_, settings_.probe),
      port_(emulator_),
      arm_(port_, settings_, messages_, seams.files, seams.clock),
      layer_(arm_, seams.toolConf, Y6mRdiParams()) {
    // The vectors are whole from the start, before the host's first Valid_RDI_DLL.
    layer_.FillRdiProcVectors(Y6mAdsEntryPoints::Slots());
}

}  // namespace ads

#include "mcs51-emulator-uvision/dll/Deliverable.h"

namespace rq {

RqDeliverable::RqDeliverable(const RqSeams& seams, platform::HostWindow& window)
    : driver_(seams, window),
      // Every edit answers 0; the edited register of the view copy goes through the register block.
      view_(driver_, driver_.Rq(), tslink::RegSetPolicy::kAccept, 0,
            [this](const mcs51::T8051Registers& handed, const mcs51::T8051Registers& edited) {
                driver_.Rq().WriteRegisterBlock(handed, edited);
            }) {
    driver_.Extensions().registerViews = [this] { view_.RegisterFor<RqAgdiDriver>(); };
}

RqDeliverable::~RqDeliverable() = default;

}  // namespace rq

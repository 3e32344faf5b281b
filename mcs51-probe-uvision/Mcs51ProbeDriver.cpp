#include "mcs51-probe-uvision/Mcs51ProbeDriver.h"

#include "ui/Dialogs.h"

namespace mcs51 {

namespace {

// Without a setup form the record is taken as it stands.
class PlainSetup : public SetupDialogPort {
public:
    void ConnectAndReadIdcode(TDriverSettings&) override {}
    bool ShowModal(TDriverSettings&) override { return true; }
};

}  // namespace

Mcs51ProbeDriver::Mcs51ProbeDriver(Mcs51ProbeEngine& engine, SettingsUnit& settings, tslink::AgdiSeams seams,
                                   const Mcs51DriverParams& params, const tslink::ChipList& chips)
    : Mcs51Driver(engine, seams, params), probeEngine_(engine), settings_(settings) {
    InitDriverState(settings_, chips);
}

Mcs51ProbeDriver::~Mcs51ProbeDriver() = default;

int32_t Mcs51ProbeDriver::DllUv3Cap(uint32_t code, tslink::TUvOptionsBlock* block) {
    PlainSetup plain;
    SetupDialogPort* dialog = setupDialog_ ? setupDialog_() : nullptr;
    return DllUv3CapImpl(code, block, settings_, dialog ? *dialog : plain, tslink::SetupBoxesOf(Messages()),
                         [this](const std::string& text) { ui::ErrorBox(Ui(), text); });
}

}  // namespace mcs51

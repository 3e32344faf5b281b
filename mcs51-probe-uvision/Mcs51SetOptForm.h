// The setup dialog of the 8051 probe drivers (TSetOpt, 8051 form): probe information, JTAG clock and
// voltage, the JTAG device with automatic detection or manual configuration, the cache and flash
// download options. One form definition for TS_XC800 and TS_LPC950; the captions come from the
// loading driver's message table, the chip list and the device lookup are the driver's. It edits
// the live settings record; DllUv3Cap takes the snapshot that Cancel restores.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/common/FlxReader.h"
#include "link/common/umessage.h"
#include "link/forms/ProbePanel.h"
#include "link/forms/ProbeSetupForm.h"
#include "link/forms/SetupDialogPort.h"
#include "link/probe/AG_DLL_DEF.h"
#include "link/probe/USBU2.h"
#include "mcs51-probe-uvision/Mcs51Settings.h"
#include "platform/Files.h"
#include "ui/Backend.h"
#include "ui/Form.h"

namespace mcs51 {

struct SetOptContext {
    ui::Backend& backend;
    const tslink::Messages& messages;
    SettingsUnit& unit;      // the settings record and the driver's chip list
    platform::Files& files;  // JTAG.INI and the .FLX files
    tslink::USBU2& probe;    // probe information of the last connect
    // Connects to the probe and answers the IDCODE (0 no probe, -1 no chip).
    std::function<int32_t()> connect;
    // The driver's lookup of an IDCODE in the JTAG.INI list (1-based entry, 0 when absent).
    std::function<uint16_t(const tslink::JtagDeviceList&, uint32_t)> findDevice;
};

// The JTAG select only reads the form; Read IDCODE connects anew.
class TSetOpt51 : public tslink::ProbeSetupForm {
public:
    explicit TSetOpt51(SetOptContext& context);

    void SetCaptions();
    // Captions, the chip list, the flash rows checked against their .FLX files and packed, the
    // option flags and the probe information.
    void FillSetupDialog();
    void ShowOptionFlags();
    void ReadSetupDialog() override;
    void ShowProbeInfo() override;

    // Handlers.
    void eDeviceNameExit();
    void eDeviceTypeExit() { StoreDeviceType(S().devices[0].type); }

private:
    TDriverSettings& S() const { return context_.unit.settings; }
    void BuildControls();
    // The check boxes tied to bits of the -O and -F words.
    std::vector<FlagBox> FlagBoxes() const;

    SetOptContext& context_;
    tslink::FlxReader flx_;
    tslink::JtagDeviceList jtag_;
};

// DllUv3Cap's dialog over the form: the connect reads the IDCODE into the record, then the form
// is filled and shown; OK is any result but Cancel.
class Mcs51SetupDialog : public tslink::SetupDialogPort<TDriverSettings> {
public:
    explicit Mcs51SetupDialog(SetOptContext& context) : context_(context), form_(context) {}
    void ConnectAndReadIdcode(TDriverSettings& s) override { s.probe.targetIdcode = context_.connect(); }
    bool ShowModal(TDriverSettings&) override;
    TSetOpt51& Form() { return form_; }

private:
    SetOptContext& context_;
    TSetOpt51 form_;
};

}  // namespace mcs51

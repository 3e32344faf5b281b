// The RQ set-up wired to the simulated emulator over both paths (the pipes for the pipe-path
// emulators, the FX2 behind the CyUSB seam for the Cypress ones), with the container read from a
// file of the test's data folder, the catalogue, a settings record and a fake identification host.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mcs51-emulator-uvision/EmulatorSetUp.h"
#include "mcs51-emulator-uvision/FMDU.h"
#include "tests/mcs51-emulator-uvision/RqFixture.h"
#include "tests/mcs51-emulator-uvision/RqRig.h"

namespace rqtest {

// The project option dialog of a failed identification: confirmed a given number of times, then
// cancelled; each showing may change the settings first.
class FakeIdentificationHost : public rq::IdentificationHost {
public:
    FakeIdentificationHost(const tslink::Messages& messages) : messages_(messages) {}
    int confirmations = 0;
    std::function<void()> onDialog;
    std::vector<std::string> captions;
    std::vector<int> kinds;
    int shown = 0;
    int hidden = 0;

    void ShowProgressWindow() override { ++shown; }
    void HideProgressWindow() override { ++hidden; }
    bool ConfirmProjectOptions(const rq::EmulatorFailure& failure) override {
        captions.push_back(rq::FailureCaption(messages_, failure));
        kinds.push_back(failure.kind);
        if (onDialog) onDialog();
        if (confirmations == 0) return false;
        --confirmations;
        return true;
    }

private:
    const tslink::Messages& messages_;
};

class NoticeLog : public rq::FmdEntryNotice {
public:
    void MissingEntry(const std::string& name) override { missing.push_back(name); }
    std::vector<std::string> missing;
};

// Everything of one emulator and the driver's set-up in front of it.
struct SetUpBench : RigBase {
    sim::RqModel model;
    sim::EmulatorSimulator emulator{model};
    sim::ProbeSimulator fx2;
    sim::RqCypressPort device{fx2, model};
    platform::FakeNamedEvents events;
    std::vector<std::string> boxes;
    tslink::USBCypress usb{device, clock, [this](const std::string& t) { boxes.push_back(t); }, tslink::kEmulatorCyUsb,
                           &events};
    tslink::EmulatorPipeLink link{emulator, clock, lock, tslink::kRqPipeParams};
    rq::FMDU fmdu;
    NoticeLog notice;
    rq::FmduEntrySource source{fmdu, notice};
    rq::UUSB uusb{link, source, messages, progress, clock};
    rq::USBU2 usbu2{uusb, usb, source};
    rq::TDskSettings settings = rq::BlankDskSettings();
    rq::TClockSettings workingClock{};
    rq::TCpuDescription cpu;
    rq::EmulatorSetUp setUp{{uusb, usbu2, settings, workingClock, rq::PodCatalogue(), rq::EmulatorModels(), cpu,
                             progress, messages, clock}};
    FakeIdentificationHost host{messages};

    SetUpBench(const sim::RqSetup& setup, platform::Files& files, const std::string& folder, int podRow)
        : model(setup), fmdu(files, folder) {
        settings.PodIndex = podRow - 1;
        settings.OscillatorHz = 12000000;
        if (setup.familyDigit == 2) emulator.SetPipesPresent(false);
    }
    bool Identify() { return setUp.IdentifyEmulator(host); }
};

// The images of one emulator and POD, as the container holds them (loaded bytes).
struct EmulatorImages {
    std::string fpgaKey;
    Bytes fpga;
    std::string monitorKey;
    Bytes monitor;
};

// A pipe-path emulator: model code, FPGA IDCODE (0: the model's own) and the calibration windows.
inline sim::RqSetup PipeEmulator(uint8_t modelCode, uint32_t idcode = 0) {
    sim::RqSetup s;
    s.modelCode = modelCode;
    s.idcode = idcode;
    for (uint8_t i = 4; i <= 9; ++i) s.goodTimings.insert({1, 0, i, 1});
    return s;
}

inline sim::RqSetup CypressEmulator() { return CypressRig::Tora(); }

}  // namespace rqtest

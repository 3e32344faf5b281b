// The host-call fuzzer of TS_ADS: the RDI host's calls into the driver's procedure vector and
// exports, decoded from the input, against the simulated probe and ARM7 board, with link faults at
// exchanges the input chooses. The frame and its checks are HostCallFuzz.h's; the probe seam
// (exchange count, faults, the stop during a run) is ProbeLinkFuzz.h's.
//
// The calls and the input's layout are RdiHostCalls.h's.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "arm-ads/TsAdsDriver.h"
#include "link/probe/USBArm7.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/ToolConf.h"
#include "sim/ProbeSim.h"
#include "sim/arm7/Arm7Board.h"
#include "tests/host-fuzz/HostCallFuzz.h"
#include "tests/host-fuzz/RdiHostCalls.h"
#include "tests/host-fuzz/ProbeLinkFuzz.h"

namespace {

using hostfuzz::Input;
using namespace ads;
using hostfuzz::kPrograms;
using hostfuzz::kRam;

struct AdsRig;
AdsRig*& Current() {
    static AdsRig* current = nullptr;
    return current;
}

struct AdsRig : hostfuzz::RdiHostSide, hostfuzz::RdiTruth<AdsRig> {
    using EntryPoints = TsAdsEntryPoints;
    hostfuzz::Watch watch{hostfuzz::RdiLimits()};
    sim::Arm7Board board;
    sim::ProbeSimulator probe;
    hostfuzz::FuzzProbePort port{probe, watch};
    hostfuzz::FuzzClock clock{watch};
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    TsAdsDriver driver{TsAdsSeams{port, clock, codePage, files, toolConf, ui}};

    AdsRig() {
        Current() = this;
        probe.attach(&board);
        board.LoadImage(kRam, kPrograms);
        port.SetProbe(driver.Probe(), [](uint8_t code) { return code == tslink::kCmdReadHaltStatus; });
        Start(TsAdsEntryPoints::Table());
    }
    ~AdsRig() { Current() = nullptr; }

    size_t CachePages() { return driver.Arm().Engine().Cache().AllocatedPages(); }
    std::vector<std::string> LinkFaults() {
        std::vector<std::string> faults = probe.Faults();
        faults.insert(faults.end(), toolConf.faults.begin(), toolConf.faults.end());
        return faults;
    }
    void LinkFault(Input& in) { hostfuzz::LinkFaultOperation(*this, in); }
};

}  // namespace

namespace ads {
TsAdsDriver& TheTsAds() { return Current()->driver; }
}  // namespace ads

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AdsRig rig;
    hostfuzz::RunRdiInput(rig, data, size);
    return 0;
}

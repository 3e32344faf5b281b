// The host-call fuzzer of Y6M_ADS: the RDI host's calls into the driver's procedure vector and
// exports, decoded from the input (RdiHostCalls.h, the same calls as TS_ADS's fuzzer), against the
// simulated Y6 emulator with the ARM7 board behind it, with pipe faults at exchanges the input
// chooses. The frame and its checks are HostCallFuzz.h's; the pipe seam (exchange count, faults,
// the stop during a run) is EmulatorLinkFuzz.h's.
#include <cstdint>
#include <string>
#include <vector>

#include "arm-ads/Y6mAdsDriver.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "sim/arm7/Arm7Board.h"
#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/Y6Model.h"
#include "tests/host-fuzz/EmulatorLinkFuzz.h"
#include "tests/host-fuzz/HostCallFuzz.h"
#include "tests/host-fuzz/ProbeLinkFuzz.h"
#include "tests/host-fuzz/RdiHostCalls.h"

namespace {

using hostfuzz::Input;
using namespace ads;

struct Y6mRig;
Y6mRig*& Current() {
    static Y6mRig* current = nullptr;
    return current;
}

struct Y6mRig : hostfuzz::RdiHostSide, hostfuzz::RdiTruth<Y6mRig> {
    using EntryPoints = Y6mAdsEntryPoints;
    hostfuzz::Watch watch{hostfuzz::RdiLimits()};
    sim::Arm7Board board;
    sim::Y6Model model;
    sim::EmulatorSimulator emulator{model};
    hostfuzz::FuzzEmulatorPipes port{emulator, watch};
    hostfuzz::FuzzClock clock{watch};
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    Y6mAdsDriver driver{Y6mAdsSeams{port, clock, codePage, files, toolConf, ui}};

    Y6mRig() {
        Current() = this;
        model.Attach(&board);
        board.LoadImage(hostfuzz::kRam, hostfuzz::kPrograms);
        port.SetLink(&driver.Link(), kY6ReadHaltStatus);
        Start(Y6mAdsEntryPoints::Table());
    }
    ~Y6mRig() { Current() = nullptr; }

    size_t CachePages() { return driver.Arm().Engine().Cache().AllocatedPages(); }
    std::vector<std::string> LinkFaults() {
        std::vector<std::string> faults = emulator.Faults();
        faults.insert(faults.end(), model.Faults().begin(), model.Faults().end());
        faults.insert(faults.end(), toolConf.faults.begin(), toolConf.faults.end());
        return faults;
    }
    // A failed exchange, a failed write, or a short reply some exchanges ahead.
    void LinkFault(Input& in) {
        const uint32_t ahead = 1 + in.Below(200);
        switch (in.Below(3)) {
        case 0:
            watch.Detail("fail exchange +" + std::to_string(ahead));
            port.FailAhead(ahead);
            break;
        case 1:
            watch.Detail("fail write +" + std::to_string(ahead));
            port.FailWriteAhead(ahead);
            break;
        default: {
            const uint32_t bytes = in.Below(64);
            watch.Detail("short reply +" + std::to_string(ahead) + " " + std::to_string(bytes));
            port.ShortReplyAhead(ahead, bytes);
        }
        }
    }
};

}  // namespace

namespace ads {
Y6mAdsDriver& TheY6mAds() { return Current()->driver; }
}  // namespace ads

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Y6mRig rig;
    hostfuzz::RunRdiInput(rig, data, size);
    return 0;
}

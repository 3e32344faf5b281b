// The RQ emulator driver's cost in round trips (one 64-byte request and its reply): the
// identification of a fresh emulator (FPGA image, monitor and clock calibration sent) and of one
// already configured, a 64 KB code download, the breakpoint map with a few breakpoints, one status
// poll of a run, each beside the least the protocol allows for the same job, and the candidates
// the PLL search tries for a few oscillators, and (given the path of an RQ.FMD) the bytes the
// start-up reads from that container. Counts, never time. The least (a packet carries at
// most 56 bytes of data):
//   identification: the identify request, + on a fresh emulator the 60000-byte FPGA image and the
//                   6144-byte monitor: 1 + ceil(60000 / 56) + ceil(6144 / 56) = 1 + 1072 + 110
//   code download of 64 KB: ceil(65536 / 56) = 1171
//   breakpoint map: one command per run of equal map bytes, at most 4096 addresses each; breakpoints
//                   at 0x0100, 0x0101 and 0x2345 leave runs of 256, 2, 8771, 1 and 56506 addresses:
//                   1 + 1 + 3 + 1 + 14 = 20
//   status poll: the status words, the run-flag byte read and written back: 3
//   rq_bench [RQ.FMD]
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "link/emulator/EmulatorPipeLink.h"
#include "link/probe/USBCypress.h"
#include "mcs51-emulator-uvision/EmulatorSetUp.h"
#include "mcs51-emulator-uvision/UUSB.h"
#include "mcs51-emulator-uvision/umessage.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Lock.h"
#include "platform/Files.h"
#include "platform/NamedEvents.h"
#include "sim/ProbeSim.h"
#include "sim/common/CountingFiles.h"
#include "sim/common/MemoryEntries.h"
#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/RqCypressPort.h"
#include "sim/emulator/RqModel.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, uint32_t seed) {
    Bytes out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : out) {
        x = x * 1103515245u + 12345;
        b = static_cast<uint8_t>(x >> 16);
    }
    return out;
}

class Steps : public tslink::ProgressSteps {
public:
    void ShowProgress(uint16_t, const std::string&) override {}
    void StepProgress() override {}
    void CloseProgress() override {}
};

class Host : public rq::IdentificationHost {
public:
    void ShowProgressWindow() override {}
    void HideProgressWindow() override {}
    bool ConfirmProjectOptions(const rq::EmulatorFailure&) override { return false; }
};

struct Bench {
    platform::FakeClock clock;
    platform::RecursiveLock lock;
    platform::FixedCodePage codePage{1252};
    tslink::Messages messages{rq::RqMessageTable(), codePage};
    Steps steps;
    sim::MemoryEntries<rq::FmdEntrySource, rq::kFmdEntryBufferSize> entries;
    sim::RqModel model;
    sim::EmulatorSimulator emulator{model};
    sim::ProbeSimulator fx2;
    sim::RqCypressPort device{fx2, model};
    tslink::USBCypress usb{device, clock, {}, tslink::kEmulatorCyUsb};
    tslink::EmulatorPipeLink link{emulator, clock, lock, tslink::kRqPipeParams};
    rq::UUSB uusb{link, entries, messages, steps, clock};
    rq::USBU2 usbu2{uusb, usb, entries};
    rq::TDskSettings settings = rq::BlankDskSettings();
    rq::TClockSettings workingClock{};
    rq::TCpuDescription cpu;
    rq::EmulatorSetUp setUp{{uusb, usbu2, settings, workingClock, rq::PodCatalogue(), rq::EmulatorModels(), cpu, steps,
                             messages, clock}};
    Host host;

    explicit Bench(const sim::RqSetup& setup) : model(setup) {
        settings.PodIndex = 2;
        settings.OscillatorHz = 12000000;
        entries.entries["Y3ST51"] = Pattern(60000, 1);
        entries.entries["MST51"] = Pattern(6144, 2);
        model.ExpectFpgaImage(entries.entries["Y3ST51"]);
        model.ExpectMonitor(entries.entries["MST51"]);
    }
};

// The bytes the start-up reads from the container at path: the check that it exists, then the
// loads of a Y3/T's identification with the standard POD (its FPGA image and monitor). False when
// an entry does not load.
bool ContainerReads(const std::string& path) {
    platform::MappedFiles files;
    files.MapDrive('C', "/");
    const std::string windows = files.WindowsPath(path);
    const size_t slash = windows.find_last_of('\\');
    if (windows.empty() || slash == std::string::npos) return false;
    sim::CountingFiles counting(files);
    rq::FMDU fmdu(counting, windows.substr(0, slash + 1));
    const bool exists = fmdu.FmdExists();
    const int32_t image = fmdu.LoadFmdEntry("Y3ST51");
    const int32_t monitor = fmdu.LoadFmdEntry("MST51");
    std::printf("%-44s %7llu of %lld bytes (entries %d + %d)\n", "RQ.FMD read at start-up",
                static_cast<unsigned long long>(counting.bytesRead), static_cast<long long>(fmdu.FileSizeAtCheck()),
                image, monitor);
    return exists && image > 0 && monitor > 0;
}

}  // namespace

int main(int argc, char** argv) {
    sim::RqSetup setup;
    setup.modelCode = 4;
    for (uint8_t i = 4; i <= 9; ++i) setup.goodTimings.insert({1, 0, i, 1});
    Bench b(setup);
    bool ok = b.setUp.IdentifyEmulator(b.host);
    size_t fresh = b.emulator.RoundTrips();
    b.emulator.ResetRecord();
    ok = b.setUp.IdentifyEmulator(b.host) && ok;
    size_t configured = b.emulator.RoundTrips();
    auto print = [](const char* what, size_t trips, size_t least) {
        std::printf("%-44s %7zu round trips (least the protocol allows: %zu)\n", what, trips, least);
    };
    print("identification, fresh emulator (60 KB image)", fresh, 1 + (60000 + 55) / 56 + (6144 + 55) / 56);
    print("identification, configured emulator", configured, 1);
    auto count = [&b, &print](const char* what, size_t least, const std::function<void()>& action) {
        b.emulator.ResetRecord();
        action();
        print(what, b.emulator.RoundTrips(), least);
        return b.emulator.RoundTrips();
    };
    const size_t download = count("code download of 64 KB", (0x10000 + 55) / 56,
                                  [&b, &ok] { ok = b.uusb.EmulatorWriteCode(0, 0x10000) && ok; });
    const size_t map = count("breakpoint map with 3 breakpoints", 20, [&b] {
        b.uusb.PrepareBreakMap();
        for (uint16_t a : {0x0100, 0x0101, 0x2345}) b.uusb.BreakMap()[a] = rq::kMapBreak;
        b.uusb.SendBreakMap();
    });
    const size_t poll = count("one status poll of a run", 3, [&b] { b.uusb.SetRunFlag(); });
    // One command per 56-byte piece, one per run of equal map bytes (at most 4096 addresses),
    // three per status poll (the status words, the run-flag byte read and written back).
    const bool costs = download == (0x10000 + 55) / 56 && map <= 0x10000 / 4096 + 6 && poll == 3;
    for (int32_t hz : {12000000, 11059200, 24000000, 32768, 500000}) {
        rq::TPllSearch s = rq::SearchPllSetting(hz, rq::kPllToleranceFactor);
        std::printf("SearchPllSetting %10d Hz %12llu candidates, achieved %d Hz\n", hz,
                    static_cast<unsigned long long>(s.iterations), s.achievedHz);
    }
    if (argc > 1 && !ContainerReads(argv[1])) {
        std::printf("unexpected: %s does not hold the standard POD's images\n", argv[1]);
        return 1;
    }
    if (!ok || configured >= fresh || !costs) {
        std::printf("unexpected: an identification or the download failed, a configured emulator cost as much as a "
                    "fresh one, or a transfer took more commands than its pieces\n");
        return 1;
    }
    return 0;
}

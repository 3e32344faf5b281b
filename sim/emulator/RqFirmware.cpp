#include "sim/emulator/RqFirmware.h"

#include <algorithm>

#include "link/common/LittleEndian.h"
#include "mcs51-emulator-uvision/FMDU.h"
#include "mcs51-emulator-uvision/PodCatalogue.h"
#include "mcs51-emulator-uvision/USBU2.h"
#include "mcs51-emulator-uvision/UUSB.h"

namespace sim {

namespace {

// The entry names of a container (its directory), as far as the file holds them.
std::vector<std::string> EntryNames(const std::vector<uint8_t>& file) {
    std::vector<std::string> names;
    if (file.size() < 27) return names;
    const uint32_t count = tslink::GetLe32(file.data() + 23);
    for (uint32_t i = 0; i < count && 27 + 35 * (size_t(i) + 1) <= file.size(); ++i) {
        const uint8_t* e = file.data() + 27 + 35 * size_t(i);
        names.emplace_back(reinterpret_cast<const char*>(e + 1), std::min<size_t>(e[0], 22));
    }
    return names;
}

// The FPGA key the driver asks for on this emulator (as its identification works it out).
std::string CurrentKey(const EmulatorOptions& e, const rq::TPodType& pod) {
    const RqSetup& s = e.rq;
    int32_t index = 0;
    for (int row = 1; row <= rq::kEmulatorModelRows; ++row)
        if (rq::EmulatorModels()[size_t(row)].ModelCode == s.modelCode) index = row - 1;
    rq::FpgaKeyFlags flags;
    const bool sixOrSeven = s.modelCode == 6 || s.modelCode == 7;
    flags.lowVoltage = ((s.modelCode >= 5 && s.modelCode <= 7) && s.serial > 2999) || s.modelCode == 8;
    flags.lUnderscore = sixOrSeven && s.year == 2009 && s.month == 6 && s.serial >= 20000 && s.serial <= 20099;
    flags.secondFpga = s.idcode == kRqIdcodeSecond;
    return rq::FpgaImageKey(pod.FpgaKey, s.familyDigit, index, flags);
}

}  // namespace

std::optional<RqUsbMonitor> PrepareRqModel(RqModel& model, const EmulatorOptions& options, platform::Files& files,
                                           const std::string& dataFolder) {
    rq::FMDU fmdu(files, dataFolder);
    std::vector<std::vector<uint8_t>> images;
    const rq::TPodType& pod = rq::PodCatalogue()[options.rqPodRow];
    std::vector<uint8_t> monitor;
    for (const std::string& name : EntryNames(files.ReadAll(fmdu.FmdPath()).value_or(std::vector<uint8_t>()))) {
        int32_t n = fmdu.LoadFmdEntry(name);
        if (n <= 0) continue;
        std::vector<uint8_t> bytes(fmdu.EntryData(), fmdu.EntryData() + n);
        if (name == pod.MonitorKey) monitor = bytes;
        images.push_back(std::move(bytes));
    }
    if (monitor.size() > rq::kMonitorImageLimit) monitor.resize(rq::kMonitorImageLimit);
    model.ExpectMonitor(monitor);
    model.ExpectAnyFpgaImage(std::move(images));
    std::optional<RqUsbMonitor> usb;
    if (options.rq.familyDigit == 2) {
        for (const char* key : {pod.MonitorKey.c_str(), rq::kFallbackMonitorKey}) {
            int32_t n = fmdu.LoadFmdEntry(key);
            if (n <= 0) continue;
            const int32_t kept = std::min<int32_t>(n, rq::kCypressFirmwareLimit);
            usb = RqUsbMonitor{std::vector<uint8_t>(fmdu.EntryData(), fmdu.EntryData() + kept), pod.MonitorVersion};
            break;
        }
    }
    if (options.rqCurrent) model.MakeCurrent(CurrentKey(options, pod), pod.MonitorKey, pod.PodCode, pod.MonitorVersion);
    return usb;
}

}  // namespace sim

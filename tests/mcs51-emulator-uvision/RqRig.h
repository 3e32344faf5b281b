// The RQ command set wired to the simulated RQ emulator, over the pipe path and over the Cypress
// path, with a clock and seams that write one trace of what the driver did: pipe opens, writes,
// reads and closes, CyUSB calls, and every pause.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "link/emulator/EmulatorPipeLink.h"
#include "link/common/LittleEndian.h"
#include "link/probe/USBCypress.h"
#include "mcs51-emulator-uvision/USBU2.h"
#include "mcs51-emulator-uvision/UUSB.h"
#include "mcs51-emulator-uvision/umessage.h"
#include "platform/CodePage.h"
#include "platform/Lock.h"
#include "platform/NamedEvents.h"
#include "sim/ProbeSim.h"
#include "sim/emulator/EmulatorSim.h"
#include "sim/emulator/RqCypressPort.h"
#include "sim/common/MemoryEntries.h"
#include "sim/emulator/RqModel.h"

namespace rqtest {

using Bytes = std::vector<uint8_t>;

// The container entries the RQ tests stand in for RQ.FMD.
using FakeEntries = sim::MemoryEntries<rq::FmdEntrySource, rq::kFmdEntryBufferSize>;

inline std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// One trace of everything the driver did at its seams.
struct TraceLog {
    std::vector<std::string> lines;
    void Add(const std::string& line) { lines.push_back(line); }
};

class TracingClock : public platform::Clock {
public:
    explicit TracingClock(TraceLog& log) : log_(log) {}
    void SleepMs(uint32_t ms) override {
        log_.Add("wait " + std::to_string(ms));
        now_ += ms;
    }
    uint32_t TickCount() override { return now_; }
    uint32_t Now() const { return now_; }

private:
    TraceLog& log_;
    uint32_t now_ = 0;
};

// The emulator's pipes as the driver uses them, each call traced; a write pipe that does not open
// and a first identify answer other than the emulator's can be injected.
class TracingPipes : public platform::EmulatorPipes {
public:
    TracingPipes(platform::EmulatorPipes& inner, TraceLog& log) : inner_(inner), log_(log) {}
    bool writePipeFails = false;
    std::string firstIdentifyAnswer;  // empty: the emulator's own

    platform::PipeHandle OpenWritePipe() override {
        platform::PipeHandle h = writePipeFails ? platform::kInvalidPipe : inner_.OpenWritePipe();
        log_.Add("open-write " + Handle(h));
        return h;
    }
    platform::PipeHandle OpenReadPipe() override {
        platform::PipeHandle h = inner_.OpenReadPipe();
        log_.Add("open-read " + Handle(h));
        return h;
    }
    bool Write(platform::PipeHandle h, const uint8_t* data, uint32_t length, uint32_t& written) override {
        identify_ = length > 0 && data[0] == 1;
        bool ok = inner_.Write(h, data, length, written);
        log_.Add("write " + Handle(h) + " command " + std::to_string(length ? data[0] : -1) + (ok ? "" : " failed"));
        return ok;
    }
    bool Read(platform::PipeHandle h, uint8_t* data, uint32_t length, uint32_t& got) override {
        bool ok = inner_.Read(h, data, length, got);
        if (ok && got == length && identify_ && !firstIdentifyAnswer.empty()) {
            std::copy(firstIdentifyAnswer.begin(), firstIdentifyAnswer.end(), data);
            firstIdentifyAnswer.clear();
        }
        if (got == length) identify_ = false;
        std::string line = "read " + Handle(h) + " " + std::to_string(got);
        if (got >= 2 && data[0] >= 'A' && data[0] <= 'Z') line += " " + std::string(data, data + 2);
        log_.Add(line + (ok ? "" : " failed"));
        return ok;
    }
    void Close(platform::PipeHandle h) override {
        inner_.Close(h);
        log_.Add("close " + Handle(h));
    }

private:
    static std::string Handle(platform::PipeHandle h) { return h == platform::kInvalidPipe ? "-1" : Hex(static_cast<uint32_t>(h)); }
    platform::EmulatorPipes& inner_;
    TraceLog& log_;
    bool identify_ = false;
};

// The CyUSB seam, each call traced: hardware-id reads, bulk transfers (the command or primitive
// byte and the length) and the firmware loader's writes (FX2 address and length).
class TracingPort : public platform::CyUsbPort {
public:
    TracingPort(platform::CyUsbPort& inner, TraceLog& log) : inner_(inner), log_(log) {}
    platform::FindResult FindFirstInterface(const platform::Guid& g, std::string& path) override {
        return inner_.FindFirstInterface(g, path);
    }
    platform::DeviceHandle Open(const std::string& path) override { return inner_.Open(path); }
    void Close(platform::DeviceHandle h) override { inner_.Close(h); }
    std::string LastErrorText() override { return inner_.LastErrorText(); }
    std::string HardwareId(const platform::Guid& g) override {
        std::string id = inner_.HardwareId(g);
        log_.Add("hardware-id " + id);
        return id;
    }
    bool IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out,
                   uint32_t outLength, uint32_t& returned) override {
        const uint8_t* header = static_cast<const uint8_t*>(in);
        bool ok = inner_.IoControl(h, code, in, inLength, out, outLength, returned);
        std::string line;
        if (code == tslink::kCyUsbBulkTransfer && header && header[13] == tslink::kProbeWriteEndpoint)
            line = "bulk-out " + Hex(static_cast<uint8_t*>(out)[0]) + " " + std::to_string(outLength);
        else if (code == tslink::kCyUsbBulkTransfer)
            line = "bulk-in " + std::to_string(returned);
        else
            line = "fx2 " + Hex(static_cast<uint32_t>(header[2] | header[3] << 8)) + " " +
                   std::to_string(inLength - tslink::kCyUsbHeaderSize);
        log_.Add(line + (ok ? "" : " failed"));
        return ok;
    }

private:
    platform::CyUsbPort& inner_;
    TraceLog& log_;
};

class RecordedSteps : public tslink::ProgressSteps {
public:
    void ShowProgress(uint16_t n, const std::string& caption) override {
        captions.push_back(caption);
        steps = n;
    }
    void StepProgress() override { ++stepped; }
    void CloseProgress() override { ++closed; }
    std::vector<std::string> captions;
    uint16_t steps = 0;
    int stepped = 0;
    int closed = 0;
};

// Deterministic bytes, different for each seed.
inline Bytes Pattern(size_t n, uint32_t seed) {
    Bytes out(n);
    uint32_t x = seed * 2654435761u + 12345;
    for (uint8_t& b : out) {
        x = x * 1103515245u + 12345;
        b = static_cast<uint8_t>(x >> 16);
    }
    return out;
}

// What every rig has: the trace, the clock, the link lock, the entries, the message table and
// the progress display.
struct RigBase {
    TraceLog log;
    TracingClock clock{log};
    platform::RecursiveLock lock;
    FakeEntries entries;
    platform::FixedCodePage codePage{1252};
    tslink::Messages messages{rq::RqMessageTable(), codePage};
    RecordedSteps progress;

    void SetPodRow(rq::UUSB& uusb, int row) {
        rq::RqProject project = uusb.Project();
        project.podIndex = row - 1;
        uusb.SetProject(project);
    }
};

// The pipe path: the model behind the emulator simulator's pipes.
struct PipeRig : RigBase {
    sim::RqModel model;
    sim::EmulatorSimulator emulator{model};
    TracingPipes pipes{emulator, log};
    tslink::EmulatorPipeLink link{pipes, clock, lock, tslink::kRqPipeParams};
    rq::UUSB uusb{link, entries, messages, progress, clock};

    explicit PipeRig(const sim::RqSetup& setup = {}, int podRow = 3) : model(setup) { SetPodRow(uusb, podRow); }
    // Opens the link and forgets the open's traffic.
    void Open() {
        link.OpenEmulatorLink();
        ASSERT_FALSE(link.EmulatorLinkError());
        emulator.ResetRecord();
        log.lines.clear();
    }
    std::vector<Bytes> Requests() const { return emulator.Requests(); }
};

// The Cypress path: the model behind the FX2 at the CyUSB seam.
struct CypressRig : RigBase {
    static constexpr uint8_t kMonitorVersion = 0x30;
    sim::RqModel model;
    sim::ProbeSimulator fx2;
    sim::RqCypressPort device{fx2, model};
    TracingPort port{device, log};
    platform::FakeNamedEvents events;
    std::vector<std::string> boxes;
    tslink::USBCypress usb{port, clock, [this](const std::string& t) { boxes.push_back(t); }, tslink::kEmulatorCyUsb,
                           &events};
    sim::EmulatorSimulator noPipes{model};
    tslink::EmulatorPipeLink link{noPipes, clock, lock, tslink::kRqPipeParams};
    rq::UUSB uusb{link, entries, messages, progress, clock};
    rq::USBU2 usbu2{uusb, usb, entries};
    rq::TPodType pod;

    explicit CypressRig(const sim::RqSetup& setup = Tora(), int podRow = 56) : model(setup) {
        noPipes.SetPipesPresent(false);
        SetPodRow(uusb, podRow);
        pod.MonitorKey = "MTR51";
        pod.MonitorVersion = kMonitorVersion;
    }
    static sim::RqSetup Tora() {
        sim::RqSetup s;
        s.modelCode = 16;
        s.familyDigit = 2;
        s.pod = sim::RqPod::Trainer;
        s.podCode = 40;
        return s;
    }
    // The FX2 takes this image as a monitor of that version.
    void Firmware(const std::string& name, const Bytes& image, uint8_t version) {
        entries.entries[name] = image;
        device.AcceptMonitorFirmware(Bytes(image.begin(), image.begin() + std::min<size_t>(image.size(), 8176)),
                                     version);
    }
    // Opens the Cypress path with the monitor already running and forgets the traffic.
    void Open() {
        device.SetMonitorRunning(kMonitorVersion);
        usbu2.OpenCypressEmulator(pod);
        ASSERT_FALSE(link.EmulatorLinkError());
        ASSERT_TRUE(link.CypressPathActive());
        device.ResetRecord();
        log.lines.clear();
    }
};

}  // namespace rqtest

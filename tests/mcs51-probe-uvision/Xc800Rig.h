// TS_XC800's driver object as uVision drives it, on the simulated probe and XC800, with a
// thread-safe fake clock, JTAG.INI held in memory and a host that records boxes, posts and
// commands; and the run-control checks both 8051 probe drivers' rigs go through.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/probe/USBCypress.h"
#include "mcs51-probe-uvision/dll/Xc800Deliverable.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "sim/ProbeSim.h"
#include "sim/xc800/Xc800Target.h"
#include "tests/common/MemoryFiles.h"
#include "tests/common/RecordingHost.h"
#include "ui/Form.h"

namespace xc800test {

constexpr uintptr_t kWindow = 0x5150;
constexpr uint32_t kMessageNumber = 0x470;
constexpr const char* kUvPath = "C:\\Keil\\C51\\BIN";
constexpr const char* kJtagIni = "C:\\Keil\\C51\\JTAG.INI";

// Time that passes only when the driver waits; safe to use from the run's and the stop's threads.
class LockedClock : public platform::Clock {
public:
    void SleepMs(uint32_t ms) override {
        std::function<void(uint32_t)> hook;
        {
            std::lock_guard<std::mutex> hold(lock_);
            now_ += ms;
            waits_.push_back(ms);
            hook = onSleep;
        }
        if (hook) hook(ms);
    }
    // Called in the sleeping thread after each wait (set it before the run it watches).
    std::function<void(uint32_t ms)> onSleep;
    uint32_t TickCount() override {
        std::lock_guard<std::mutex> hold(lock_);
        return now_;
    }
    std::vector<uint32_t> Waits() {
        std::lock_guard<std::mutex> hold(lock_);
        return waits_;
    }

private:
    std::mutex lock_;
    uint32_t now_ = 0;
    std::vector<uint32_t> waits_;
};

using MemoryFiles = hosttest::MemoryFiles;

using RecordingUi = hosttest::RecordingUi;
using RecordingWindow = hosttest::RecordingWindow;

// Program bytes for the simulated flash.
struct Program {
    uint16_t address;
    std::vector<uint8_t> bytes;
};

// The host's calls the 8051 probe drivers' test rigs make, on the rig's driver, target, probe
// (with its record of requests) and breakpoint list (head, nodes).
template <class Rig>
struct Mcs51HostCalls {
    Rig& self() { return static_cast<Rig&>(*this); }

    // The rig whose Callback answers the host's callback.
    static Rig*& Current() {
        static Rig* current = nullptr;
        return current;
    }

    void Options(const std::string& options) {
        tslink::TUvOptionsBlock block{};
        std::snprintf(block.pathText, sizeof block.pathText, "%s", kUvPath);
        std::snprintf(block.optionText, sizeof block.optionText, "%s", options.c_str());
        self().driver.EnumUv351(&block, 2);
    }
    // uVision's opening calls: the options enumerated, then its window, breakpoint list, pc
    // variable, message number and callback (the rig's Callback).
    void OpenAsHost(const std::string& options) {
        Current() = &self();
        Options(options);
        auto& driver = self().driver;
        driver.AG_Init(tslink::kAgHostWindow, reinterpret_cast<void*>(kWindow));
        driver.AG_Init(tslink::kAgBreakpointList, &self().head);
        driver.AG_Init(tslink::kAgPcVariable, &self().pcVariable);
        driver.AG_Init(tslink::kAgMessageNumber, reinterpret_cast<void*>(uintptr_t(kMessageNumber)));
        driver.AG_Init(tslink::kAgHostCallback, reinterpret_cast<void*>(&Rig::Callback));
    }
    uint32_t Connect() { return self().driver.AG_Init(tslink::kAgConnectGroup, nullptr); }
    void Load(const Program& p) { self().target.LoadImage(p.address, p.bytes); }

    uint32_t Read(uint32_t address, std::vector<uint8_t>& bytes, uint32_t code = 1) {
        tslink::TAgMemAccRecord record{address, 0};
        return self().driver.AG_MemAcc(code, bytes.data(), &record, uint32_t(bytes.size()));
    }
    std::vector<uint8_t> Read(uint32_t address, size_t length) {
        std::vector<uint8_t> bytes(length, 0x5A);
        Read(address, bytes);
        return bytes;
    }
    uint32_t Write(uint32_t address, std::vector<uint8_t> bytes, uint32_t code = 2) {
        tslink::TAgMemAccRecord record{address, 0};
        return self().driver.AG_MemAcc(code, bytes.data(), &record, uint32_t(bytes.size()));
    }
    uint32_t Reg(uint32_t number) {
        uint32_t value = 0xDEAD;
        self().driver.AG_RegAcc(1, number, &value);
        return value;
    }
    uint32_t SetReg(uint32_t number, uint32_t value) { return self().driver.AG_RegAcc(2, number, &value); }

    void AddBreakpoint(uint32_t address, uint32_t count = 1) {
        self().nodes.push_back(tslink::TUvBreakpoint{});
        tslink::TUvBreakpoint& node = self().nodes.back();
        node.flags = tslink::kBpEnabled | tslink::kBpExecution;
        node.address = address;
        node.count = count;
        tslink::TUvBreakpoint** tail = &self().head;
        while (*tail) tail = &(*tail)->next;
        *tail = &node;
        self().driver.AG_BreakFunc(1, 0, &node.address, &node);
        self().driver.AG_Init(tslink::kAgBreakpointsChanged1, nullptr);
    }
    void ClearBreakpoints() {
        self().head = nullptr;
        self().nodes.clear();
        self().driver.AG_Init(tslink::kAgBreakpointsChanged1, nullptr);
    }
    uint32_t Go() { return self().driver.AG_GoStep(tslink::kGoRun, 0, nullptr); }
    uint32_t Step(uint32_t n) { return self().driver.AG_GoStep(tslink::kGoStep, n, nullptr); }
    uint32_t GoUntil(uint32_t address) { return self().driver.AG_GoStep(tslink::kGoUntil, 0, &address); }

    // The requests of one command code on the wire since the last ResetRecord.
    std::vector<std::vector<uint8_t>> Requests(uint8_t code) {
        std::vector<std::vector<uint8_t>> out;
        for (auto& r : self().probe.Requests())
            if (!r.empty() && r[0] == code) out.push_back(r);
        return out;
    }
};

// Code is flash, which only the flash download programs: a plain code write (AG_MemAcc 2 into
// code) is read back. Bytes the flash does not hold answer write error 5 with the record at the
// first of them, the flash and what reads show unchanged; bytes it already holds answer 0. A
// download's write (code 3) is a record the flash download programs later: it answers 0.
template <class Rig>
void ExpectCodeWritesToBeReadBack() {
    const std::vector<uint8_t> program = {0x74, 0x11, 0x04, 0x80, 0xFD};
    struct Case {
        const char* what;
        uint32_t code, address;
        std::vector<uint8_t> bytes;
        uint32_t result, error;
    } cases[] = {
        {"a write into code", 2, 0xFF000000, {0x00, 0x00}, 5, 0xFF000000},
        {"a write past the bytes the flash holds", 2, 0xFF000001, {0x11, 0x00}, 5, 0xFF000002},
        {"the bytes the flash holds", 2, 0xFF000002, {0x04, 0x80, 0xFD}, 0, 0},
        {"a download record", 3, 0x00000000, {0x00}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.Load({0x0000, program});
        ASSERT_EQ(rig.Connect(), 0u);
        std::vector<uint8_t> bytes = c.bytes;
        tslink::TAgMemAccRecord record{c.address, 0};
        EXPECT_EQ(rig.driver.AG_MemAcc(c.code, bytes.data(), &record, uint32_t(bytes.size())), c.result);
        EXPECT_EQ(record.error, c.error);
        for (uint16_t a = 0; a < program.size(); ++a) EXPECT_EQ(rig.target.PeekCode(a), program[a]);
        EXPECT_EQ(rig.Read(0xFF000000, program.size()), program);
    }
}

// A breakpoint counted 3 in a loop, on a chip that matches at the resume address and on one that
// does not: each pass moves the program, so the go stops on the third pass with the program's own
// counter at 2, and the next go steps off the breakpoint and stops on the next pass.
template <class Rig>
void ExpectACountedBreakpointToStopOnItsThirdPass() {
    constexpr uint32_t kPc = 0x500;
    for (bool match : {true, false}) {
        SCOPED_TRACE(match);
        Rig rig;
        rig.target.SetResumeMatch(match);
        // mov 30h,#0; loop: inc 30h; sjmp loop
        rig.Load({0x0000, {0x75, 0x30, 0x00, 0x05, 0x30, 0x80, 0xFC}});
        ASSERT_EQ(rig.Connect(), 0u);
        rig.AddBreakpoint(0xFF000003, 3);
        rig.Go();
        EXPECT_EQ(rig.Reg(kPc), 0xFF000003u);
        EXPECT_EQ(rig.target.Pc(), 0x0003);
        EXPECT_EQ(rig.target.PeekIram(0x30), 2);
        const uint64_t before = rig.target.InstructionCount();
        rig.Go();
        EXPECT_EQ(rig.Reg(kPc), 0xFF000003u);
        EXPECT_EQ(rig.target.PeekIram(0x30), 3);
        EXPECT_EQ(rig.target.InstructionCount() - before, 2u);
        EXPECT_TRUE(rig.target.Faults().empty());
    }
}

// A stop that arrives before the go has started the core (from another thread, while the warning
// of a go with five breakpoints is up), on a chip that matches at the resume address and on one
// that does not: the go halts the core it starts at once, so nothing executes and the pc is where
// the target stands (the reset vector, not one below it); the next go runs the program. loop: a
// program that sets ACC to acc and reaches loopFirst.
template <class Rig>
void ExpectAStopBeforeTheCoreStartsToLeaveTheTruePc(const Program& loop, uint32_t loopFirst, uint32_t acc) {
    constexpr uint32_t kCode = 0xFF000000, kPc = 0x500, kAcc = 20;
    for (bool match : {true, false}) {
        SCOPED_TRACE(match);
        Rig rig;
        rig.target.SetResumeMatch(match);
        rig.Load(loop);
        ASSERT_EQ(rig.Connect(), 0u);
        for (uint32_t at : {0x0100u, 0x0200u, 0x0300u, 0x0400u, 0x0500u}) rig.AddBreakpoint(kCode | at);
        std::atomic<uint32_t> stopResult{0};
        rig.ui.whileBoxShown = [&] {
            std::thread stopper([&] { stopResult = rig.driver.AG_GoStep(tslink::kGoStop, 0, nullptr); });
            stopper.join();
        };
        const uint64_t before = rig.target.InstructionCount();
        EXPECT_EQ(rig.Go(), 0u);
        EXPECT_EQ(stopResult.load(), 1u);
        EXPECT_EQ(rig.ui.Boxes().size(), 1u);
        EXPECT_TRUE(rig.target.Halted());
        EXPECT_EQ(rig.target.InstructionCount(), before);
        EXPECT_EQ(rig.target.Pc(), 0x0000);
        EXPECT_EQ(rig.Reg(kPc), kCode | 0x0000);
        EXPECT_EQ(rig.pcVariable, kCode | 0x0000);
        rig.ui.whileBoxShown = nullptr;
        rig.ClearBreakpoints();
        rig.AddBreakpoint(kCode | loopFirst);
        rig.Go();
        EXPECT_EQ(rig.Reg(kPc), kCode | loopFirst);
        EXPECT_EQ(rig.target.Pc(), loopFirst);
        EXPECT_EQ(rig.Reg(kAcc), acc);
        EXPECT_TRUE(rig.probe.Faults().empty());
        EXPECT_TRUE(rig.target.Faults().empty());
    }
}

// The simulated probe as the driver's CyUSB seam, with a hook at the start of each exchange that
// sends a request (never between a request and the read of its reply): where a second thread of
// the host gets the probe between two exchanges of a run. The hook sees the request about to go
// out; the probe layer's buffer is kept across it.
class HookedProbePort : public platform::CyUsbPort {
public:
    explicit HookedProbePort(sim::ProbeSimulator& probe) : probe_(probe) {}
    // u2: the driver's probe layer (its buffer); beforeRequest: called with the request bytes.
    void Hook(tslink::USBU2& u2, std::function<void(const uint8_t* request)> beforeRequest) {
        u2_ = &u2;
        hook_ = std::move(beforeRequest);
    }
    platform::FindResult FindFirstInterface(const platform::Guid& guid, std::string& path) override {
        if (hook_ && u2_ && !readPending_ && !inHook_) {
            uint8_t* buffer = u2_->TProbeBuffer();
            std::vector<uint8_t> kept(buffer, buffer + tslink::USBU2::kProbeBufferSize);
            inHook_ = true;
            hook_(buffer + tslink::USBU2::kRequestOffset);
            inHook_ = false;
            std::copy(kept.begin(), kept.end(), buffer);
        }
        return probe_.FindFirstInterface(guid, path);
    }
    platform::DeviceHandle Open(const std::string& path) override { return probe_.Open(path); }
    bool IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out,
                   uint32_t outLength, uint32_t& returned) override {
        const bool ok = probe_.IoControl(h, code, in, inLength, out, outLength, returned);
        const auto* header = static_cast<const uint8_t*>(in);
        if (code == tslink::kCyUsbBulkTransfer && inLength >= tslink::kCyUsbHeaderSize && !inHook_)
            readPending_ =
                ok && header[offsetof(tslink::TCyUsbTransferHeader, endpointAddress)] == tslink::kProbeWriteEndpoint;
        return ok;
    }
    void Close(platform::DeviceHandle h) override { probe_.Close(h); }
    std::string LastErrorText() override { return probe_.LastErrorText(); }

private:
    sim::ProbeSimulator& probe_;
    tslink::USBU2* u2_ = nullptr;
    std::function<void(const uint8_t*)> hook_;
    bool readPending_ = false;
    bool inHook_ = false;
};

struct Xc800Rig : Mcs51HostCalls<Xc800Rig> {
    sim::Xc800Target target;
    sim::ProbeSimulator probe;
    HookedProbePort port{probe};
    LockedClock clock;
    platform::FixedCodePage codePage{1252};
    MemoryFiles files;
    RecordingUi ui;
    RecordingWindow window{kWindow, kMessageNumber};
    xc800::Xc800Deliverable deliverable{xc800::DriverSeams{port, clock, codePage, files, ui, window}};
    xc800::Xc800Driver& driver = deliverable.Driver();

    tslink::TUvBreakpoint* head = nullptr;
    std::deque<tslink::TUvBreakpoint> nodes;
    uint32_t pcVariable = 0;
    std::mutex commandLock;
    std::vector<std::string> commands;
    // The download records HostCallback 15 hands out (the end record last), and the progress seen.
    std::vector<tslink::TUvDownloadRecord> records;
    std::vector<std::vector<uint8_t>> recordData;
    std::vector<int32_t> progress;

    static void* Callback(int32_t code, void* argument) {
        Xc800Rig* rig = Current();
        if (!rig) return nullptr;
        if (code == tslink::kHostCommand && argument) {
            std::lock_guard<std::mutex> hold(rig->commandLock);
            rig->commands.push_back(static_cast<const char*>(argument));
        }
        if (code == tslink::kHostProgress && argument) {
            auto* p = static_cast<tslink::TUvProgress*>(argument);
            if (p->job == tslink::kProgressSet) rig->progress.push_back(p->percent);
        }
        if (code == tslink::kHostNextDownloadRecord && !rig->records.empty()) {
            auto* previous = static_cast<tslink::TUvDownloadRecord*>(argument);
            if (!previous) return &rig->records.front();
            const size_t next = size_t(previous - rig->records.data()) + 1;
            return &rig->records[std::min(next, rig->records.size() - 1)];
        }
        return nullptr;
    }
    // The records of a load (start, bytes), as the host hands them out.
    void SetRecords(const std::vector<Program>& load) {
        recordData.clear();
        records.clear();
        uint32_t total = 0;
        for (const Program& p : load) total += uint32_t(p.bytes.size());
        for (const Program& p : load) recordData.push_back(p.bytes);
        for (size_t i = 0; i < load.size(); ++i)
            records.push_back({load[i].address, uint32_t(recordData[i].size()), recordData[i].data(), total});
        records.push_back({0, 0, nullptr, total});
    }

    // options: the project's option string (manual configuration with the 24 KB part's IDCODE by
    // default).
    explicit Xc800Rig(sim::Xc800Variant variant = sim::Xc800Variant::Flash24k,
                      const std::string& options = "-O0 -H00(10122083)")
        : target(variant) {
        probe.attach(&target);
        files.Put(kJtagIni,
                  "0x10122083, XC886 24K, XC886, 8\r\n0x100F5083, XC866 12K, XC866, 8\r\n"
                  "0x10138083, XC866 4K, XC866, 8\r\n0x0018B083, XC167, XC166, 8\r\n");
        OpenAsHost(options);
    }
    ~Xc800Rig() { Current() = nullptr; }

    // The one-byte writes (command 37) on the wire, as (probe address, byte).
    std::vector<std::pair<uint32_t, uint8_t>> ByteWrites() {
        std::vector<std::pair<uint32_t, uint8_t>> out;
        for (auto& r : Requests(37))
            if (r.size() == 7 && r[5] == 1) out.emplace_back(uint32_t(r[1] | r[2] << 8 | r[3] << 16 | r[4] << 24), r[6]);
        return out;
    }
};

}  // namespace xc800test

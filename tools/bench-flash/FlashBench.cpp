// USB exchanges of a flash download of 64 KB on the simulated board (erase the touched sectors,
// program, verify), against the least number the protocol allows: every byte moved once in
// 224-byte blocks, and each algorithm call made of one core-state write, one start, one status
// poll, one debug entry and one core-state read. Counts, never time. Exits 1 when the download
// fails or the flash does not hold the data.
#include <cstdio>
#include <map>
#include <vector>

#include "arm7-uvision/Arm7Driver.h"
#include "arm7-uvision/FlashDownload.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "sim/ProbeSim.h"
#include "sim/arm7/Arm7Board.h"
#include "ui/ScriptedBackend.h"

namespace {

constexpr uint32_t kBytes = 0x10000;
constexpr uint32_t kBlock = 224;
constexpr uint32_t kExchangesPerCommand = 2;  // request out, reply in
constexpr uint32_t kCommandsPerCall = 5;      // write state, start, poll, enter debug, read state

struct QuietWindow : arm7::HostWindow {
    void Post(uintptr_t, uint32_t, uintptr_t, intptr_t) override {}
    intptr_t Send(uintptr_t, uint32_t, uintptr_t, intptr_t) override { return 0; }
};

std::vector<tslink::TUvDownloadRecord> g_records;

void* Callback(int32_t code, void* argument) {
    if (code != tslink::kHostNextDownloadRecord) return nullptr;
    auto* previous = static_cast<tslink::TUvDownloadRecord*>(argument);
    return previous ? previous + 1 : g_records.data();
}

const char* CommandName(uint8_t code) {
    switch (code) {
        case tslink::kCmdWriteIceRegister: return "write ICE register";
        case tslink::kCmdReadCoreState: return "read core state";
        case tslink::kCmdWriteCoreState: return "write core state";
        case tslink::kCmdReadHaltStatus: return "read halt status";
        case tslink::kCmdStartCore: return "start core";
        case tslink::kCmdRequestHalt: return "request halt";
        case tslink::kCmdEnterDebug: return "enter debug";
        case tslink::kCmdReadMemoryBlock: return "read memory block";
        case tslink::kCmdWriteMemoryBlock: return "write memory block";
        default: return "other";
    }
}

}  // namespace

int main() {
    sim::Arm7Board board;
    sim::ProbeSimulator probe;
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    ui::ScriptedBackend boxes;
    QuietWindow window;
    probe.attach(&board);
    probe.SetFirmwareRunning(true);
    files.MapDrive('C', TS_UV_PATH);
    arm7::Arm7Driver driver(arm7::DriverSeams{probe, clock, codePage, files, boxes, window});
    arm7::Arm7FlashDownload flash(driver);
    flash.Install();
    arm7::TDriverSettings& s = driver.Settings().settings;
    s.devices[0].idcode = int32_t(sim::Arm7Board::kIdcode);
    s.algorithmDir = "C:\\Flash";
    s.crystal = 12000000;
    s.algoRamStart = 0x40000000;
    s.algoRamSize = 0x2000;
    s.ranges[0].name = "BOARD256";
    s.ranges[0].size = int32_t(sim::Arm7Board::kFlashSize);
    driver.AG_Init(0x30A, reinterpret_cast<void*>(uintptr_t(1)));
    driver.AG_Init(0x312, reinterpret_cast<void*>(&Callback));
    if (driver.AG_Init(0x100, nullptr) != 0) {
        std::printf("flash bench: no connect\n");
        return 1;
    }

    std::vector<uint8_t> data(kBytes);
    for (uint32_t i = 0; i < kBytes; ++i) data[i] = uint8_t(i * 131 + (i >> 8));
    g_records = {{0, kBytes, data.data(), kBytes}, {0, 0, nullptr, kBytes}};

    struct Phase {
        const char* name;
        int32_t flags;
    } phases[] = {
        {"erase + program 64 KB", arm7::kFlashEraseSectors | arm7::kFlashProgram},
        {"verify 64 KB", arm7::kFlashVerify},
    };
    bool ok = true;
    for (const Phase& p : phases) {
        s.flashFlags = p.flags;
        probe.ResetRecord();
        const uint32_t runsBefore = flash.Algo().Runs(), pollsBefore = flash.Algo().Polls();
        ok &= driver.AG_Init(0x313, nullptr) == 0 && driver.AG_Init(0x314, nullptr) == 0;
        const size_t exchanges = probe.ControlCalls();
        const uint32_t calls = flash.Algo().Runs() - runsBefore;
        const uint32_t polls = flash.Algo().Polls() - pollsBefore;
        std::map<uint8_t, size_t> commands;
        for (const auto& r : probe.Requests())
            if (!r.empty()) ++commands[r[0]];
        // The least: the data once in blocks, and each call with a single poll.
        const uint32_t blocks = (kBytes + kBlock - 1) / kBlock;
        const uint32_t least = kExchangesPerCommand * (blocks + calls * kCommandsPerCall);
        std::printf("%-24s %7zu USB exchanges (least the protocol allows: %u = %u data blocks of %u bytes"
                    " + %u algorithm calls x %u commands, 2 exchanges each); %u status polls\n",
                    p.name, exchanges, least, blocks, kBlock, calls, kCommandsPerCall, polls);
        for (auto [code, n] : commands) std::printf("    %-20s %6zu\n", CommandName(code), n);
    }
    ok &= board.Peek(0, kBytes) == data;
    if (!ok) std::printf("flash bench: the download failed\n");
    return ok ? 0 : 1;
}

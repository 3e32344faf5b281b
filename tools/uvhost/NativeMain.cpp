// uvhost on this machine: the TS_ARM export layer linked in, its seams bound to the simulated
// probe and the simulated ARM7 board. Time passes as the board executes: a stop-after of MS
// milliseconds fires once the core has run MS thousand instructions (a 1 MHz core).
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "arm7-uvision/dll/Deliverable.h"
#include "arm7-uvision/dll/Exports.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "sim/ProbeSim.h"
#include "sim/arm7/Arm7Board.h"
#include "tools/uvhost/UvHost.h"
#include "ui/Form.h"

namespace {

constexpr uint32_t kInstructionsPerMs = 1000;
constexpr uintptr_t kWindow = 0x1000A;
constexpr uint32_t kMessageNumber = 0x0400 + 0x70;

class HostWindowToUvHost : public platform::HostWindow {
public:
    void Post(uintptr_t, uint32_t, uintptr_t wParam, intptr_t lParam) override {
        if (auto* host = uvhost::UvHost::Current()) host->OnWindowMessage(wParam, lParam);
    }
    intptr_t Send(uintptr_t, uint32_t, uintptr_t wParam, intptr_t lParam) override {
        if (auto* host = uvhost::UvHost::Current()) host->OnWindowMessage(wParam, lParam);
        return 0;
    }
};

// Boxes are printed and answered with their first button; forms are confirmed.
class BoxesToUvHost : public ui::Backend {
public:
    int ShowModal(ui::Form&) override { return ui::mrOk; }
    void Show(ui::Form&) override {}
    void Hide(ui::Form&) override {}
    int ShowBox(ui::BoxKind, ui::BoxButtons buttons, const std::string&, const std::string& text) override {
        if (auto* host = uvhost::UvHost::Current()) host->OnBox(text);
        return buttons == ui::BoxButtons::Yes || buttons == ui::BoxButtons::YesNo ? ui::mrYes : ui::mrOk;
    }
};

struct NativeBoard {
    sim::Arm7Board board;
    sim::ProbeSimulator probe;
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    BoxesToUvHost boxes;
    HostWindowToUvHost window;
    std::unique_ptr<arm7::Arm7Deliverable> deliverable;
};

NativeBoard* g_board = nullptr;

}  // namespace

namespace arm7 {
Arm7Deliverable& TheDeliverable() { return *g_board->deliverable; }
}  // namespace arm7

int main(int argc, char** argv) {
    uvhost::Options options;
    std::string error;
    if (!uvhost::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    if (options.driver != "TS_ARM" && options.driver != "TS_ARM.dll") {
        std::cerr << "uvhost: this build carries the driver TS_ARM only\n";
        return 1;
    }
    char* real = realpath(options.uvPath.c_str(), nullptr);
    if (!real) {
        std::cerr << "uvhost: no folder " << options.uvPath << '\n';
        return 1;
    }
    std::string uvPath = real;
    std::free(real);

    auto board = std::make_unique<NativeBoard>();
    g_board = board.get();
    board->codePage.Set(options.chinese ? 936 : 1252);
    board->files.MapDrive('C', "/");
    options.hostUvPath = board->files.WindowsPath(uvPath);
    board->probe.attach(&board->board);
    if (options.failExchange) board->probe.FailExchangeAt(size_t(options.failExchange));
    board->deliverable = std::make_unique<arm7::Arm7Deliverable>(arm7::DriverSeams{
        board->probe, board->clock, board->codePage, board->files, board->boxes, board->window});

    uvhost::Platform platform;
    platform.exports = arm7::Exports();
    platform.window = kWindow;
    platform.messageNumber = kMessageNumber;
    platform.codePage = board->codePage.GetACP();
    sim::Arm7Board* core = &board->board;
    platform.waitBeforeStop = [core](uint32_t ms, const std::atomic<bool>& goDone) {
        while (core->Halted() && !goDone) std::this_thread::yield();
        uint64_t until = core->InstructionCount() + uint64_t(ms) * kInstructionsPerMs;
        while (core->InstructionCount() < until && !goDone) std::this_thread::yield();
    };

    uvhost::UvHost host(options, platform, std::cout);
    host.Start();
    int status = host.RunScript(options.script);
    // Protocol faults of the simulated probe (overlapping exchanges, malformed requests) fail the run.
    for (const std::string& fault : board->probe.Faults()) {
        std::cerr << "uvhost: probe fault: " << fault << '\n';
        status = 1;
    }
    return status;
}

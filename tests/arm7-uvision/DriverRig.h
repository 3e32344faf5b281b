// TS_ARM's driver object as uVision drives it, on the simulated probe and ARM7 board, with a
// fake clock and a host that records every box, window message and callback.
#pragma once
#include <cstdint>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "arm7-uvision/Arm7Driver.h"
#include "arm7/Arm7Messages.h"
#include "link/probe/ArmMessageTable.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "sim/ProbeSim.h"
#include "sim/arm7/Arm7Board.h"
#include "tests/common/ProbeRigCalls.h"
#include "tests/common/RecordingHost.h"
#include "ui/Form.h"

namespace arm7test {

// Addresses of the board program (tools/uvhost/demo/board.S).
constexpr uint32_t kStart = 0x40000000;
constexpr uint32_t kFirst = 0x40000020;
constexpr uint32_t kSecond = 0x40000040;
constexpr uint32_t kThumbCode = 0x40000080;
constexpr uint32_t kBackInArm = 0x400000A0;
constexpr uint32_t kSpin = 0x400000C0;

using hosttest::kMessageNumber;
using hosttest::kWindow;
// The manual device 0 carries the board's IDCODE.
inline const char* kManualOptions = "-O0 -G00(\"ARM7TDMI\") -H00(4F1F0F0F) -D00(00000080)";

using hosttest::RecordingUi;
using hosttest::RecordingWindow;

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct DriverRig : hosttest::ProbeRigCalls<DriverRig, arm7::kMemRead, arm7::kMemWrite> {
    sim::Arm7Board board;
    sim::ProbeSimulator probe;
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    RecordingUi ui;
    RecordingWindow window{kWindow, kMessageNumber};
    arm7::Arm7Driver driver{arm7::DriverSeams{probe, clock, codePage, files, ui, window}};

    tslink::TUvBreakpoint* head = nullptr;
    std::deque<tslink::TUvBreakpoint> nodes;
    uint32_t pcVariable = 0;

    // uvPath: a Windows path under drive C, which maps onto this machine's root.
    explicit DriverRig(const std::string& options = kManualOptions, const std::string& uvPath = "C:\\Keil\\ARM\\BIN") {
        Install(options, uvPath, [this](tslink::TUvOptionsBlock* block) { driver.EnumUvARM7(block, 2); });
    }
    ~DriverRig() { Current() = nullptr; }

    // Connects, places the board program in RAM and forgets the traffic so far.
    void ConnectWithProgram() {
        if (Connect() != 0) throw std::runtime_error("connect failed");
        board.LoadImage(kStart, ReadFile(std::string(TS_BOARD_PROGRAM_DIR) + "/board.bin"));
        probe.ResetRecord();
        clock.ClearWaits();
        ui.Clear();
    }
    // Puts the core at an address in ARM (cpsr 0xD3) or Thumb (0xF3) state.
    void At(uint32_t pc, bool thumb = false) {
        SetReg(arm7::kRegCpsr, thumb ? 0xF3 : 0xD3);
        SetReg(15, pc);
    }
    // AG_MemAcc download write of the first length bytes; the record receives the error value.
    uint32_t Download(tslink::TAgMemAccRecord& record, uint32_t address, std::vector<uint8_t>& bytes, uint32_t length) {
        record = {address, 0};
        return driver.AG_MemAcc(arm7::kMemDownload, bytes.data(), &record, length);
    }
    std::string Text(uint16_t number) { return driver.Messages().MessageText(number); }
    size_t Exchanges() { return probe.Requests().size(); }
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> hold(commandLock);
        return commands;
    }
};

}  // namespace arm7test

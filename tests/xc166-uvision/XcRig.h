// TS_XC166's driver object as uVision drives it, on the simulated probe and XC166 board, with a
// fake clock and a host that records every box, window message and callback.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "sim/ProbeSim.h"
#include "sim/xc166/Xc166Board.h"
#include "tests/common/ProbeRigCalls.h"
#include "tests/common/RecordingHost.h"
#include "tools/asm166/Asm166.h"
#include "xc166-uvision/Xc166Driver.h"

namespace xc166test {

using hosttest::kMessageNumber;
using hosttest::kWindow;
using sim::Xc166Board;

// Manual device 0 carries the board's IDCODE.
inline const char* kManualOptions = "-O0 -G00(\"XC167\") -H00(2018B083) -I00(8)";

struct XcRig : hosttest::ProbeRigCalls<XcRig, xc166::kMemRead, xc166::kMemWrite> {
    Xc166Board board;
    sim::ProbeSimulator probe;
    platform::FakeClock clock;
    platform::FixedCodePage codePage{1252};
    platform::MappedFiles files;
    hosttest::RecordingUi ui;
    hosttest::RecordingWindow window;
    xc166::Xc166Driver driver{xc166::DriverSeams{probe, clock, codePage, files, ui, window}};

    tslink::TUvBreakpoint* head = nullptr;
    std::deque<tslink::TUvBreakpoint> nodes;
    uint32_t pcVariable = 0;

    // uvPath: a Windows path under drive C, which maps onto this machine's root. Segment 0, the
    // flash and PSRAM are declared as uVision declares them.
    explicit XcRig(const std::string& options = kManualOptions, const std::string& uvPath = "C:\\Keil\\C166\\BIN",
                   bool declare = true) {
        Install(options, uvPath, [this](tslink::TUvOptionsBlock* block) { driver.EnumUv3167(block, 2); });
        if (declare) {
            Declare(0x000000, 0x10000);
            Declare(0xC00000, 0x40000);
            Declare(0xE00000, 0x10000);
        }
    }
    ~XcRig() { Current() = nullptr; }

    uint32_t Declare(uint32_t address, uint32_t length, uint32_t bits = 0) {
        tslink::TAgMemAttRecord record{};
        record.address = address;
        record.length = length;
        return driver.AG_MemAtt(1, bits, &record);
    }
    // Connects, assembles the program onto the board and forgets the traffic so far.
    void ConnectWith(const std::string& source) {
        if (Connect() != 0) throw std::runtime_error("connect failed");
        asm166::Program p = asm166::AssembleOrThrow(source);
        for (const auto& chunk : p.chunks)
            if (!board.LoadImage(chunk.address, chunk.bytes)) throw std::runtime_error("program outside memory");
        Forget();
    }
    void Forget() {
        probe.ResetRecord();
        board.ClearRecord();
        clock.ClearWaits();
        ui.Clear();
    }
    uint32_t Pc() { return Reg(xc166::kRegPc); }
    using ProbeRigCalls::Read;
    std::vector<uint8_t> Read(uint32_t address, uint32_t length) {
        std::vector<uint8_t> bytes(length, 0xEE);
        Read(address, bytes.data(), length);
        return bytes;
    }
    uint32_t Write(uint32_t address, std::vector<uint8_t> bytes) {
        tslink::TAgMemAccRecord record{address, 0};
        return driver.AG_MemAcc(xc166::kMemWrite, bytes.data(), &record, uint32_t(bytes.size()));
    }
    // The target commands (code 32 and up) the probe received since the last Forget.
    std::vector<std::vector<uint8_t>> TargetRequests() const {
        std::vector<std::vector<uint8_t>> out;
        for (auto& r : probe.Requests())
            if (!r.empty() && r[0] >= 32) out.push_back(r);
        return out;
    }
    size_t Exchanges() const { return probe.Requests().size(); }
};

// A target command as a short text: the code and its address (rd F0FC, wr F0EC=0400, blk
// FE0C x4, wblk E00000 x2, or the bare code).
inline std::string Describe(const std::vector<uint8_t>& r) {
    char text[48];
    auto address = [&] { return unsigned(r[1] | r[2] << 8 | r[3] << 16); };
    switch (r[0]) {
    case 32: std::snprintf(text, sizeof text, "rd %04X", address()); break;
    case 33: std::snprintf(text, sizeof text, "wr %04X=%04X", address(), unsigned(r[4] | r[5] << 8)); break;
    case 34: std::snprintf(text, sizeof text, "blk %04X x%u", address(), unsigned(r[4])); break;
    case 35: std::snprintf(text, sizeof text, "wblk %04X x%u", address(), unsigned(r[4])); break;
    case 40: std::snprintf(text, sizeof text, "pc=%06X", address()); break;
    case 42: std::snprintf(text, sizeof text, "42(%02X)", unsigned(r[1])); break;
    default: std::snprintf(text, sizeof text, "%u", unsigned(r[0])); break;
    }
    return text;
}

inline std::vector<std::string> Trace(const std::vector<std::vector<uint8_t>>& requests) {
    std::vector<std::string> out;
    for (auto& r : requests) out.push_back(Describe(r));
    return out;
}

}  // namespace xc166test

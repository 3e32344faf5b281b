// The firmware images the simulated probe knows. A downloaded image that equals one of them
// starts; the probe then answers that image's version and expects that image's logic blocks.
// Each probe driver family adds its row.
#pragma once
#include <cstdint>
#include <vector>

namespace sim {

struct ProbeFirmware {
    std::vector<uint8_t> firmware;
    std::vector<uint8_t> logic;
    uint32_t version;  // what command 0 answers while this firmware runs
};

constexpr uint32_t kArmProbeFirmwareVersion = 0x020105;
constexpr uint32_t kXc166ProbeFirmwareVersion = 0x020102;
constexpr uint32_t kLpc950ProbeFirmwareVersion = 0x020104;
constexpr uint32_t kXc800ProbeFirmwareVersion = 0x020100;

// The images delivered with the drivers. The first row is the one the probe runs when a test
// starts it without a download (ProbeSimulator::SetFirmwareRunning).
std::vector<ProbeFirmware> KnownProbeFirmware();

}  // namespace sim

// What every simulated emulator does alike with the commands both emulator kinds share: the
// parameter store (2, 3), the clock chip's writes (14), the run-flag bytes (15), the program
// memory that the monitor groups fill (17, 18) and the identity record kept in the emulator (37,
// 38). A model hands each request to it first and answers the rest itself.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class EmulatorHousekeeping {
public:
    static constexpr uint16_t kProgramBase = 0x2000;

    // parameterCells: positions of the parameter store (a position past them is a fault);
    // parameterFill: their value at power-up.
    EmulatorHousekeeping(size_t parameterCells, uint8_t parameterFill);

    // Handles a request of commands 2, 3, 14, 15, 17, 18, 37 and 38 into the 64-byte reply, and
    // a request that is not 64 bytes; false (nothing done) for any other command. Malformed
    // requests are added to faults.
    bool Handle(const std::vector<uint8_t>& request, std::vector<uint8_t>& reply, std::vector<std::string>& faults);

    std::vector<uint8_t> parameters;
    std::array<uint8_t, 32> identity{};
    std::vector<uint8_t> program = std::vector<uint8_t>(0x10000, 0);
    uint8_t flag = 0x01;
    uint8_t flag2 = 0x00;
    std::vector<uint8_t> flagWrites;
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> clockWrites;  // (selector, image)
    std::vector<std::pair<uint16_t, uint32_t>> groupStores;             // (address, bytes)
    // Loads of the monitor (a group stored at 0x2000 starts one) and how far the current one went.
    size_t monitorLoads = 0;
    uint32_t monitorExtent = 0;

private:
    std::array<uint8_t, 128> group_{};
    uint32_t groupLength_ = 0;
};

}  // namespace sim

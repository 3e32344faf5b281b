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

    // The identity record naming an image: the record marker, the name's length (at most 16
    // characters are kept) and characters from byte 5, 0xFF in byte 30 and the sum of bytes 0 to
    // 30 in byte 31; the bytes between keep what the record held.
    void NameIdentity(const std::string& name);
    // The monitor record in the parameter store: the record marker in positions 0 to 3, the two
    // version bytes in 4 and 5, the sum of positions 0 to 7 in 8 (6 and 7 as they are), the
    // name's length in 16 and its characters from 17.
    void WriteMonitorRecord(uint8_t version4, uint8_t version5, const std::string& name);
    // The 8-bit sum of n bytes.
    static uint8_t ByteSum(const uint8_t* bytes, size_t n);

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

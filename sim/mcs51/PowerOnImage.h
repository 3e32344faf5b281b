// The power-on image of a simulated 8051 target: bytes placed into its flash before anything
// runs, as a programmer would have left them. Tests and uvhost's --sim-flash give it an Intel HEX.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim::mcs51 {

// A target model whose flash takes a power-on image.
class PowerOnFlash {
public:
    virtual ~PowerOnFlash() = default;
    // Places the bytes at code addresses as the core executes them. Answers false and changes
    // nothing when any byte would fall outside the flash.
    virtual bool LoadImage(uint32_t address, const std::vector<uint8_t>& bytes) = 0;
};

// Parses Intel HEX text and places every data record. False, with the reason, on a malformed
// file or a record outside the flash; the records before the failing one stay placed.
bool LoadIntelHex(PowerOnFlash& target, const std::string& text, std::string& error);
// The same for a file, read whole.
bool LoadIntelHexFile(PowerOnFlash& target, const std::string& path, std::string& error);

}  // namespace sim::mcs51

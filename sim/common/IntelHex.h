// Intel HEX files as objcopy writes them: data (00), end of file (01), extended segment address
// (02), start segment address (03), extended linear address (04) and start linear address (05).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// A run of consecutive bytes, in file order.
struct HexSegment {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

struct HexImage {
    std::vector<HexSegment> segments;
    std::optional<uint32_t> startAddress;  // 05: the address; 03: CS * 16 + IP
    size_t ByteCount() const;
};

// Parses the whole text. On a malformed line returns false and says which line and why; the
// image is then left empty.
bool ParseIntelHex(const std::string& text, HexImage& image, std::string& error);

}  // namespace sim

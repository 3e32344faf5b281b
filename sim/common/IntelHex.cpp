/*
 * Parses Intel HEX text into a HexImage made of runs of consecutive bytes, plus an optional start
 * address. ParseIntelHex takes the text one line at a time, decodes each record's hex pairs, and
 * checks the record's length and checksum. It tracks the segment or linear base set by the most
 * recent 02 or 04 record, and each data byte goes through Put. Put grows the last run or starts a
 * new one. Any error empties the image and reports the line it was found on, counted from 1.
 */
#include "sim/common/IntelHex.h"

namespace sim {

namespace {

// Returns the value of a hex digit in either case, or -1 for any other character, so that a bad
// pair is caught with one test.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Appends a byte at an address, extending the last run when it continues it.
void Put(HexImage& image, uint32_t address, uint8_t value) {
    if (!image.segments.empty()) {
        HexSegment& last = image.segments.back();
        // The sum is done in 64 bits so that a run ending at 0xFFFFFFFF does not wrap to 0 and
        // make address 0 look contiguous with it.
        if (uint64_t(last.address) + last.bytes.size() == address) {
            last.bytes.push_back(value);
            return;
        }
    }
    // Any byte that does not directly follow the last run starts a new one, including a jump back
    // to a lower address. Runs are never sorted or merged, so one address can appear in two
    // segments.
    image.segments.push_back({address, {value}});
}

}  // namespace

size_t HexImage::ByteCount() const {
    size_t n = 0;
    for (const HexSegment& s : segments) n += s.bytes.size();
    return n;
}

bool ParseIntelHex(const std::string& text, HexImage& image, std::string& error) {
    image = HexImage{};
    uint32_t segmentBase = 0, linearBase = 0;
    bool segmented = false, ended = false;
    size_t lineNumber = 0;
    size_t at = 0;
    // Empties the image on every failure, so a failed parse never hands back partial data.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNumber) + ": " + why;
        image = HexImage{};
        return false;
    };
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (line.empty()) continue;
        if (ended) return fail("data after the end-of-file record");
        if (line[0] != ':') return fail("a record starts with ':'");
        // The shortest record has 11 characters: the colon, then count, two address bytes, type
        // and checksum as 10 hex digits. An odd number of digits after the colon would leave half
        // a byte.
        if (line.size() < 11 || (line.size() - 1) % 2 != 0) return fail("record too short or odd length");
        std::vector<uint8_t> bytes;
        for (size_t i = 1; i < line.size(); i += 2) {
            int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
            if (hi < 0 || lo < 0) return fail("not a hexadecimal digit");
            bytes.push_back(uint8_t(hi << 4 | lo));
        }
        const size_t count = bytes[0];
        // The record holds count + 5 bytes: count, two address bytes, type, the data and the
        // checksum. For example, count 2 means 7 bytes, which is 15 characters with the colon.
        if (bytes.size() != count + 5) return fail("byte count does not match the record");
        uint8_t sum = 0;
        // Every byte, the checksum included, must add up to 0 modulo 256.
        for (uint8_t b : bytes) sum = uint8_t(sum + b);
        if (sum != 0) return fail("checksum mismatch");
        const uint16_t offset = uint16_t(bytes[1] << 8 | bytes[2]);
        const uint8_t type = bytes[3];
        const uint8_t* data = bytes.data() + 4;
        auto word16 = [&] { return uint32_t(data[0] << 8 | data[1]); };
        switch (type) {
            case 0x00:
                // A linear record may not run past the top of the 32-bit address space.
                if (!segmented && uint64_t(linearBase) + offset + count > uint64_t(1) << 32)
                    return fail("data beyond address 0xFFFFFFFF");
                // In segmented mode the 16-bit offset wraps inside the segment: with offset
                // 0xFFFF, byte i=1 lands at segmentBase + 0. In linear mode the check above rules
                // out overflow, so base 0x00010000 with offset 0x0010 puts byte 3 at 0x00010013.
                for (size_t i = 0; i < count; ++i) {
                    const uint32_t address = segmented
                        ? segmentBase + uint16_t(offset + i)
                        : linearBase + offset + uint32_t(i);
                    Put(image, address, data[i]);
                }
                break;
            case 0x01:
                if (count != 0) return fail("end-of-file record with data");
                ended = true;
                break;
            case 0x02:
                if (count != 2) return fail("extended segment address needs 2 bytes");
                // For example, 0x1000 gives base 0x10000. Whichever of 02 and 04 came last decides
                // how later data records are addressed.
                segmentBase = word16() << 4;
                segmented = true;
                break;
            case 0x03:
                if (count != 4) return fail("start segment address needs 4 bytes");
                // For example, CS 0x1000 and IP 0x0100 give 0x10100.
                image.startAddress = (word16() << 4) + uint32_t(data[2] << 8 | data[3]);
                break;
            case 0x04:
                if (count != 2) return fail("extended linear address needs 2 bytes");
                // For example, 0x0800 gives base 0x08000000.
                linearBase = word16() << 16;
                segmented = false;
                break;
            case 0x05:
                if (count != 4) return fail("start linear address needs 4 bytes");
                image.startAddress = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
                break;
            default:
                return fail("unknown record type " + std::to_string(type));
        }
    }
    // A missing end-of-file record is reported on the line after the last one.
    if (!ended) {
        ++lineNumber;
        return fail("no end-of-file record");
    }
    return true;
}

}  // namespace sim

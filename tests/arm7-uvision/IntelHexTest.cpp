
/*
 * Checks ParseIntelHex on records of each type: data lands at addresses built from segment or
 * linear bases, runs split where addresses break and merge where they continue, the start address
 * is kept, and a bad text fails with a message naming its line.
 */
#include <gtest/gtest.h>

#include "sim/common/IntelHex.h"

namespace {

using sim::HexImage;
using sim::ParseIntelHex;

// The wrapped record breaks at 0x1FFFF and goes back to 0x10000, which gives two segments. The
// records at 0x08000010 and 0x08000013 join into one. ByteCount is 2 + 2 + 6 = 10, and the start
// address kept is the one from the type 5 record.
TEST(IntelHex, EveryRecordTypeObjcopyWrites) {
    const std::string text =
        ":020000021000EC\r\n"               // segment base 0x10000
        ":04FFFE00010203FFFA\r\n"           // wraps inside the segment: 0x1FFFE, 0x1FFFF, 0x10000, 0x10001
        ":0400000312345678E5\r\n"           // start segment 0x1234:0x5678
        ":020000040800F2\n"                 // linear base 0x08000000
        ":0300100011223387\n"
        ":03001300445566EB\n"               // continues the run at 0x08000013
        ":04000005080001C12D\n"
        ":00000001FF\n";
    HexImage image;
    std::string error;
    ASSERT_TRUE(ParseIntelHex(text, image, error)) << error;
    ASSERT_EQ(image.segments.size(), 3u);
    EXPECT_EQ(image.segments[0].address, 0x1FFFEu);
    EXPECT_EQ(image.segments[0].bytes, (std::vector<uint8_t>{0x01, 0x02}));
    EXPECT_EQ(image.segments[1].address, 0x10000u);
    EXPECT_EQ(image.segments[1].bytes, (std::vector<uint8_t>{0x03, 0xFF}));
    EXPECT_EQ(image.segments[2].address, 0x08000010u);
    EXPECT_EQ(image.segments[2].bytes, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    EXPECT_EQ(image.ByteCount(), 10u);
    ASSERT_TRUE(image.startAddress);
    EXPECT_EQ(*image.startAddress, 0x080001C1u);
}

// Base 0xFFFF plus offset 0xFFFF reaches 0xFFFFFFFF; one byte there parses, while two bytes are
// refused in the next test.
TEST(IntelHex, LastByteOfTheAddressSpace) {
    HexImage image;
    std::string error;
    ASSERT_TRUE(ParseIntelHex(":02000004FFFFFC\n:01FFFF00AA57\n:00000001FF\n", image, error)) << error;
    ASSERT_EQ(image.segments.size(), 1u);
    EXPECT_EQ(image.segments[0].address, 0xFFFFFFFFu);
}

// Each case also checks that the image stays empty on failure, even when good data lines came
// before the bad one.
TEST(IntelHex, MalformedFilesNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"10000000\n:00000001FF\n", "line 1: a record starts with ':'"},
        {":0100000041BE\n:0100000041BF\n:00000001FF\n", "line 2: checksum mismatch"},
        {":02000000410BE\n", "line 1: record too short or odd length"},
        {":0200000041BD\n", "line 1: byte count does not match the record"},
        {":01000000G1BE\n", "line 1: not a hexadecimal digit"},
        {":0100000641B8\n", "line 1: unknown record type 6"},
        {":0100000441BA\n", "line 1: extended linear address needs 2 bytes"},
        {":0100000041BE\n", "line 2: no end-of-file record"},
        {":00000001FF\n:0100000041BE\n", "line 2: data after the end-of-file record"},
        {":02000004FFFFFC\n:02FFFF00AABB9B\n:00000001FF\n", "line 2: data beyond address 0xFFFFFFFF"},
    };
    for (const Case& c : cases) {
        HexImage image;
        std::string error;
        EXPECT_FALSE(ParseIntelHex(c.text, image, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(image.segments.empty());
    }
}

}  // namespace

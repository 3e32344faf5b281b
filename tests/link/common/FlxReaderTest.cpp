#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "link/common/FlxReader.h"
#include "platform/Files.h"
#include "tools/flxwriter/FlxWriter.h"

namespace {

using tslink::FlxReader;
using tslink::TFlxSegment;
using tslink::TXcSectorPair;

// The Flash folder of the XC166 fixtures, reached as "C:\Flash".
struct FlxFolder : ::testing::Test {
    platform::MappedFiles files;
    FlxReader reader{files};
    FlxFolder() {
        files.MapDrive('C', std::string(TS_XC166_FLASH_DIR) + "/..");
        reader.SetToolFolder("C:");
    }

    // Loads the file a description gives; true on failure, like LoadFlxAlgorithm.
    bool LoadDescription(const std::string& description) {
        std::vector<uint8_t> file;
        std::string error;
        EXPECT_TRUE(flxwriter::BuildFlx(description, file, error)) << error;
        return reader.LoadFlxBytes(file.data(), file.size());
    }
};

struct SegmentRow {
    uint16_t kind;
    uint32_t address;
    uint16_t length;
    uint16_t position;
};

void ExpectSegments(const FlxReader& reader, const std::vector<SegmentRow>& rows) {
    ASSERT_EQ(reader.Segments().size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const TFlxSegment& s = reader.Segments()[i];
        EXPECT_EQ(s.kind, rows[i].kind) << "segment " << i;
        EXPECT_EQ(s.Address(), rows[i].address) << "segment " << i;
        EXPECT_EQ(s.length, rows[i].length) << "segment " << i;
        EXPECT_EQ(s.position, rows[i].position) << "segment " << i;
    }
}

bool HasPair(const tslink::TXcAlgorithmHeader& h, TXcSectorPair pair) {
    for (size_t i = 0; i < tslink::kXcSectorPairs; ++i)
        if (h.SectorPair(i).size == pair.size && h.SectorPair(i).start == pair.start) return true;
    return false;
}

// The board's segments: the header in two kind-0 segments, the descriptor and the body in kind 2.
const std::vector<SegmentRow> kBoardSegments = {
    {0, 0x000000, 600, 1}, {0, 0x000258, 586, 601}, {2, 0xE00400, 16, 1187}, {2, 0xE00410, 96, 1203}};

TEST_F(FlxFolder, BoardAlgorithmGivesItsHeaderSegmentsAndDescriptor) {
    ASSERT_FALSE(reader.LoadFlxAlgorithm("XC256.FLX")) << reader.ErrorCode();
    EXPECT_EQ(reader.ErrorCode(), tslink::kFlxOk);
    ExpectSegments(reader, kBoardSegments);
    ASSERT_EQ(reader.Image().size(), 1298u);

    const tslink::TXcAlgorithmHeader& h = reader.Header();
    EXPECT_TRUE(std::equal(h.bytes.begin(), h.bytes.end(), reader.Image().begin()));
    EXPECT_EQ(h.Description(), "XC166 Board Flash 256kB");
    EXPECT_EQ(h.DeviceType(), 1);
    EXPECT_EQ(h.DeviceBase(), 0xC00000u);
    EXPECT_EQ(h.DeviceSize(), 0x40000u);
    EXPECT_EQ(h.ErasedValue(), 0xFFFF);
    EXPECT_EQ(h.StartCode(), 0x5A01);
    EXPECT_EQ(h.EraseCode(), 0x5A02);
    EXPECT_EQ(h.ProgramCode(), 0x5A03);
    EXPECT_EQ(h.FinishCode(), 0x5A04);
    // The fields sit where the drivers read them: device type at 130, base at 132, codes from 146.
    EXPECT_EQ(h.bytes[130], 1);
    EXPECT_EQ(h.bytes[134], 0xC0);
    EXPECT_EQ(h.bytes[146], 0x01);
    EXPECT_EQ(h.bytes[152], 0x02);
    const TXcSectorPair pairs[] = {{128, 0}, {-1, -1}, {0x2000, 0}, {0x10000, 0x10000}, {-1, -2}, {0, 0}};
    for (size_t i = 0; i < std::size(pairs); ++i) {
        EXPECT_EQ(h.SectorPair(i).size, pairs[i].size) << "pair " << i;
        EXPECT_EQ(h.SectorPair(i).start, pairs[i].start) << "pair " << i;
    }

    // The descriptor the simulated loader reads: 0x4C46, start, erase, program, finish, 0, 0, 0.
    const uint8_t* d = reader.SegmentData(reader.Segments()[2]);
    const uint8_t descriptor[] = {0x46, 0x4C, 0x01, 0x5A, 0x02, 0x5A, 0x03, 0x5A, 0x04, 0x5A, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(descriptor), std::end(descriptor), d));
}

struct VariantCase {
    const char* file;
    uint16_t code;  // kFlxOk: the file loads
    size_t segments;
    std::function<void(const FlxReader&)> check;
};

// Every variant of the board's algorithm with its result. Variants the flash download refuses (device
// type, sector table, odd segment) are well-formed files here and load.
TEST_F(FlxFolder, VariantsGiveTheirResults) {
    auto type = [](uint16_t t) { return [t](const FlxReader& r) { EXPECT_EQ(r.Header().DeviceType(), t); }; };
    auto firstPage = [](int32_t size) {
        return [size](const FlxReader& r) { EXPECT_EQ(r.Header().SectorPair(0).size, size); };
    };
    const VariantCase cases[] = {
        {"XC256.FLX", tslink::kFlxOk, 4, type(1)},
        {"XC256_TYPE2.FLX", tslink::kFlxOk, 4, type(2)},
        {"XC256_TYPE4.FLX", tslink::kFlxOk, 4, type(4)},
        {"XC256_PAGE0.FLX", tslink::kFlxOk, 4, firstPage(0)},
        {"XC256_PAGE504.FLX", tslink::kFlxOk, 4, firstPage(504)},
        {"XC256_NO_PAGE_END.FLX", tslink::kFlxOk, 4,
         [](const FlxReader& r) {
             EXPECT_FALSE(HasPair(r.Header(), tslink::kXcPageRunsEnd));
             EXPECT_TRUE(HasPair(r.Header(), tslink::kXcSectorRunsEnd));
         }},
        {"XC256_NO_SECTOR_END.FLX", tslink::kFlxOk, 4,
         [](const FlxReader& r) {
             EXPECT_TRUE(HasPair(r.Header(), tslink::kXcPageRunsEnd));
             EXPECT_FALSE(HasPair(r.Header(), tslink::kXcSectorRunsEnd));
         }},
        {"XC256_1024_SECTORS.FLX", tslink::kFlxOk, 4,
         [](const FlxReader& r) {
             EXPECT_EQ(r.Header().SectorPair(2).size, 0x100);
             EXPECT_EQ(r.Header().DeviceSize() / 0x100, 1024u);
         }},
        {"XC256_EMPTY_SEGMENT.FLX", tslink::kFlxOk, 5, nullptr},
        {"XC256_ODD_SEGMENT.FLX", tslink::kFlxOk, 5, nullptr},
        // Refused. A record with a bad checksum has added its segment before the load stops; a
        // record refused for its shape adds nothing.
        {"XC256_CHECKSUM.FLX", tslink::kFlxChecksum, 4, nullptr},
        {"XC256_PAST_END.FLX", tslink::kFlxPastEnd, 3, nullptr},
        {"XC256_ZERO_LENGTH.FLX", tslink::kFlxNoChecksumByte, 4, nullptr},
        {"XC256_SHORT_SEGMENT.FLX", tslink::kFlxShortSegment, 4, nullptr},
        {"XC256_SHORT_IMAGE.FLX", tslink::kFlxShortImage, 1, nullptr},
        {"XC256_128_SEGMENTS.FLX", tslink::kFlxTooManySegments, 127, nullptr},
        {"XC256_33K_DATA.FLX", tslink::kFlxImageTooLong, 4, nullptr},
        {"MISSING.FLX", tslink::kFlxCannotOpen, 0, nullptr},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.file);
        const bool failed = reader.LoadFlxAlgorithm(c.file);
        EXPECT_EQ(failed, c.code != tslink::kFlxOk);
        EXPECT_EQ(reader.ErrorCode(), c.code);
        EXPECT_EQ(reader.IoError(), c.code == tslink::kFlxCannotOpen);
        EXPECT_EQ(reader.ErrorFlag(), failed && !reader.IoError());
        EXPECT_EQ(reader.Segments().size(), c.segments);
        if (c.check) c.check(reader);
    }
}

// A segment appended to the board's: each at the image length before it, plus one.
TEST_F(FlxFolder, AppendedSegmentsFollowTheImage) {
    const struct {
        const char* file;
        SegmentRow last;
    } cases[] = {
        {"XC256_EMPTY_SEGMENT.FLX", {2, 0xE00470, 0, 1299}},
        {"XC256_ODD_SEGMENT.FLX", {2, 0xE00470, 7, 1299}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_FALSE(reader.LoadFlxAlgorithm(c.file));
        std::vector<SegmentRow> rows = kBoardSegments;
        rows.push_back(c.last);
        ExpectSegments(reader, rows);
        EXPECT_EQ(reader.Image().size(), 1298u + c.last.length);
    }
}

// Two records written out by hand: one of another type, skipped; one load segment whose address is
// its high byte, then its low word low byte first.
TEST_F(FlxFolder, HandWrittenRecordsGiveTheirSegment) {
    const uint8_t file[] = {0x10, 0x02, 0x00, 0x55, 0x99,
                            0xB9, 0x07, 0x00, 0x12, 0x34, 0x56, 0x02, 0xAA, 0xBB, 0x3D};
    EXPECT_TRUE(reader.LoadFlxBytes(file, sizeof file));
    EXPECT_EQ(reader.ErrorCode(), tslink::kFlxShortImage);  // two bytes of load data, no header
    ASSERT_EQ(reader.Segments().size(), 1u);
    const TFlxSegment& s = reader.Segments()[0];
    EXPECT_EQ(s.addressHigh, 0x12);
    EXPECT_EQ(s.addressLow, 0x5634);
    EXPECT_EQ(s.kind, 2);
    EXPECT_EQ(s.length, 2);
    EXPECT_EQ(s.position, 1);
    ASSERT_EQ(reader.Image(), (std::vector<uint8_t>{0xAA, 0xBB}));
}

struct BytesCase {
    const char* what;
    const char* description;
    uint16_t code;
    size_t segments;
};

// Limits and record shapes, on small files.
TEST_F(FlxFolder, LimitsAndRecordShapes) {
    const BytesCase cases[] = {
        {"one record with the whole header", "segment 0 0 header 0 1186", tslink::kFlxOk, 1},
        {"a record of checksum only, skipped", "record 0x21\nsegment 0 0 header 0 1186", tslink::kFlxOk, 1},
        {"127 segments", "segment 0 0 header 0 1186\nrepeat 126 segment 2 0xE00800 bytes 1", tslink::kFlxOk, 127},
        {"128 segments", "segment 0 0 header 0 1186\nrepeat 127 segment 2 0xE00800 bytes 1",
         tslink::kFlxTooManySegments, 127},
        {"32768 bytes of load data", "segment 0 0 header 0 1186\nsegment 2 0xE01000 pattern 31582", tslink::kFlxOk,
         2},
        {"32769 bytes of load data", "segment 0 0 header 0 1186\nsegment 2 0xE01000 pattern 31583",
         tslink::kFlxImageTooLong, 1},
        {"no load segment", "record 0x21 1 2 3", tslink::kFlxNoLoadData, 0},
        {"only empty load segments", "segment 2 0xE00400 bytes\nsegment 2 0xE00400 bytes", tslink::kFlxNoLoadData, 2},
        {"an empty file", "", tslink::kFlxNoLoadData, 0},
        {"one byte after the last record", "segment 0 0 header 0 1186\nraw 0x21", tslink::kFlxPastEnd, 1},
        {"two bytes after the last record", "segment 0 0 header 0 1186\nraw 0x21 0x05", tslink::kFlxPastEnd, 1},
        {"a load segment of length 4", "segment 0 0 header 0 1186\nrecord 0xB9 0 0 0", tslink::kFlxShortSegment, 1},
        {"a load segment of length 1", "record 0xB9\nsegment 0 0 header 0 1186", tslink::kFlxShortSegment, 0},
        // The load stops after the failing record: its segment is in, the next one is not read.
        {"a bad checksum in the middle", "segment 0 0 header 0 1186\nchecksum +1\nsegment 2 0xE00400 pattern 4",
         tslink::kFlxChecksum, 1},
        {"a bad checksum on a skipped record", "record 0x21 1 2\nchecksum -1\nsegment 0 0 header 0 1186",
         tslink::kFlxChecksum, 0},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadDescription(c.description), c.code != tslink::kFlxOk);
        EXPECT_EQ(reader.ErrorCode(), c.code);
        EXPECT_EQ(reader.Segments().size(), c.segments);
    }
}

// A failed load leaves the header of the last algorithm that loaded, never bytes of the failed
// file; the next load starts clean.
TEST_F(FlxFolder, FailedLoadKeepsTheLastHeaderAndTheNextStartsClean) {
    ASSERT_FALSE(reader.LoadFlxAlgorithm("XC256_TYPE4.FLX"));
    for (const char* bad : {"XC256_SHORT_IMAGE.FLX", "XC256_CHECKSUM.FLX", "MISSING.FLX"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(reader.LoadFlxAlgorithm(bad));
        EXPECT_EQ(reader.Header().DeviceType(), 4);
        EXPECT_EQ(reader.Header().Description(), "XC166 Board Flash 256kB");
    }
    EXPECT_FALSE(reader.LoadFlxAlgorithm("XC256.FLX"));
    EXPECT_FALSE(reader.ErrorFlag());
    EXPECT_FALSE(reader.IoError());
    EXPECT_EQ(reader.ErrorCode(), tslink::kFlxOk);
    EXPECT_EQ(reader.Header().DeviceType(), 1);
    ExpectSegments(reader, kBoardSegments);
}

TEST_F(FlxFolder, PathIsTheToolFolderFlashAndNameCutTo255) {
    reader.SetToolFolder("C:\\Keil\\C166\\BIN");
    EXPECT_EQ(reader.AlgorithmPath("XC256.FLX"), "C:\\Keil\\C166\\BIN\\Flash\\XC256.FLX");
    EXPECT_EQ(reader.AlgorithmPath(std::string(300, 'x')).size(), 255u);
}

}  // namespace

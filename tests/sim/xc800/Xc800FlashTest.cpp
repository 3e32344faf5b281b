// The simulated XC800's flash as the probe firmware works it: the mailbox erase over each
// variant's sectors, chunk programming that only clears bits, the 4 KB part's remapped code, the
// injected failure of the nth operation, and the power-on image from Intel HEX.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/mcs51/PowerOnImage.h"
#include "sim/xc800/Xc800Target.h"

namespace {

using sim::Xc800Target;
using sim::Xc800Variant;
using Bytes = std::vector<uint8_t>;

// Builds command 37: the command byte, the address as four little-endian bytes, a one-byte count,
// then the data. It returns the little-endian result word of the two-byte reply, or 0xFFFF once
// the EXPECT has flagged a missing or wrongly sized reply.
uint16_t Write(Xc800Target& t, uint32_t address, const Bytes& data) {
    Bytes request{37, uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16), uint8_t(address >> 24),
                  uint8_t(data.size())};
    request.insert(request.end(), data.begin(), data.end());
    auto reply = t.HandleCommand(request.data(), request.size());
    EXPECT_TRUE(reply && reply->size() == 2u);
    return reply && reply->size() == 2 ? uint16_t((*reply)[0] | (*reply)[1] << 8) : 0xFFFF;
}

// The driver's erase request: group flags, the sector bits, then the command.
uint16_t Erase(Xc800Target& t, uint8_t flags, uint8_t low, uint8_t high) {
    // Only the command write's result is returned, so it carries the erase's outcome; the three
    // mailbox writes before it go unchecked and must come first for the erase to see them.
    Write(t, Xc800Target::kMailboxGroups, {flags});
    Write(t, Xc800Target::kMailboxBitsHigh, {high});
    Write(t, Xc800Target::kMailboxBits, {low});
    return Write(t, Xc800Target::kMailboxCommand, {Xc800Target::kEraseCommand});
}

// Every byte of the variant's flash set to a value.
void FillFlash(Xc800Target& t, uint8_t value) {
    // Regions have inclusive bounds, so 0x0000 to 0x1DFF gives 0x1E00 bytes; ASSERT_TRUE in a void
    // helper only returns from the helper, not from the calling test.
    for (const sim::Xc800Region& r : Xc800Target::Info(t.Variant()).flash)
        ASSERT_TRUE(t.LoadImage(r.first, Bytes(size_t(r.last - r.first + 1), value)));
}

// Inclusive bounds, like the variant's flash regions.
struct Range {
    uint16_t first, last;
};

// Flags pick the groups and the low and high bytes pick sectors inside them. A refused case lists
// no ranges, so every flash byte must still read 0x00 after it.
TEST(Xc800Flash, MailboxEraseSelectsSectorsPerVariant) {
    struct Case {
        const char* name;
        Xc800Variant variant;
        uint8_t flags, low, high;
        bool refused;
        std::vector<Range> erased;
    } cases[] = {
        {"24k: doubled first sector", Xc800Variant::Flash24k, 0x01, 0x01, 0, false, {{0x0000, 0x1DFF}}},
        {"24k: doubled small sectors of group 2", Xc800Variant::Flash24k, 0x04, 0x06, 0, false, {{0x5E00, 0x5FFF}}},
        {"24k: groups 3 and 4", Xc800Variant::Flash24k, 0x08, 0x02, 0x81, false,
         {{0xA000, 0xA3FF}, {0xAE80, 0xAEFF}, {0xAF80, 0xAFFF}}},
        {"24k: groups 5 and 6", Xc800Variant::Flash24k, 0x10, 0x03, 0x10, false, {{0xBC00, 0xBCFF}, {0xBF00, 0xBFFF}}},
        {"12k: first sector as the table has it", Xc800Variant::Flash12k, 0x01, 0x01, 0, false, {{0x0000, 0x0EFF}}},
        {"12k: group 1 whole", Xc800Variant::Flash12k, 0x02, 0x07, 0, false, {{0x1000, 0x1FFF}}},
        {"12k: groups 5 and 6 lie beyond its 19 sectors", Xc800Variant::Flash12k, 0x10, 0x00, 0x01, true, {}},
        {"4k: group 3 erases the remapped flash", Xc800Variant::Flash4k, 0x08, 0x00, 0x01, false, {{0xA000, 0xA3FF}}},
        {"4k: group 0 has no flash", Xc800Variant::Flash4k, 0x01, 0x01, 0, true, {}},
        {"a bit that names no sector", Xc800Variant::Flash24k, 0x01, 0x08, 0, true, {}},
        {"group 4 has two sectors only", Xc800Variant::Flash24k, 0x08, 0x04, 0, true, {}},
        {"an unknown group flag", Xc800Variant::Flash24k, 0x20, 0x01, 0x01, true, {}},
        {"two groups at once", Xc800Variant::Flash24k, 0x03, 0x04, 0, false, {{0x1F00, 0x1FFF}, {0x3F00, 0x3FFF}}},
    };
    // Each case gets a fresh target, so earlier erases cannot leak into later expectations.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Xc800Target t(c.variant);
        FillFlash(t, 0x00);
        EXPECT_EQ(Erase(t, c.flags, c.low, c.high), c.refused ? Xc800Target::kResultFlashRefused : 0);
        size_t wrong = 0;
        // The whole 64 KB is scanned, but only addresses inside the variant's flash are compared.
        for (uint32_t a = 0; a <= 0xFFFF; ++a) {
            bool erased = false;
            for (const Range& r : c.erased) erased = erased || (a >= r.first && a <= r.last);
            uint8_t expected = erased ? 0xFF : 0x00;
            bool flash = false;
            for (const sim::Xc800Region& r : Xc800Target::Info(c.variant).flash) flash = flash || (a >= r.first && a <= r.last);
            // wrong counts every mismatch while reporting only the first four, so a broken table
            // does not flood the log.
            if (flash && t.PeekFlash(uint16_t(a)) != expected && wrong++ < 4) ADD_FAILURE() << std::hex << a;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// Index 9 must exist and start at 0xA000 in each variant, whatever the sector count below it.
TEST(Xc800Flash, SectorTablesOfTheVariants) {
    struct Case {
        Xc800Variant variant;
        size_t count;
        uint16_t firstLast;  // the last address of sector 1
    } cases[] = {{Xc800Variant::Flash24k, 29, 0x1DFF}, {Xc800Variant::Flash12k, 19, 0x0EFF}, {Xc800Variant::Flash4k, 19, 0x0EFF}};
    for (const auto& c : cases) {
        Xc800Target t(c.variant);
        ASSERT_EQ(t.Sectors().size(), c.count);
        EXPECT_EQ(t.Sectors()[0].last, c.firstLast);
        EXPECT_EQ(t.Sectors()[9].first, 0xA000);  // sectors from 0xA000 are never doubled
    }
}

// Below 0xA000 the 24k part takes one 64-byte chunk aligned to 64, and from 0xA000 it takes 32
// aligned to 32. The 12k part takes 32 everywhere, and the 4k part only inside 0xA000 to 0xAFFF.
// Wrong length, misalignment or a place without flash is refused.
TEST(Xc800Flash, ProgrammingIsOneAlignedChunkInsideTheFlash) {
    struct Case {
        Xc800Variant variant;
        uint16_t address;
        size_t length;
        bool accepted;
    } cases[] = {
        {Xc800Variant::Flash24k, 0x0000, 64, true},  {Xc800Variant::Flash24k, 0x5FC0, 64, true},
        {Xc800Variant::Flash24k, 0x0000, 32, false}, {Xc800Variant::Flash24k, 0x0020, 64, false},
        {Xc800Variant::Flash24k, 0x6000, 64, false}, {Xc800Variant::Flash24k, 0xA000, 32, true},
        {Xc800Variant::Flash24k, 0xBFE0, 32, true},  {Xc800Variant::Flash24k, 0xA000, 64, false},
        {Xc800Variant::Flash24k, 0xA010, 32, false}, {Xc800Variant::Flash24k, 0xC000, 32, false},
        {Xc800Variant::Flash12k, 0x0000, 32, true},  {Xc800Variant::Flash12k, 0x2FE0, 32, true},
        {Xc800Variant::Flash12k, 0x0000, 64, false}, {Xc800Variant::Flash12k, 0x3000, 32, false},
        {Xc800Variant::Flash12k, 0xAFE0, 32, true},  {Xc800Variant::Flash12k, 0xB000, 32, false},
        {Xc800Variant::Flash4k, 0xA000, 32, true},   {Xc800Variant::Flash4k, 0xAFE0, 32, true},
        {Xc800Variant::Flash4k, 0x0000, 32, false},  {Xc800Variant::Flash4k, 0xB000, 32, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Xc800Target::Info(c.variant).name) + " at " + std::to_string(c.address) + " length " +
                     std::to_string(c.length));
        Xc800Target t(c.variant);
        Bytes data(c.length, 0x5A);
        EXPECT_EQ(Write(t, c.address, data), c.accepted ? 0 : Xc800Target::kResultFlashRefused);
        // On the 4k part an address below 0x1000 is checked at its remapped place, so 0x0000 is
        // read at 0xA000. A refused chunk must leave that fresh byte at 0xFF.
        uint16_t physical = c.variant == Xc800Variant::Flash4k && c.address < 0x1000 ? uint16_t(c.address + 0xA000) : c.address;
        EXPECT_EQ(t.PeekFlash(physical), c.accepted ? 0x5A : 0xFF);
        // Refused or accepted, each request counts as one flash operation.
        EXPECT_EQ(t.FlashOperations(), 1u);
    }
}

TEST(Xc800Flash, ProgrammingOnlyClearsBits) {
    Xc800Target t;
    // 0xF0 programmed over with 0x3C keeps only bits set in both, giving 0x30. 0x0080 lies just
    // past the 64-byte chunk and keeps the fresh 0xFF.
    ASSERT_TRUE(t.LoadImage(0x0040, Bytes(64, 0xF0)));
    EXPECT_EQ(Write(t, 0x0040, Bytes(64, 0x3C)), 0);
    EXPECT_EQ(t.PeekCode(0x0040), 0x30);
    EXPECT_EQ(t.PeekCode(0x007F), 0x30);
    EXPECT_EQ(t.PeekCode(0x0080), 0xFF);
    // After an erase the same chunk programs as it is.
    EXPECT_EQ(Erase(t, 0x01, 0x01, 0), 0);
    EXPECT_EQ(Write(t, 0x0040, Bytes(64, 0x3C)), 0);
    EXPECT_EQ(t.PeekCode(0x0040), 0x3C);
}

// The monitor erases and programs: while the core runs, both are refused and change nothing;
// once it is halted they work.
TEST(Xc800Flash, NoEraseOrProgrammingWhileTheCoreRuns) {
    Xc800Target t;
    ASSERT_TRUE(t.LoadImage(0x0000, {0x80, 0xFE}));  // sjmp $
    ASSERT_TRUE(t.LoadImage(0x0040, Bytes(64, 0xF0)));
    // The pc written, then go.
    Write(t, Xc800Target::kSavePcHigh, {0, 0});
    Write(t, Xc800Target::kOcdsMode, {Xc800Target::kModeGo});
    // Command 32 right after the mode write starts the core at the saved PC.
    const Bytes start{32};
    ASSERT_TRUE(t.HandleCommand(start.data(), start.size()));
    ASSERT_FALSE(t.Halted());
    EXPECT_EQ(Erase(t, 0x01, 0x01, 0), Xc800Target::kResultFlashRefused);
    EXPECT_EQ(Write(t, 0x0040, Bytes(64, 0x3C)), Xc800Target::kResultFlashRefused);
    // Both old bytes remain, so the refused erase and the refused chunk changed nothing.
    EXPECT_EQ(t.PeekCode(0x0040), 0xF0);
    EXPECT_EQ(t.PeekCode(0x0000), 0x80);
    // A new debug session halts the core: now the erase and the programming are done.
    ASSERT_TRUE(t.HandleCommand(start.data(), start.size()));
    ASSERT_TRUE(t.Halted());
    EXPECT_EQ(Erase(t, 0x01, 0x01, 0), 0);
    EXPECT_EQ(Write(t, 0x0040, Bytes(64, 0x3C)), 0);
    EXPECT_EQ(t.PeekCode(0x0040), 0x3C);
}

TEST(Xc800Flash, FourKilobytePartExecutesItsFlashAtZero) {
    // On the 4k part, flash programmed at 0xA040 is what the core sees at code 0x0040, and reads
    // at either address agree.
    Xc800Target t(Xc800Variant::Flash4k);
    Bytes chunk(32);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = uint8_t(i);
    EXPECT_EQ(Write(t, 0xA040, chunk), 0);
    EXPECT_EQ(t.PeekCode(0x0040), 0);
    EXPECT_EQ(t.PeekCode(0x005F), 31);
    EXPECT_EQ(t.PeekCode(0xA05F), 31);
    // Command 36 at address 0x40 with count 32; the reply's first two bytes are the result word,
    // and the rest should be the chunk.
    uint8_t read[] = {36, 0x40, 0, 0, 0, 32};
    auto reply = t.HandleCommand(read, sizeof read);
    ASSERT_TRUE(reply);
    EXPECT_EQ(Bytes(reply->begin() + 2, reply->end()), chunk);
}

TEST(Xc800Flash, TheNthOperationFails) {
    Xc800Target t;
    // With 2, the first write succeeds and the erase that follows fails with the injected result.
    // The failed operation still counts, so four are recorded.
    t.FailFlashOperationAt(2);
    EXPECT_EQ(Write(t, 0x0000, Bytes(64, 0x00)), 0);
    EXPECT_EQ(Erase(t, 0x01, 0x01, 0), Xc800Target::kResultInjected);
    EXPECT_EQ(t.PeekFlash(0x0000), 0x00);  // the failed erase changed nothing
    EXPECT_EQ(Write(t, 0x0040, Bytes(64, 0x00)), 0);
    EXPECT_EQ(Erase(t, 0x01, 0x01, 0), 0);
    EXPECT_EQ(t.PeekFlash(0x0000), 0xFF);
    EXPECT_EQ(t.FlashOperations(), 4u);

    // Setting it again counts afresh from the next operation, so the very next write fails. 0x0000
    // keeps the 0xFF of the earlier erase.
    t.FailFlashOperationAt(1);
    EXPECT_EQ(Write(t, 0x0000, Bytes(64, 0x00)), Xc800Target::kResultInjected);
    EXPECT_EQ(t.PeekFlash(0x0000), 0xFF);
}

TEST(Xc800Flash, PowerOnImageFromIntelHex) {
    // Two data records (one at 0x0000, one past an extended linear address of 0), end of file.
    const std::string hex =
        ":040000000200128068\n"
        ":020000040000FA\n"
        ":02001200E4F513\n"
        ":00000001FF\n";
    // On the 4k part each loaded byte shows both at its code address and in the flash at 0xA000
    // plus it.
    Xc800Target t(Xc800Variant::Flash4k);
    std::string error;
    ASSERT_TRUE(sim::mcs51::LoadIntelHex(t, hex, error)) << error;
    EXPECT_EQ(t.PeekCode(0x0000), 0x02);
    EXPECT_EQ(t.PeekFlash(0xA003), 0x80);
    EXPECT_EQ(t.PeekCode(0x0012), 0xE4);
    EXPECT_EQ(t.PeekFlash(0xA013), 0xF5);

    // A record where the part has no flash.
    const std::string outside = ":01200000AA35\n:00000001FF\n";
    // A record at 0x2000 lies outside the 4k part's flash, so the load fails and the error text
    // names that address.
    EXPECT_FALSE(sim::mcs51::LoadIntelHex(t, outside, error));
    EXPECT_NE(error.find("0x2000"), std::string::npos) << error;
    // An unreadable path fails through the file loader's own error return.
    EXPECT_FALSE(sim::mcs51::LoadIntelHexFile(t, "/nonexistent/prog.hex", error));
}

}  // namespace

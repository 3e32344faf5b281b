
/*
 * Checks the reader that loads flash-algorithm ELF files into an image and a TFlashAlgorithm
 * record. Some tests load real files through a MappedFiles seam that maps drive C to a test
 * folder; others build files with ElfBuilder, change one field or byte, and compare the result
 * code of LoadElfFile or LoadElfBytes. Successful loads are checked through Algorithm() for the
 * resolved entries and device, and through Image() for the copied bytes and symbols. A refused
 * load must leave the previously loaded algorithm in place. The sector table of the device record
 * is decoded on its own through TFlashDevice::Decode.
 */
#include <gtest/gtest.h>

#include <functional>

#include "arm7/ELF.h"
#include "tests/common/ElfBuilder.h"
#include "platform/Files.h"

namespace {

using arm7::Elf;
using flashtest::AlgorithmElf;
using flashtest::DeviceBytes;
using flashtest::ElfBuilder;

// Files seam over one folder of this machine standing for C:\Keil\ARM\BIN\Flash.
struct FlashFolder : ::testing::Test {
    // Declared before elf, so it is already constructed when elf receives it.
    platform::MappedFiles files;
    Elf elf{files};
    FlashFolder() {
        // With drive C mapped to the test folder and "C:" as the directory, a name such as "A.FLX"
        // resolves to "C:\A.FLX" inside that folder.
        files.MapDrive('C', TS_FLASH_DIR);
        elf.SetAlgorithmDirectory("C:");
    }
};

struct FileCase {
    const char* file;
    uint8_t code;
};

// The algorithm built by gcc loads; its variants give their result codes.
TEST_F(FlashFolder, AlgorithmFilesGiveTheirResultCodes) {
    const FileCase cases[] = {
        {"BOARD256.FLX", arm7::kElfOk},     {"BIGEND.FLX", arm7::kElfNotExecutable},
        {"RELOC.FLX", arm7::kElfNotExecutable}, {"X86.FLX", arm7::kElfNotArm},
        {"CUT.FLX", arm7::kElfOutOfBounds}, {"MISSING.FLX", arm7::kElfCannotOpen},
    };
    // The int casts make failures print numbers instead of uint8_t characters.
    for (const FileCase& c : cases) EXPECT_EQ(int(elf.LoadElfFile(c.file)), int(c.code)) << c.file;
}

TEST_F(FlashFolder, GccAlgorithmResolvesEveryEntryAndItsDevice) {
    ASSERT_EQ(elf.LoadElfFile("BOARD256.FLX"), arm7::kElfOk);
    const arm7::TFlashAlgorithm& a = elf.Algorithm();
    // GNU ld stores "Init" as the tail of "UnInit": both must resolve, to different code.
    ASSERT_NE(a.init, arm7::kAbsent);
    ASSERT_NE(a.unInit, arm7::kAbsent);
    EXPECT_NE(a.init, a.unInit);
    // Each entry lies before the breakpoint and is word-aligned.
    for (uint32_t entry : {a.eraseChip, a.eraseSector, a.programPage}) {
        ASSERT_NE(entry, arm7::kAbsent);
        EXPECT_LT(entry, a.breakPoint);
        EXPECT_EQ(entry % 4, 0u);
    }
    // The static base follows the breakpoint's word, and the data reach at least one word beyond
    // that.
    EXPECT_EQ(a.staticBase, a.breakPoint + 4);
    EXPECT_GE(a.dataEnd, a.breakPoint + 8);
    EXPECT_EQ(a.device.name, "Board Flash 256kB");
    EXPECT_EQ(a.device.type, 1);
    EXPECT_EQ(a.device.base, 0u);
    EXPECT_EQ(a.device.size, 0x40000u);
    EXPECT_EQ(a.device.pageSize, 512u);
    EXPECT_EQ(a.device.emptyValue, 0xFF);
    ASSERT_EQ(a.device.sectors.size(), 1u);
    EXPECT_EQ(a.device.sectors[0].size, 0x2000u);
    // The image holds the code: Init's first word is an ARM instruction (condition "always").
    const auto& img = elf.Image().image;
    // The image is little-endian, so byte init+3 is the top byte of the first word.
    EXPECT_EQ(img[a.init + 3] & 0xF0, 0xE0);
}

TEST_F(FlashFolder, PathIsTheFolderAndNameCutTo255) {
    EXPECT_EQ(elf.AlgorithmPath("A.FLX"), "C:\\A.FLX");
    // A 300-character name gives a path cut to exactly 255 characters.
    EXPECT_EQ(elf.AlgorithmPath(std::string(300, 'x')).size(), 255u);
}

struct BytesCase {
    const char* what;
    std::function<void(ElfBuilder&)> damage;
    uint8_t code;
};

// Header and layout checks on built files, in the order the reader makes them.
TEST(ElfReader, RefusesDamagedFiles) {
    // A fresh valid file per case: device type 1 at base 0, 64 KB, 256-byte pages and one sector
    // group.
    auto valid = [] { return AlgorithmElf(DeviceBytes(1, 0, 0x10000, 256, {{0x1000, 0}})); };
    // "encoding 2" still loads and is read little-endian; 100 program headers pass and 101 are
    // refused.
    const BytesCase cases[] = {
        {"valid", [](ElfBuilder&) {}, arm7::kElfOk},
        {"class 2", [](ElfBuilder& b) { b.elfClass = 2; }, arm7::kElfNotElf32},
        {"encoding 0", [](ElfBuilder& b) { b.encoding = 0; }, arm7::kElfNotElf32},
        {"encoding 3", [](ElfBuilder& b) { b.encoding = 3; }, arm7::kElfNotElf32},
        {"encoding 2 is read little-endian", [](ElfBuilder& b) { b.encoding = 2; }, arm7::kElfOk},
        {"relocatable", [](ElfBuilder& b) { b.type = 1; }, arm7::kElfNotExecutable},
        {"machine 3", [](ElfBuilder& b) { b.machine = 3; }, arm7::kElfNotArm},
        {"101 program headers", [](ElfBuilder& b) { b.programHeaders = 101; }, arm7::kElfTooManyHeaders},
        {"100 program headers", [](ElfBuilder& b) { b.programHeaders = 100; }, arm7::kElfOk},
        {"no symbol table", [](ElfBuilder& b) { b.withSymbols = false; }, arm7::kElfNoSymbolName},
        {"no known name", [](ElfBuilder& b) { b.symbols = {{"main", 0, 0, 0x12, -1}}; }, arm7::kElfNoSymbolName},
        {"name offset past its table", [](ElfBuilder& b) { b.symbols[0].nameOffset = 5000; }, arm7::kElfOutOfBounds},
        {"no section fits", [](ElfBuilder& b) { b.sections[0].address = 0x2080; b.sections.pop_back(); }, arm7::kElfNoSection},
        {"no program data", [](ElfBuilder& b) { for (auto& s : b.sections) s.type = 8; }, arm7::kElfNoSection},
        {"second section cut off", [](ElfBuilder& b) { b.sections[1].address = 0x1001; }, arm7::kElfOutOfBounds},
        {"no FlashDevice", [](ElfBuilder& b) { b.symbols[6].name = "Other"; }, arm7::kElfNoFlashDevice},
        {"FlashDevice past the image", [](ElfBuilder& b) { b.symbols[6].value = 0x1001; }, arm7::kElfOutOfBounds},
        {"entry past the image", [](ElfBuilder& b) { b.symbols[3].value = 0x209D; }, arm7::kElfOutOfBounds},
        {"BreakPoint without room for the trap", [](ElfBuilder& b) { b.symbols[4].value = 0x2099; }, arm7::kElfOutOfBounds},
        {"data end past the image", [](ElfBuilder& b) { b.symbols[5].value = 0x209E; }, arm7::kElfOutOfBounds},
    };
    for (const BytesCase& c : cases) {
        ElfBuilder b = valid();
        c.damage(b);
        std::vector<uint8_t> bytes = b.Build();
        platform::MappedFiles files;
        Elf elf(files);
        EXPECT_EQ(int(elf.LoadElfBytes(bytes.data(), bytes.size())), int(c.code)) << c.what;
    }
}

// Offsets in the headers that point outside the file.
TEST(ElfReader, RefusesOffsetsOutsideTheFile) {
    std::vector<uint8_t> good = AlgorithmElf(DeviceBytes(1, 0, 0x10000, 256, {{0x1000, 0}})).Build();
    // e_shoff, read little-endian from bytes 32 to 35 of the ELF32 header; each section header is
    // 40 bytes, with sh_offset at +16, sh_size at +20 and sh_link at +24.
    const uint32_t table = good[32] | good[33] << 8 | good[34] << 16 | uint32_t(good[35]) << 24;
    struct Patch {
        const char* what;
        size_t at;
        uint32_t value;
    } patches[] = {
        {"section table offset", 32, uint32_t(good.size() - 40)},
        {"section table offset wraps", 32, 0xFFFFFFF0},
        {"code section file offset", table + 40 + 16, 0xFFFFFF00},
        {"code section size", table + 40 + 20, 0x2000},
        {"symbol table size", table + 3 * 40 + 20, 0x7FFFFFF0},
        {"symbol table link", table + 3 * 40 + 24, 40},
        {"symbol table links a non-string table", table + 3 * 40 + 24, 1},
        {"string table offset", table + 4 * 40 + 16, uint32_t(good.size())},
        {"section entry size", 46, 32},
    };
    for (const Patch& p : patches) {
        std::vector<uint8_t> bytes = good;
        // Byte 46 is the 16-bit e_shentsize; every other patch is a 32-bit field.
        if (p.at == 46)
            ElfBuilder::Put16(&bytes[p.at], uint16_t(p.value));
        else
            ElfBuilder::Put32(&bytes[p.at], p.value);
        platform::MappedFiles files;
        Elf elf(files);
        EXPECT_EQ(elf.LoadElfBytes(bytes.data(), bytes.size()), arm7::kElfOutOfBounds) << p.what;
    }
}

TEST(ElfReader, HeaderOnlyFilesAndShortFiles) {
    ElfBuilder b;
    b.withSymbols = false;
    std::vector<uint8_t> bytes = b.Build();
    // 52 bytes is exactly the ELF32 header; e_shnum at byte 48 set to 0 leaves no sections, so the
    // reader gets as far as finding no symbol names.
    bytes.resize(52);
    ElfBuilder::Put16(&bytes[48], 0);
    platform::MappedFiles files;
    Elf elf(files);
    EXPECT_EQ(elf.LoadElfBytes(bytes.data(), 52), arm7::kElfNoSymbolName);
    // One byte short of the header is refused before any field is read.
    EXPECT_EQ(elf.LoadElfBytes(bytes.data(), 51), arm7::kElfTooShort);
    ElfBuilder::Put16(&bytes[48], 201);
    EXPECT_EQ(elf.LoadElfBytes(bytes.data(), 52), arm7::kElfTooManyHeaders);
}

// A section ending exactly at the image end is copied; its last byte lands at 8351.
TEST(ElfReader, SectionEndingAtTheImageEndLoads) {
    ElfBuilder b = AlgorithmElf(DeviceBytes(1, 0, 0x10000, 256, {{0x1000, 0}}));
    // The tail fills 0x1200 up to the 0x20A0 image end, so its last byte lands at 0x209F.
    std::vector<uint8_t> tail(0x20A0 - 0x1200, 0x5A);
    b.AddSection(0x1200, tail);
    std::vector<uint8_t> bytes = b.Build();
    platform::MappedFiles files;
    Elf elf(files);
    ASSERT_EQ(elf.LoadElfBytes(bytes.data(), bytes.size()), arm7::kElfOk);
    EXPECT_EQ(elf.Image().image[0x209F], 0x5A);
    // One byte more crosses the end and the same file is refused.
    b.sections.back().bytes.push_back(0x5A);
    bytes = b.Build();
    EXPECT_EQ(elf.LoadElfBytes(bytes.data(), bytes.size()), arm7::kElfOutOfBounds);
}

TEST(ElfReader, FirstSymbolOfANameWinsAndDataEndIsTheLastSmallObject) {
    ElfBuilder b = AlgorithmElf(DeviceBytes(1, 0, 0x10000, 256, {{0x1000, 0}}));
    // A second EraseChip at 0x30 loses to the first at 0x08.
    b.AddSymbol("EraseChip", 0x30);
    // Symbols that are too large or not global are not counted; "last" at 0x50 with size 8 sets
    // dataEnd to 0x50 + 8 = 0x58.
    b.AddSymbol("big", 0x200, 4096, 0x11);     // too large to count
    b.AddSymbol("local", 0x300, 4, 0x01);      // not global
    b.AddSymbol("last", 0x50, 8, 0x11);
    std::vector<uint8_t> bytes = b.Build();
    platform::MappedFiles files;
    Elf elf(files);
    ASSERT_EQ(elf.LoadElfBytes(bytes.data(), bytes.size()), arm7::kElfOk);
    EXPECT_EQ(elf.Algorithm().eraseChip, 0x08u);
    EXPECT_EQ(elf.Algorithm().init, 0x00u);
    EXPECT_EQ(elf.Algorithm().dataEnd, 0x58u);
    // A missing optional symbol is stored with value kAbsent and size 0.
    EXPECT_EQ(elf.Image().symbols[arm7::kSymFsr].value, arm7::kAbsent);
    EXPECT_EQ(elf.Image().symbols[arm7::kSymFsr].size, 0u);
}

// A refused file leaves the algorithm loaded before it in place.
TEST(ElfReader, RefusedFileKeepsThePreviousAlgorithm) {
    platform::MappedFiles files;
    Elf elf(files);
    std::vector<uint8_t> good = AlgorithmElf(DeviceBytes(1, 0, 0x10000, 256, {{0x1000, 0}})).Build();
    ASSERT_EQ(elf.LoadElfBytes(good.data(), good.size()), arm7::kElfOk);
    // A second file with device type 2 and 128 KB but no FlashDevice symbol; after its refusal,
    // type 1 and 64 KB remain.
    ElfBuilder b = AlgorithmElf(DeviceBytes(2, 0, 0x20000, 512, {{0x1000, 0}}));
    b.symbols[6].name = "NoDevice";
    std::vector<uint8_t> bad = b.Build();
    EXPECT_EQ(elf.LoadElfBytes(bad.data(), bad.size()), arm7::kElfNoFlashDevice);
    EXPECT_EQ(elf.Algorithm().device.type, 1);
    EXPECT_EQ(elf.Algorithm().device.size, 0x10000u);
}

TEST(FlashDeviceRecord, SectorTableEndsAtTheMarkerOrAfter512Groups) {
    std::vector<std::pair<uint32_t, uint32_t>> groups;
    // 512 groups with no end marker (the false argument): decoding stops after exactly 512.
    for (uint32_t i = 0; i < 512; ++i) groups.push_back({0x100, i * 0x100});
    auto full = DeviceBytes(1, 0, 0x20000, 256, groups, false);
    EXPECT_EQ(arm7::TFlashDevice::Decode(full.data()).sectors.size(), 512u);
    // With the end marker, only the two groups given are read.
    auto two = DeviceBytes(3, 0x80000000, 0x20000, 256, {{0x1000, 0}, {0x8000, 0x10000}});
    arm7::TFlashDevice d = arm7::TFlashDevice::Decode(two.data());
    EXPECT_EQ(d.sectors.size(), 2u);
    EXPECT_EQ(d.sectors[1].offset, 0x10000u);
    EXPECT_EQ(d.base, 0x80000000u);
    EXPECT_EQ(d.type, 3);
    EXPECT_EQ(d.programTimeout, 100u);
    EXPECT_EQ(d.eraseTimeout, 500u);
}

}  // namespace

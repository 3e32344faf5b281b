// The Y6 command layer: memory blocks and their word masks, the core state in pieces, the texts
// for the setup dialog, and what makes the connect reload the monitor or reconfigure the logic.

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "tests/arm-ads/EmulatorRig.h"
#include "link/common/LittleEndian.h"

using namespace emutest;
using tslink::TArmRegisters;
using tslink::TWatchpointSet;

namespace {

constexpr uint32_t kRam = 0x40000000;

size_t CountCommand(const std::vector<Packet>& requests, uint8_t code) {
    size_t n = 0;
    for (const Packet& p : requests) n += p[0] == code;
    return n;
}

}  // namespace

// The cases show how the mask is built: bits 1 through the word count are set and bit 0 is always
// clear. For example, 3 words set bits 1 to 3, giving 0x000E, and 0 words give 0.
TEST(Y6Commands, WordMasksSetBitsOneToTheWordCount) {
    struct Case {
        uint32_t words;
        uint16_t mask;
    } cases[] = {{0, 0x0000}, {1, 0x0002}, {2, 0x0006}, {3, 0x000E}, {13, 0x3FFE}, {14, 0x7FFE}};
    for (const auto& c : cases) EXPECT_EQ(ads::WordMask(c.words), c.mask) << c.words;
}

// A read of n bytes asks for n rounded up to whole words, so 6 or 7 bytes become 2 words with mask
// 0x0006. A read of 0 bytes, or of more than 56 bytes (14 words), sends no request, returns false
// and leaves the destination untouched.
TEST(Y6Commands, MemoryReadsAskForWholeWordsAndDeliverTheBytesAskedFor) {
    struct Case {
        uint32_t n;
        bool sent;
        int words;
        uint16_t mask;
    } cases[] = {{1, true, 1, 0x0002}, {4, true, 1, 0x0002}, {6, true, 2, 0x0006}, {7, true, 2, 0x0006},
                 {56, true, 14, 0x7FFE}, {0, false, 0, 0}, {57, false, 0, 0}, {100, false, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EmulatorRig rig;
        std::vector<uint8_t> memory(64);
        // Each of the 64 bytes gets a distinct value, so a byte taken from the wrong offset shows
        // up in the comparison.
        for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(0xA0 + i);
        rig.core.SetMemory(kRam + 0x100, memory);
        ASSERT_EQ(rig.ConnectQuietly(), 0x4F1F0F0F);
        // The buffer is filled with 0xEE and is larger than any n in the cases, so dest[c.n] can
        // always be checked for a stray write.
        std::vector<uint8_t> dest(120, 0xEE);
        EXPECT_EQ(rig.usbu.EmulatorReadMemory(dest.data(), kRam + 0x100, c.n), c.sent);
        auto requests = rig.emulator.Requests();
        ASSERT_EQ(requests.size(), c.sent ? 1u : 0u);
        // A refused read must not be recorded as a link error; it only returns false.
        EXPECT_FALSE(rig.usbu.EmulatorLinkError());
        if (!c.sent) {
            EXPECT_EQ(dest, std::vector<uint8_t>(120, 0xEE));
            continue;
        }
        const Packet& p = requests[0];
        EXPECT_EQ(p[0], 'M');
        // Request layout: byte 1 is the word count, bytes 2 to 5 are the little-endian address,
        // and bytes 6 and 7 are the mask.
        EXPECT_EQ(p[1], c.words);
        EXPECT_EQ(tslink::GetLe32(&p[2]), kRam + 0x100);
        EXPECT_EQ(tslink::GetLe16(&p[6]), c.mask);
        // Exactly the bytes asked for arrive; the rest of the buffer is left alone.
        EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + c.n, memory.begin()));
        // For n = 7 two words (8 bytes) are fetched, yet only 7 are copied, so the eighth
        // destination byte still holds 0xEE.
        EXPECT_EQ(dest[c.n], 0xEE);
        EXPECT_TRUE(rig.model.Faults().empty());
    }
}

// A write sends n rounded down to whole words: 7 bytes send 1 word, and 3 bytes still send a
// request with 0 words. Only 0 and 60 are refused.
TEST(Y6Commands, MemoryWritesSendWholeWordsOnly) {
    struct Case {
        uint32_t n;
        bool sent;
        int words;
    } cases[] = {{4, true, 1}, {7, true, 1}, {3, true, 0}, {56, true, 14}, {0, false, 0}, {60, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EmulatorRig rig;
        ASSERT_EQ(rig.ConnectQuietly(), 0x4F1F0F0F);
        std::vector<uint8_t> source(64);
        for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i + 1);
        EXPECT_EQ(rig.usbu.EmulatorWriteMemory(source.data(), kRam, c.n), c.sent);
        auto requests = rig.emulator.Requests();
        ASSERT_EQ(requests.size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        EXPECT_EQ(requests[0][0], 'N');
        EXPECT_EQ(requests[0][1], c.words);
        EXPECT_EQ(tslink::GetLe16(&requests[0][6]), ads::WordMask(c.words));
        for (uint32_t i = 0; i < 64; ++i)
            EXPECT_EQ(rig.core.Memory(kRam + i), i < 4u * c.words ? source[i] : 0) << i;
        EXPECT_TRUE(rig.model.Faults().empty());
        EXPECT_TRUE(rig.core.Faults().empty());
    }
}

// Writing the core state takes four command-69 requests, and reading it takes three command-68
// requests. Each request carries its length in byte 1, its offset in byte 2 and its data from byte
// 3.
TEST(Y6Commands, CoreStateTravelsInThreeReadsAndFourWrites) {
    EmulatorRig rig;
    ASSERT_EQ(rig.ConnectQuietly(), 0x4F1F0F0F);
    TArmRegisters regs;
    // All 37 registers get distinct values, so a register sent to the wrong slot fails the
    // read-back comparison.
    for (size_t i = 0; i < 37; ++i) regs[i] = static_cast<int32_t>(0x1000 + 0x11 * i);
    regs[TArmRegisters::CPSR] = 0x10 | 0x20;  // user mode, Thumb
    regs[TArmRegisters::PC] = 0x40000100;
    regs[TArmRegisters::STATUS] = 0;
    TWatchpointSet wp;
    for (size_t i = 0; i < TWatchpointSet::kCount; ++i) wp[i] = static_cast<int32_t>(0x7000 + i);
    rig.usbu.WriteCoreState(regs, wp);

    // The image is the probe's command-37 request, headed by 69 and sent in 206 bytes whose last is 0.
    auto writes = rig.emulator.Requests();
    ASSERT_EQ(writes.size(), 4u);
    uint8_t image[206] = {};
    // The builder is given a copy, so the comparisons further down still use regs exactly as it
    // was set here.
    TArmRegisters copy = regs;
    tslink::BuildCoreStateImage(69, copy, wp, image);
    // Each pair is {length, offset}: three parts of 61 bytes and one of 23 cover the 206-byte
    // image (3 × 61 + 23 = 206).
    const int parts[4][2] = {{61, 0}, {61, 61}, {61, 122}, {23, 183}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(writes[i][0], 69);
        EXPECT_EQ(writes[i][1], parts[i][0]);
        EXPECT_EQ(writes[i][2], parts[i][1]);
        EXPECT_TRUE(std::equal(image + parts[i][1], image + parts[i][1] + parts[i][0], writes[i].begin() + 3));
    }
    // Data starts at byte 3, so index 3 + 22 is the last byte of the fourth part, which is image
    // byte 205.
    EXPECT_EQ(writes[3][3 + 22], 0);
    // The scripted core must have received the state: watchpoint 12 as 0x7000 + 12, the PC, and
    // Thumb taken from the CPSR.
    EXPECT_EQ(rig.core.Watchpoints()[12], 0x700Cu);
    EXPECT_EQ(rig.core.Reg(15), 0x40000100u);
    EXPECT_TRUE(rig.core.Thumb());

    // The recorded requests are cleared so that only the read's requests are counted.
    rig.emulator.ResetRecord();
    TArmRegisters back;
    rig.usbu.ReadCoreState(back);
    auto reads = rig.emulator.Requests();
    ASSERT_EQ(reads.size(), 3u);
    // The read comes back in parts of 64, 64 and 26 bytes, at offsets 0, 64 and 128.
    const int readParts[3][2] = {{64, 0}, {64, 64}, {26, 128}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reads[i][0], 68);
        EXPECT_EQ(reads[i][1], readParts[i][0]);
        EXPECT_EQ(reads[i][2], readParts[i][1]);
    }
    for (size_t i = 0; i < 37; ++i) EXPECT_EQ(back[i], regs[i]) << i;
    EXPECT_EQ(back[TArmRegisters::STATUS], tslink::kStatusThumb);

    // Right after a reset the core is reported as it leaves reset.
    EXPECT_EQ(rig.usbu.ResetTargetCommand(3), 0);
    // With the just-reset flag set, the read reports PC 0 and CPSR 0xD3, and the flag is cleared
    // by that read.
    rig.usbu.SetJustReset(true);
    rig.usbu.ReadCoreState(back);
    EXPECT_EQ(back[TArmRegisters::PC], 0);
    EXPECT_EQ(back[TArmRegisters::CPSR], 0xD3);
    EXPECT_FALSE(rig.usbu.JustReset());
    EXPECT_TRUE(rig.model.Faults().empty());
    EXPECT_TRUE(rig.core.Faults().empty());
}

TEST(Y6Commands, RunControlAndIceRegistersAreTheProbesCommands) {
    EmulatorRig rig;
    ASSERT_EQ(rig.ConnectQuietly(), 0x4F1F0F0F);
    EXPECT_EQ(rig.usbu.WriteIceRegister(0x12345678, 8), 0);
    EXPECT_EQ(rig.core.IceRegister(8), 0x12345678u);
    // The scripted core answers two halt-status reads as running (bit 0 clear) and the third as
    // halted.
    rig.core.SetRunScript(2, 0x40000020);
    (void)rig.usbu.StartCoreCommand();
    EXPECT_EQ(rig.usbu.ReadHaltStatus() & 1, 0);
    EXPECT_EQ(rig.usbu.ReadHaltStatus() & 1, 0);
    EXPECT_EQ(rig.usbu.ReadHaltStatus() & 1, 1);
    (void)rig.usbu.StartCoreCommand();
    (void)rig.usbu.RequestHalt();
    EXPECT_EQ(rig.usbu.ReadHaltStatus() & 1, 1);
    rig.usbu.EnterDebugCommand();
    auto requests = rig.emulator.Requests();
    std::vector<int> codes;
    for (const Packet& p : requests) codes.push_back(p[0]);
    // Expected command sequence: 65 for the ICE write, 71 to start, three 70 polls, 71 and 72 to
    // start and halt, one more 70 poll, then 73 to enter debug.
    EXPECT_EQ(codes, (std::vector<int>{65, 71, 70, 70, 70, 71, 72, 70, 73}));
    EXPECT_EQ(requests[0][5], 0x28);
    EXPECT_EQ(rig.core.CommandCount(41), 1u);
}

// The IDCODE is accepted only if it is nonzero with bit 0 set. 0x3F0F0F0E (bit 0 clear), 0, and no
// answer at all each give -1. The firmware and software versions are stored as 0x100 in every
// case.
TEST(Y6Commands, TargetIdcodeNeedsBitZeroAndNonZero) {
    struct Case {
        std::optional<uint32_t> idcode;
        int32_t want;
    } cases[] = {{0x4F1F0F0F, 0x4F1F0F0F}, {0x3F0F0F0E, -1}, {0, -1}, {std::nullopt, -1}};
    for (const auto& c : cases) {
        sim::ScriptedArm7 core(c.idcode);
        EmulatorRig rig;
        rig.model.Attach(&core);
        EXPECT_EQ(rig.usbu.ConnectAndReadIdcode(), c.want);
        EXPECT_EQ(rig.settings.targetIdcode, c.want);
        EXPECT_EQ(rig.settings.firmwareVersion, 0x100u);
        EXPECT_EQ(rig.settings.softwareVersion, 0x100u);
    }
}

// The cases show the decoding: the model is the 6 bits from bit 22, the year offset the 3 bits
// from bit 19 (added to 2005), the month the 4 bits from bit 15, and the number the low 15 bits.
// The text is year, two-digit month and five-digit number. For example, 0xFFFFFFFF gives 2012, 15,
// 32767 and model 63.
TEST(Y6Texts, SerialWordsDecodeAndPrintAsYearMonthNumber) {
    struct Case {
        uint32_t word;
        uint32_t model;
        const char* text;
    } cases[] = {
        {1u << 22 | 1u << 19 | 12u << 15 | 7, 1, "20061200007"},
        {8u << 22 | 2u << 19 | 3u << 15 | 42, 8, "20070300042"},
        {0, 0, "20050000000"},
        {0xFFFFFFFF, 63, "20121532767"},
    };
    for (const auto& c : cases) {
        ads::EmulatorSerial s = ads::DecodeEmulatorSerial(c.word);
        EXPECT_EQ(s.modelCode, c.model);
        EXPECT_EQ(ads::FormatEmulatorSerial(s.year, s.month, s.number), c.text);
    }
}

TEST(Y6Texts, ModelNames) {
    struct Case {
        uint32_t code;
        const char* name;
    } cases[] = {{0, "Y6/L"}, {1, "Y6/T"}, {2, "Y6/S"}, {3, "Y3/L"}, {4, "Y3/T"}, {5, "Y3/S"}, {6, "QD73"},
                 {7, "QF73"}, {8, "Q9"}, {9, "Y6/L"}, {31, "Y6/L"}, {32, "Q4/L"}, {33, "Q4/S"}, {63, "Y6/L"},
                 // RQ's own model is not the Y6 driver's.
                 {16, "Y6/L"}};
    // Codes 0 to 8 and 32 to 33 have their own names, and every other code, 9, 16, 31 and 63 among
    // them, falls back to "Y6/L".
    for (const auto& c : cases) EXPECT_EQ(ads::EmulatorModelName(c.code), c.name) << c.code;
}

// The listed codes (1 to 8, 16 to 27, 32 to 35) must each give a distinct, non-default name. Every
// code's name must be at most 16 characters and start with "POD-".
TEST(Y6Texts, PodCatalogueCoversItsCodesAndGivesTheDefaultElsewhere) {
    std::string fallback = ads::PodModelName(0);
    EXPECT_EQ(fallback, "POD-ARM7");
    std::set<std::string> names;
    for (uint32_t code = 0; code < 64; ++code) {
        // Code 0 is not listed, so it gives the default name that the comparisons use.
        bool listed = (code >= 1 && code <= 8) || (code >= 16 && code <= 27) || (code >= 32 && code <= 35);
        std::string name = ads::PodModelName(code);
        SCOPED_TRACE(code);
        EXPECT_LE(name.size(), 16u);
        EXPECT_EQ(name.compare(0, 4, "POD-"), 0);
        if (listed) {
            EXPECT_NE(name, fallback);
            EXPECT_TRUE(names.insert(name).second);
        } else {
            EXPECT_EQ(name, fallback);
        }
    }
}

// Reading the voltage takes four command-8 requests. Word 0 comes back as 0x0100 and word 1 as the
// sample. The text is six characters with a leading space, and anything above 11.00V prints as
// "---V". The cases show 1126 still in range and 1127 out of it.
TEST(Y6Texts, TargetVoltageFromFourSamples) {
    struct Case {
        uint16_t sample;
        const char* text;
    } cases[] = {
        {512, " 5.00V"},
        {0, " 0.00V"},
        {1126, "11.00V"},
        {1127, "---V"},
        {0xFFFF, "---V"},
        // A 32-bit product would wrap to a small negative voltage here.
        {29020, "---V"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        EmulatorRig rig;
        rig.model.SetVoltageSample(c.sample);
        ASSERT_EQ(rig.ConnectQuietly(), 0x4F1F0F0F);
        EXPECT_EQ(rig.usbu.FormatTargetVoltage(), c.text);
        auto requests = rig.emulator.Requests();
        EXPECT_EQ(requests.size(), 4u);
        EXPECT_EQ(CountCommand(requests, 8), 4u);
        EXPECT_EQ(rig.usbu.VoltageWord(0), 0x0100);
        EXPECT_EQ(rig.usbu.VoltageWord(1), c.sample);
    }
    // Before any connect the scale is 0.
    EXPECT_EQ(ads::VoltageText(2048, 0), " 0.00V");
}

// The record's rules, as the cases show: the name length at byte 4 must be 1 to 16, byte 30 must
// be 0xFF, byte 31 must be the byte sum of bytes 0 to 30, byte 1 is a marker, and the name starts
// at byte 8. Any broken rule must make EnsureFpgaImage send logic pieces again.
TEST(Y6Logic, EachIdentityDefectForcesAConfiguration) {
    struct Case {
        const char* name;
        size_t position;
        int value;  // -1: the record as filled
        bool configures;
    } cases[] = {
        {"valid", 0, -1, false},
        {"name length 0", 4, 0, true},
        {"name length 17", 4, 17, true},
        {"byte 30 not 0xFF", 30, 0xFE, true},
        {"wrong sum", 31, 0x00, true},
        {"marker", 1, 0x5B, true},
        {"other name", 8, 'X', true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorRig rig;
        ASSERT_EQ(rig.ConnectQuietly(), 0x4F1F0F0F);
        tslink::TEmulatorIdentity record{};
        tslink::FillIdentity(record, "Y6ADPARM");
        if (c.value >= 0) {
            record[c.position] = static_cast<uint8_t>(c.value);
            // Keep the sum right unless the sum is the defect.
            if (c.position != 31) record[31] = tslink::ByteSum(record.data(), 31);
        }
        // The defective record is placed in the mirror and written out, so the emulator holds it
        // before the logic check reads it.
        rig.usbu.IdentityMirror() = record;
        rig.usbu.WriteEmulatorIdentity();
        // The piece count is taken before the check, so growth means the logic was configured
        // again.
        size_t pieces = rig.model.LogicPieces();
        rig.usbu.EnsureFpgaImage();
        EXPECT_EQ(rig.model.LogicPieces() > pieces, c.configures);
        EXPECT_TRUE(rig.model.LogicIsConfigured());
        EXPECT_TRUE(tslink::IdentityNames(rig.model.Identity(), "Y6ADPARM"));
        EXPECT_TRUE(rig.usbu.LogicReady());
        EXPECT_EQ(rig.model.FlagByte() & 4, 4);
    }
}

TEST(Y6Logic, AnUnconfirmedConfigurationWritesNoIdentity) {
    EmulatorRig rig(EmulatorRig::Setup("configured=0"));
    // With the configuration unconfirmed, the connect must not write an identity (command 37), and
    // the logic stays not ready.
    rig.model.SetAcceptConfiguration(false);
    EXPECT_EQ(rig.usbu.ConnectEmulator(), 0x4F1F0F0F);
    EXPECT_FALSE(rig.model.LogicIsConfigured());
    EXPECT_EQ(CountCommand(rig.emulator.Requests(), 37), 0u);
    EXPECT_FALSE(rig.usbu.LogicReady());
    EXPECT_EQ(rig.model.FlagByte() & 4, 4);  // the connect's last step sets it again

    // The next connect configures again, and this time the device confirms it.
    rig.model.SetAcceptConfiguration(true);
    rig.emulator.ResetRecord();
    EXPECT_EQ(rig.usbu.ConnectEmulator(), 0x4F1F0F0F);
    // 1212 pieces carry the 67864-byte image: 1211 full 56-byte pieces and a final one of 48
    // bytes.
    EXPECT_EQ(CountCommand(rig.emulator.Requests(), 36), 1212u);
    EXPECT_TRUE(rig.model.LogicIsConfigured());
    EXPECT_TRUE(tslink::IdentityNames(rig.model.Identity(), "Y6ADPARM"));
}

TEST(Y6Logic, AnotherLogicDeviceIsNeverConfigured) {
    // A logic device with another IDCODE gets neither pieces (36) nor an identity (37).
    EmulatorRig rig(EmulatorRig::Setup("logic=X,configured=0"));
    EXPECT_EQ(rig.usbu.ConnectEmulator(), 0x4F1F0F0F);
    auto requests = rig.emulator.Requests();
    EXPECT_EQ(CountCommand(requests, 36), 0u);
    EXPECT_EQ(CountCommand(requests, 37), 0u);
    EXPECT_FALSE(rig.model.LogicIsConfigured());
    EXPECT_FALSE(rig.usbu.LogicReady());
    // The run indicator was cleared by the logic check (the connect's last step sets it again).
    const auto& flags = rig.model.FlagWrites();
    ASSERT_GE(flags.size(), 2u);
    // The last flag write comes from the connect's closing step, so the write before it shows the
    // logic check's cleared bit 2.
    EXPECT_EQ(flags[flags.size() - 2] & 4, 0);
}

TEST(Y6Logic, TheRunIndicatorFollowsRunningAndTheLogicState) {
    EmulatorRig rig;
    ASSERT_EQ(rig.ConnectQuietly(), 0x4F1F0F0F);
    // Running clears flag bit 2 and not running sets it again.
    EXPECT_EQ(rig.usbu.SetRunIndicator(true), 0);
    EXPECT_EQ(rig.model.FlagByte() & 4, 0);
    rig.usbu.SetRunIndicator(false);
    EXPECT_EQ(rig.model.FlagByte() & 4, 4);
    // Status bit 0 set: the indicator goes off.
    rig.model.SetStatusWords(1, 0);
    rig.usbu.UpdateRunIndicator();
    EXPECT_EQ(rig.model.FlagByte() & 4, 0);
    rig.model.SetStatusWords(0, 0);
    rig.usbu.UpdateRunIndicator();
    EXPECT_EQ(rig.model.FlagByte() & 4, 4);
}

// Monitor record layout, as the cases show: bytes 0 to 7 form the header, with the major version
// at 4 and the minor at 5; byte 8 is their byte sum; byte 16 is the name length; and the name
// follows from byte 17. Any defect must reload the monitor, which shows as group stores.
TEST(Y6Monitor, EachRecordDefectReloadsTheMonitor) {
    struct Case {
        const char* name;
        uint16_t position;
        int value;  // -1: leave the record as the monitor state has it
        bool reloads;
    } cases[] = {
        {"valid", 0, -1, false},
        {"wrong sum", 8, 0x00, true},
        {"major 2", 4, 2, true},
        {"name length 0", 16, 0, true},
        {"name length 17", 16, 17, true},
        {"other name", 20, 'X', true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorRig rig;
        if (c.value >= 0) {
            rig.model.SetParameter(c.position, static_cast<uint8_t>(c.value));
            // Keep the sum right unless the sum is the defect.
            if (c.position != 8) {
                uint8_t record[8];
                for (uint16_t p = 0; p < 8; ++p) record[p] = rig.model.Parameter(p);
                rig.model.SetParameter(8, tslink::ByteSum(record, 8));
            }
        }
        EXPECT_EQ(rig.usbu.ConnectEmulator(), 0x4F1F0F0F);
        // A valid record must cause no group stores, since the monitor is kept.
        EXPECT_EQ(!rig.model.GroupStores().empty(), c.reloads);
        EXPECT_TRUE(rig.model.MonitorLoaded());
        // The record names the driver's monitor, version 1.16, with a good sum.
        std::string name = rig.usbu.Images().monitorName;
        EXPECT_EQ(rig.model.Parameter(16), name.size());
        for (size_t i = 0; i < name.size(); ++i) EXPECT_EQ(rig.model.Parameter(17 + i), name[i]);
        EXPECT_EQ(rig.model.Parameter(4), 1);
        EXPECT_EQ(rig.model.Parameter(5), 16);
        uint8_t record[8];
        for (uint16_t p = 0; p < 8; ++p) record[p] = rig.model.Parameter(p);
        EXPECT_EQ(rig.model.Parameter(8), tslink::ByteSum(record, 8));
    }
}

// Pieces carry up to 56 bytes (448 bits). The first is mode 0, middle pieces are mode 1, and the
// last of two or more is mode 2. A single piece keeps mode 0. A length that is a multiple of 56
// sends no empty trailing piece, and a remainder goes in a short last piece. For example, 113 = 56
// + 56 + 1 gives three pieces, the last of 8 bits, and 145883 = 2605 × 56 + 3 gives 2606 pieces,
// the last of 24 bits.
TEST(Y6Logic, PieceRuleMarksTheLastPieceAndSendsNoEmptyOne) {
    struct Case {
        uint32_t length;
        size_t pieces;
        std::vector<int> modes;  // of the last two pieces (or the one)
        uint32_t lastBits;
    } cases[] = {
        {56, 1, {0}, 448},
        {112, 2, {0, 2}, 448},
        {113, 3, {1, 2}, 8},
        {168, 3, {1, 2}, 448},
        {67864, 1212, {1, 2}, 48 * 8},
        {145883, 2606, {1, 2}, 3 * 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EmulatorRig rig;
        ASSERT_EQ(rig.ConnectQuietly(), 0x4F1F0F0F);
        // The staging bytes get the pattern i × 7, so a misordered or shifted piece breaks the
        // stream comparison.
        for (uint32_t i = 0; i < c.length; ++i) rig.usbu.Staging()[i] = static_cast<uint8_t>(i * 7);
        rig.usbu.SendLogicPieces(c.length);
        auto requests = rig.emulator.Requests();
        ASSERT_EQ(requests.size(), c.pieces);
        std::vector<uint8_t> stream;
        for (size_t k = 0; k < requests.size(); ++k) {
            const Packet& p = requests[k];
            uint32_t bits = tslink::GetLe16(&p[2]);
            // Piece layout: byte 1 is the mode, bytes 2 and 3 the little-endian bit count, byte 4
            // the byte count rounded up from the bits, and the data starts at byte 8.
            EXPECT_EQ(p[4], (bits + 7) / 8);
            stream.insert(stream.end(), p.begin() + 8, p.begin() + 8 + p[4]);
        }
        std::vector<int> modes;
        for (size_t k = requests.size() - c.modes.size(); k < requests.size(); ++k) modes.push_back(requests[k][1]);
        EXPECT_EQ(modes, c.modes);
        EXPECT_EQ(requests.front()[1], 0);
        EXPECT_EQ(tslink::GetLe16(&requests.back()[2]), c.lastBits);
        // Joined in order, the piece payloads must reproduce the first `length` staging bytes
        // exactly.
        EXPECT_EQ(stream, std::vector<uint8_t>(rig.usbu.Staging(), rig.usbu.Staging() + c.length));
    }
}

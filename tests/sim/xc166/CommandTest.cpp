// The XC166 target commands 32 to 45 through the probe: their exact lengths, the memory map
// behind the word accesses, the set-up commands and the injected statuses.
#include <gtest/gtest.h>

#include "BoardRig.h"

namespace {

using xc166test::BoardRig;
using sim::Xc166Board;

// What the host side asks the board: whether a range is memory or the space that reads 0.
TEST(Xc166Board, MappedFollowsTheMemoryMap) {
    // A case holds a range and whether the whole range counts as mapped. Thus 0xF000 passes with
    // 0x200 bytes but fails with 0x1000, which reaches the gap before 0xF600; 0xC3FFFF with 2
    // bytes runs past the flash; and a zero length at a mapped address counts as mapped.
    struct Case {
        uint32_t address, length;
        bool mapped;
    } cases[] = {
        {0x00C000, 0x3000, true},  {0x00EFFF, 2, true},      {0x00F000, 0x1000, false}, {0x00F000, 0x200, true},
        {0x00F600, 0xA00, true},   {0xC00000, 0x40000, true}, {0xC3FFFF, 2, false},      {0xE00000, 0x8000, true},
        {0xE07FFF, 2, false},      {0x010000, 1, false},      {0xE00000, 0, true},
    };
    // The board is asked directly, with no probe in between.
    Xc166Board board;
    for (const Case& c : cases)
        EXPECT_EQ(board.Mapped(c.address, c.length), c.mapped) << std::hex << c.address << " " << c.length;
}

// Each case gets a fresh rig, whose constructor cleared the board's record after connecting, so
// the fault counts below start from zero.
TEST(Xc166Commands, EveryCommandHasItsRequestAndReplyLength) {
    struct Case {
        std::vector<uint8_t> request;
        uint32_t reply;
    } cases[] = {
        {{32, 0x00, 0xC0, 0x00}, 3},
        {{33, 0x00, 0xC0, 0x00, 0x34, 0x12}, 1},
        {{34, 0x00, 0xC0, 0x00, 3}, 7},
        {{34, 0x00, 0xC0, 0x00, 32}, 65},
        {{35, 0x00, 0xC0, 0x00, 2, 1, 2, 3, 4}, 2},
        {{35, 0x00, 0xC0, 0x00, 0}, 2},
        {{36}, 5},
        {{37}, 1},
        {{38}, 1},
        {{39}, 1},
        {{40, 0x00, 0x01, 0xE0}, 1},
        {{41}, 4},
        {{42, 0x80, 0x00}, 1},
        {{43}, 3},
        {{44}, 1},
        {{45}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << int(c.request[0]) << ", " << c.request.size() << " bytes");
        BoardRig rig;
        EXPECT_EQ(rig.Send(c.request, c.reply).size(), c.reply);  // read with exactly that length
        EXPECT_TRUE(rig.board.Faults().empty());

        // One byte more or one less is a recorded fault and gets no reply.
        std::vector<uint8_t> longer = c.request;
        longer.push_back(0);
        EXPECT_TRUE(rig.Send(longer, c.reply).empty());
        if (c.request.size() > 1) {
            EXPECT_TRUE(rig.Send(std::vector<uint8_t>(c.request.begin(), c.request.end() - 1), c.reply).empty());
        }
        EXPECT_EQ(rig.board.Faults().size(), c.request.size() > 1 ? 2u : 1u);
    }
    BoardRig rig;
    EXPECT_TRUE(rig.Send({46}, 1).empty());
    // A count of 2 calls for 4 data bytes, 9 request bytes in all, but only 3 data bytes follow.
    EXPECT_TRUE(rig.Send({35, 0, 0xC0, 0, 2, 1, 2, 3}, 2).empty());  // a count that does not match the words
    EXPECT_EQ(rig.board.Faults(), (std::vector<std::string>{"unknown command 46",
                                                             "command 35 with 8 request bytes (9 expected)"}));
}

// The count is one byte, so 255 words is the largest block; the request is 5 + 510 = 515 bytes. It
// goes straight to UsbTransact with a 256-byte reply buffer, and length comes back as the reply
// size.
TEST(Xc166Commands, ABlockWriteTakesUpTo255Words) {
    BoardRig rig;
    std::vector<uint8_t> request = {35, 0x00, 0xC0, 0x00, 255};
    // Word i has low byte i and high byte 0x80 | (i & 0x7F). Word 254 is therefore 0xFEFE, word 0
    // is 0x8000 and word 1 is 0x8101.
    for (int i = 0; i < 255; ++i) {
        request.push_back(uint8_t(i));
        request.push_back(uint8_t(0x80 | (i & 0x7F)));
    }
    ASSERT_EQ(request.size(), 515u);
    uint8_t reply[256];
    uint32_t length = sizeof reply;
    EXPECT_EQ(rig.usb.UsbTransact(request.data(), uint32_t(request.size()), reply, length), 0);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(reply[0], 0);
    EXPECT_EQ(reply[1], 255);
    EXPECT_EQ(rig.board.PeekWord(0xC000 + 2 * 254), 0xFEFE);
    EXPECT_EQ(rig.ReadBlock(0xC000, 2), (std::vector<uint16_t>{0x8000, 0x8101}));
}

TEST(Xc166Commands, WordAccessesFollowTheMemoryMap) {
    constexpr uint16_t kAll = 0xFFFF, kNone = 0;
    struct Case {
        const char* name;
        uint32_t address;
        uint16_t initial;  // what a fresh board reads there
        uint16_t kept;     // the bits a write stores
    } cases[] = {
        {"DSRAM first", 0x00C000, 0, kAll},
        {"DSRAM last", 0x00EFFE, 0, kAll},
        {"ESFR word", 0x00F100, 0, kAll},
        {"QX0", Xc166Board::kQX0, 0, kAll},
        {"DPRAM first", 0x00F600, 0, kAll},
        {"DPRAM last", 0x00FDFE, 0, kAll},
        {"SFR MSW", Xc166Board::kMSW, 0, kAll},
        {"PSRAM first", 0xE00000, 0, kAll},
        {"PSRAM last", 0xE07FFE, 0, kAll},
        {"flash first", 0xC00000, 0xFFFF, kNone},
        {"flash last", 0xC3FFFE, 0xFFFF, kNone},
        {"between ESFR and DPRAM", 0x00F200, 0, kNone},
        {"below DSRAM", 0x00BFFE, 0, kNone},
        {"past the flash", 0xC40000, 0, kNone},
        {"past PSRAM", 0xE08000, 0, kNone},
        {"top", 0xFFFFFE, 0, kNone},
        {"CP: bit 0 reads 0", Xc166Board::kCP, Xc166Board::kResetCp, 0xFFFE},
        {"T3IC: reserved bits 8-15 read 0", Xc166Board::kT3IC, 0, 0x00FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardRig rig;
        // Bits outside kept keep the initial value and bits inside it take the written value. For
        // example, T3IC written with 0xA55B reads 0x005B, and flash keeps 0xFFFF whatever is
        // written.
        auto held = [&](uint16_t written) { return uint16_t((c.initial & ~c.kept) | (written & c.kept)); };
        // The status is preset to 0xFF, so reading 0 shows that the reply set it.
        uint8_t status = 0xFF;
        EXPECT_EQ(rig.Read(c.address, &status), c.initial);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(rig.Write(c.address, 0xA55B), 0);
        EXPECT_EQ(rig.Read(c.address), held(0xA55B));
        EXPECT_EQ(rig.WriteBlock(c.address, {0x1111}), 0);
        EXPECT_EQ(rig.ReadBlock(c.address, 1), std::vector<uint16_t>{held(0x1111)});
    }
}

TEST(Xc166Commands, WordAccessAtAnOddAddressWritesNothingAndAnswersStatus1) {
    BoardRig rig;
    rig.WriteBlock(0xC100, {0x2211, 0x4433});
    uint8_t status = 0;
    EXPECT_EQ(rig.Read(0xC101, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(rig.Write(0xC101, 0xFFFF), 1);
    // The refused block read still returns two zero words, each with status 1.
    EXPECT_EQ(rig.ReadBlock(0xC101, 2, &status), (std::vector<uint16_t>{0, 0}));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(rig.WriteBlock(0xC101, {0xFFFF}), 1);
    // None of the four odd-address accesses changed the words on either side.
    EXPECT_EQ(rig.ReadBlock(0xC100, 2), (std::vector<uint16_t>{0x2211, 0x4433}));
    EXPECT_EQ(rig.board.Faults(), (std::vector<std::string>{
                                      "command 32 at the odd address 0x00C101", "command 33 at the odd address 0x00C101",
                                      "command 34 at the odd address 0x00C101", "command 35 at the odd address 0x00C101"}));
}

TEST(Xc166Commands, AnInjectedStatusAnswersAccessesTouchingItsRange) {
    BoardRig rig;
    // This seeds 0xC0FE = 1, 0xC100 = 2 and 0xC102 = 3, so refused writes stay visible afterwards.
    rig.WriteBlock(0xC0FE, {1, 2, 3});
    rig.board.SetAccessStatus(0xC100, 0xC101, 3);
    rig.board.SetAccessStatus(0xF0FC, 0xF0FD, 7);
    struct Case {
        const char* name;
        uint32_t address;
        uint8_t words;
        uint8_t status;
    } cases[] = {
        {"the word", 0xC100, 1, 3}, {"a block over it", 0xC0FE, 2, 3}, {"the word before", 0xC0FE, 1, 0},
        {"the word after", 0xC102, 1, 0}, {"the debug status", 0xF0FC, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t status = 0xFF;
        auto words = rig.ReadBlock(c.address, c.words, &status);
        EXPECT_EQ(status, c.status);
        if (c.status) {
            EXPECT_EQ(words, std::vector<uint16_t>(c.words, 0));
        }
        EXPECT_EQ(rig.WriteBlock(c.address, std::vector<uint16_t>(c.words, 0x5555)), c.status);
        if (c.words == 1) {
            rig.Read(c.address, &status);
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(rig.Write(c.address, 0x5555), c.status);
        }
    }
    rig.board.ClearAccessStatus();
    // The refused writes wrote nothing.
    EXPECT_EQ(rig.ReadBlock(0xC0FE, 3), (std::vector<uint16_t>{0x5555, 2, 0x5555}));
    // An injected status is answered without being recorded as a fault.
    EXPECT_TRUE(rig.board.Faults().empty());
}

TEST(Xc166Commands, ResetAndHoldOnBothOcdsPaths) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> commands;
        bool runs;  // the core left reset and runs from the reset vector
    } cases[] = {
        {"37 then 38", {{37}, {38}}, false},
        {"37 then another command", {{37}, {39}}, true},
        {"42(0xC3) then 42(0x80)", {{42, 0xC3, 0}, {42, 0x80, 0}}, false},
        {"42(0xC3) then 38", {{42, 0xC3, 0}, {38}}, false},
        {"42(0xC3) alone", {{42, 0xC3, 0}, {45}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardRig rig;
        // The jump-to-self keeps a running core at the reset vector, so after command 44 halts it,
        // ReadPc still finds the reset vector.
        rig.board.LoadImage(Xc166Board::kResetVector, {0x0D, 0xFF});  // jmpr $
        // Writing 9s here shows that the reset replaces these words, which then read 0 to 3.
        rig.WriteBlock(0xFE00, {9, 9, 9, 9});
        rig.Write(Xc166Board::kCP, 0xF600);
        rig.Write(Xc166Board::kSP, 0xF700);
        rig.Write(Xc166Board::kPSW, 0xF);
        rig.Write(Xc166Board::kMDL, 0x1234);
        rig.Write(0xC000, 0x5678);
        rig.Write(Xc166Board::kQX0, 0x9ABC);
        rig.EnableDebug();
        rig.WritePc(0xE00010);
        // The reply lengths come from the lengths table: command 45 answers 2 bytes and the others
        // here answer 1.
        for (const auto& command : c.commands) rig.Must(command, command[0] == 45 ? 2 : 1);
        EXPECT_EQ(rig.Status(), c.runs ? Xc166Board::kStatusRunning : Xc166Board::kHaltRequest);
        // A core that left reset is halted first so its PC can be read.
        if (c.runs) rig.Code(44);
        EXPECT_EQ(rig.ReadPc(), Xc166Board::kResetVector);
        EXPECT_EQ(rig.ReadBlock(0xFE00, 4), (std::vector<uint16_t>{0, 1, 2, 3}));
        EXPECT_EQ(rig.Read(Xc166Board::kCP), 0xFC00);
        EXPECT_EQ(rig.Read(Xc166Board::kSP), 0xFC00);
        EXPECT_EQ(rig.Read(Xc166Board::kPSW), 0);
        EXPECT_EQ(rig.Read(Xc166Board::kMDL), 0);
        EXPECT_EQ(rig.Read(0xC000), 0x5678);                     // RAM keeps its contents
        EXPECT_EQ(rig.Read(Xc166Board::kQX0), 0x9ABC);           // and so do the ESFR words
        EXPECT_EQ(rig.Read(Xc166Board::kDebugSetup), 0x8800);   // the OCDS set-up too
        EXPECT_TRUE(rig.board.Faults().empty());
    }
    // A hold without a reset before it does nothing.
    BoardRig rig;
    // With no reset before it, command 38 leaves the PC that was just written.
    rig.WritePc(0xE00010);
    rig.Code(38);
    EXPECT_EQ(rig.ReadPc(), 0xE00010u);
}

TEST(Xc166Commands, SetUpCommands) {
    BoardRig rig;
    // The first byte of the command 43 reply changes from 0x10 to 0x20 once the board reports the
    // other OCDS version.
    EXPECT_EQ(rig.Must({43}, 3), (std::vector<uint8_t>{0x10, 0x04, 0}));
    rig.board.SetOcdsVersion(Xc166Board::kOcdsVersion420);
    EXPECT_EQ(rig.Must({43}, 3), (std::vector<uint8_t>{0x20, 0x04, 0}));
    EXPECT_EQ(rig.Must({45}, 2), (std::vector<uint8_t>{0x01, 0x00}));
    rig.Code(39);
    rig.Code(39);
    // Each command 39 is counted, so two sends give 2.
    EXPECT_EQ(rig.board.PrepareCount(), 2u);

    rig.WritePc(0x345678);
    EXPECT_EQ(rig.ReadPc(), 0x345678u);
    // The PC is 24 bits, so the fourth reply byte is always 0 here.
    EXPECT_EQ(rig.Must({41}, 4)[3], 0);

    // 36 resets the debug interface and answers status 0 and the IDCODE.
    rig.EnableDebug();
    // Trigger, break, F0F4 and debug set-up registers are all made non-default first, so that
    // their clearing by command 36 can be seen.
    rig.SetBreakpoints({0xE00010});
    rig.Write(Xc166Board::kOcdsF0F4, 1);
    EXPECT_EQ(rig.Must({36}, 5), (std::vector<uint8_t>{0, 0x83, 0xB0, 0x18, 0x20}));
    for (uint32_t a : {Xc166Board::kTriggerSelect, Xc166Board::kTriggerOffset, Xc166Board::kOcdsF0F4,
                       Xc166Board::kDebugSetup})
        EXPECT_EQ(rig.Read(a), 0) << std::hex << a;
    EXPECT_EQ(rig.Read(Xc166Board::kBreakControl), Xc166Board::kNoBreak);

    // A command 42 value other than 0xC3 or 0x80 still gets its one-byte reply but is recorded as
    // a fault; 0x55 appears as 85.
    EXPECT_TRUE(rig.Send({42, 0x55, 0}, 1).size() == 1);
    EXPECT_EQ(rig.board.Faults(), std::vector<std::string>{"command 42 with value 85"});
}

}  // namespace

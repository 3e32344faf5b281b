// The simulated ARM7 board debugged through the Y6 emulator: memory, the core state and a run,
// each Y6 command carried out as the probe's command on the board.

#include <gtest/gtest.h>

#include "tests/arm-ads/EmulatorRig.h"
#include "sim/arm7/Arm7Board.h"

using namespace emutest;
using tslink::TArmRegisters;

namespace {

// Attaching the board to the rig's model makes each Y6 command the emulator sends run as the
// probe's command on this board; each test builds its own rig, so every test starts from a fresh
// board.
struct BoardRig : EmulatorRig {
    sim::Arm7Board board;
    BoardRig() { model.Attach(&board); }
};

}  // namespace

TEST(Y6Board, MemoryMovesInBlocksOfAtMost56Bytes) {
    BoardRig rig;
    // A connect answers the board's IDCODE, compared here as a signed 32-bit value.
    ASSERT_EQ(rig.usbu.ConnectEmulator(), static_cast<int32_t>(sim::Arm7Board::kIdcode));
    std::vector<uint8_t> flash(64);
    for (size_t i = 0; i < flash.size(); ++i) flash[i] = static_cast<uint8_t>(0x30 + i);
    ASSERT_TRUE(rig.board.LoadImage(0x100, flash));

    std::vector<uint8_t> data(56);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 5 + 1);
    ASSERT_TRUE(rig.usbu.EmulatorWriteMemory(data.data(), sim::Arm7Board::kRamBase + 8, 56));
    EXPECT_EQ(rig.board.Peek(sim::Arm7Board::kRamBase + 8, 56), data);

    // Each case reads through the emulator: a full 56-byte block, a shorter 6-byte one, and flash
    // loaded as the power-on image at 0x100.
    struct Case {
        uint32_t address;
        uint32_t n;
        std::vector<uint8_t> want;
    } cases[] = {
        {sim::Arm7Board::kRamBase + 8, 56, data},
        {sim::Arm7Board::kRamBase + 8, 6, std::vector<uint8_t>(data.begin(), data.begin() + 6)},
        {0x100, 56, std::vector<uint8_t>(flash.begin(), flash.begin() + 56)},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> got(c.n);
        EXPECT_TRUE(rig.usbu.EmulatorReadMemory(got.data(), c.address, c.n));
        EXPECT_EQ(got, c.want);
    }
    // Writes reach flash only through its controller.
    EXPECT_TRUE(rig.usbu.EmulatorWriteMemory(data.data(), 0x100, 8));
    // The emulator write reports success, yet the flash still holds the image's bytes.
    EXPECT_EQ(rig.board.Peek(0x100, 8), std::vector<uint8_t>(flash.begin(), flash.begin() + 8));
    EXPECT_TRUE(rig.model.Faults().empty());
}

TEST(Y6Board, ACoreStateWrittenAndRunIsReadBackAfterTheHalt) {
    BoardRig rig;
    ASSERT_NE(rig.usbu.ConnectEmulator(), 0);
    // mov r0, #5; add r0, r0, #1; b .
    const std::vector<uint8_t> code = {0x05, 0x00, 0xA0, 0xE3, 0x01, 0x00, 0x80, 0xE2, 0xFE, 0xFF, 0xFF, 0xEA};
    ASSERT_TRUE(rig.usbu.EmulatorWriteMemory(code.data(), sim::Arm7Board::kRamBase, 12));

    EXPECT_EQ(rig.usbu.ResetTargetCommand(3), tslink::kProbeAck);
    rig.usbu.SetJustReset(true);
    TArmRegisters regs;
    rig.usbu.ReadCoreState(regs);
    // After the reset the core starts at 0 with CPSR 0xD3: supervisor mode (0x13) with IRQ and FIQ
    // masked.
    EXPECT_EQ(regs[TArmRegisters::PC], 0);
    EXPECT_EQ(regs[TArmRegisters::CPSR], 0xD3);

    regs[TArmRegisters::PC] = static_cast<int32_t>(sim::Arm7Board::kRamBase);
    regs[TArmRegisters::R0] = 0;
    regs[TArmRegisters::R13] = 0x4000FF00;  // the supervisor stack pointer: the core is in supervisor mode
    tslink::TWatchpointSet none;
    rig.usbu.WriteCoreState(regs, none);
    (void)rig.usbu.StartCoreCommand();
    // Bit 0 of the halt status is clear while the core runs.
    EXPECT_EQ(rig.usbu.ReadHaltStatus() & 1, 0);
    (void)rig.usbu.RequestHalt();
    // At most ten status reads; the loop stops as soon as bit 0 shows the halt.
    int polls = 0;
    while (!(rig.usbu.ReadHaltStatus() & 1) && ++polls < 10) {
    }
    rig.usbu.EnterDebugCommand();
    TArmRegisters after;
    rig.usbu.ReadCoreState(after);
    // mov 5 then add 1 gives 6, and the PC rests at kRamBase + 8, the branch to itself where the
    // core looped until halted.
    EXPECT_EQ(after[TArmRegisters::R0], 6);
    EXPECT_EQ(static_cast<uint32_t>(after[TArmRegisters::PC]), sim::Arm7Board::kRamBase + 8);
    EXPECT_EQ(after[TArmRegisters::R13], 0x4000FF00);
    // Checks the board's own register as well, not only the state read back through the emulator.
    EXPECT_EQ(rig.board.CoreRegister(0), 6u);
    EXPECT_FALSE(rig.usbu.EmulatorLinkError());
    EXPECT_TRUE(rig.model.Faults().empty());
}

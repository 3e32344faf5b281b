// TS_ARM as users met it: plain writes answered with the link's status and read back only in the
// flash of a configured row, the spsr of User and System mode, and the registers of each mode kept
// through a change of mode by the cpsr. Each row checks the board itself, not the driver's copy.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "arm7-uvision/RegViews.h"
#include "tests/arm7-uvision/DriverRig.h"

namespace {

using namespace arm7test;
using arm7::kRegCpsr;
using arm7::kRegSpsr;
using Bytes = std::vector<uint8_t>;

// One flash row over the upper half of the flash (0x20000..0x3FFFF).
const std::string kRowOptions = std::string(kManualOptions) + " -Q0\"BOARD256\" -L000020000 -N000020000 -M000000000";

constexpr uint32_t kModeUser = 0x10, kModeFiq = 0x11, kModeIrq = 0x12, kModeSvc = 0x13, kModeSystem = 0x1F;

// Returns AG_MemAcc's result and hands back the record's error field, which the row for flash
// reads as the first address not held.
uint32_t WriteAt(DriverRig& rig, uint32_t address, Bytes bytes, uint32_t& error) {
    tslink::TAgMemAccRecord record{address, 0};
    const uint32_t r = rig.driver.AG_MemAcc(arm7::kMemWrite, bytes.data(), &record, uint32_t(bytes.size()));
    error = record.error;
    return r;
}

// A nonzero result fails the calling test, but the buffer is still returned so the caller's
// comparison runs.
Bytes ReadAt(DriverRig& rig, uint32_t address, uint32_t length) {
    Bytes out(length);
    EXPECT_EQ(rig.Read(address, out.data(), length), 0u);
    return out;
}

// A step of the branch to itself at kSpin: the registers go to the core and come back.
void StepInPlace(DriverRig& rig) {
    // With pc at kSpin, the step runs one instruction that branches to itself, so the board's
    // banks then show what the driver wrote to the core.
    rig.SetReg(15, kSpin);
    rig.Step();
}

// The register views' edit of an item of the group "Current", then a refresh; the refreshed text.
std::string ViewSet(arm7::Arm7RegViews& views, uint16_t code, uint32_t value) {
    // Only group 0 items match. Refreshing everything first, then the item, makes the returned
    // text what a refresh produces, not what the set stored.
    for (tslink::TUvRegItem& item : views.Views().Items()) {
        if (item.group != 0 || item.item != code) continue;
        EXPECT_EQ(views.Views().RegViewSet(item, value), 1);
        views.Views().RegViewGet(nullptr, 0x80000000u);
        views.Views().RegViewGet(item, 0);
        return item.text;
    }
    // An empty string lets the caller's checks go on after the failure is recorded.
    ADD_FAILURE() << "no item " << code;
    return "";
}

// One row: the rig options it needs and the check run after connecting.
struct Finding {
    const char* what;
    std::string options;
    std::function<void(DriverRig&)> check;
};

TEST(TsArmFindings, WritesSpsrAndModeChanges) {
    const Finding findings[] = {
        {"the flash status register is written with success (write one to clear)", kManualOptions,
         [](DriverRig& rig) {
             uint32_t error = 0;
             // An error bit first: a flash command with its address outside the flash.
             ASSERT_EQ(WriteAt(rig, 0xE0100004, {0, 0, 0, 0x10}, error), 0u);
             ASSERT_EQ(WriteAt(rig, 0xE0100000, {2, 0, 0, 0}, error), 0u);
             ASSERT_EQ(rig.board.Peek(0xE010000C, 1)[0] & 2, 2);
             // Writing 2 clears bit 1 on the board, and the driver's read then matches the board.
             EXPECT_EQ(WriteAt(rig, 0xE010000C, {2, 0, 0, 0}, error), 0u);
             EXPECT_EQ(rig.board.Peek(0xE010000C, 1)[0] & 2, 0);
             EXPECT_EQ(ReadAt(rig, 0xE010000C, 4), rig.board.Peek(0xE010000C, 4));
         }},
        {"flash outside the rows: the link's answer, the read shows the flash", kRowOptions,
         [](DriverRig& rig) {
             uint32_t error = 0;
             // 0x100 lies below the row at 0x20000: the write answers 0 and the flash stays erased
             // (0xFF).
             EXPECT_EQ(WriteAt(rig, 0x100, {1, 2, 3, 4}, error), 0u);
             EXPECT_EQ(rig.board.Peek(0x100, 4), Bytes(4, 0xFF));
             EXPECT_EQ(ReadAt(rig, 0x100, 4), Bytes(4, 0xFF));
         }},
        {"nothing there: the link's answer, the read shows zeros", kManualOptions,
         [](DriverRig& rig) {
             uint32_t error = 0;
             // Nothing is mapped at 0x50000000: the write answers 0 and the read gives zeros.
             EXPECT_EQ(WriteAt(rig, 0x50000000, {1, 2, 3, 4}, error), 0u);
             EXPECT_EQ(ReadAt(rig, 0x50000000, 4), Bytes(4, 0));
         }},
        {"flash of a row: read back, error at the first byte it does not hold", kRowOptions,
         [](DriverRig& rig) {
             uint32_t error = 0;
             // 0x1FFFE and 0x1FFFF lie outside the row; at 0x20000 the 0xFF matches erased flash,
             // but 4 at 0x20001 does not, so the error points there.
             EXPECT_EQ(WriteAt(rig, 0x1FFFE, {1, 2, 0xFF, 4}, error), arm7::kAgWriteError);
             EXPECT_EQ(error, 0x20001u);
             // The image holds the flash's bytes now: the read asks nothing.
             const size_t before = rig.Exchanges();
             EXPECT_EQ(ReadAt(rig, 0x20000, 2), Bytes(2, 0xFF));
             // No new exchange: the image answered the read.
             EXPECT_EQ(rig.Exchanges(), before);
         }},
        {"a 4 KB RAM write costs what the read of the same bytes costs", kManualOptions,
         [](DriverRig& rig) {
             uint32_t error = 0;
             size_t before = rig.Exchanges();
             // 4096 bytes of RAM; the write's exchange count must equal the read's.
             ASSERT_EQ(WriteAt(rig, 0x40001000, Bytes(4096, 0x5A), error), 0u);
             const size_t write = rig.Exchanges() - before;
             before = rig.Exchanges();
             EXPECT_EQ(ReadAt(rig, 0x40001000, 4096), Bytes(4096, 0x5A));
             EXPECT_EQ(write, rig.Exchanges() - before);
         }},
        {"spsr in User and System mode: a read leaves the value, a write changes nothing", kManualOptions,
         [](DriverRig& rig) {
             // In User and System mode a spsr read leaves v at 0x1234, and a write leaves all 40
             // register slots unchanged.
             for (uint32_t mode : {kModeUser, kModeSystem}) {
                 rig.SetReg(kRegCpsr, mode);
                 const tslink::TArmRegisters before = rig.driver.Engine().Registers();
                 uint32_t v = 0x1234;
                 EXPECT_EQ(rig.driver.AG_RegAcc(1, kRegSpsr, &v), 0u) << mode;
                 EXPECT_EQ(v, 0x1234u) << mode;
                 EXPECT_EQ(rig.driver.AG_RegAcc(2, kRegSpsr, &v), 0u) << mode;
                 const tslink::TArmRegisters after = rig.driver.Engine().Registers();
                 EXPECT_TRUE(std::equal(before.slot, before.slot + 40, after.slot)) << mode;
             }
         }},
        {"Supervisor to IRQ and back: each mode keeps its own SP", kManualOptions,
         [](DriverRig& rig) {
             // SP set in Supervisor must differ in IRQ and reappear on the return, both in the
             // driver and on the board after a step.
             rig.SetReg(kRegCpsr, 0xD3);
             rig.SetReg(13, 0x40001000);
             rig.SetReg(kRegCpsr, 0xD2);
             EXPECT_NE(rig.Reg(13), 0x40001000u);
             rig.SetReg(13, 0x40002000);
             rig.SetReg(kRegCpsr, 0xD3);
             EXPECT_EQ(rig.Reg(13), 0x40001000u);
             StepInPlace(rig);
             EXPECT_EQ(rig.board.ModeRegister(kModeSvc, 13), 0x40001000u);
             EXPECT_EQ(rig.board.ModeRegister(kModeIrq, 13), 0x40002000u);
             EXPECT_EQ(rig.Reg(13), 0x40001000u);
         }},
        {"Supervisor to IRQ and back through the view's M field: each mode keeps its own SP", kManualOptions,
         [](DriverRig& rig) {
             // The view uses item 0x100 for the whole cpsr and 0x108 for its M field, which takes
             // only the mode number.
             arm7::Arm7RegViews views(rig.driver);
             ViewSet(views, 0x100, 0xD3);
             ViewSet(views, 13, 0x40001000);
             ViewSet(views, 0x108, kModeIrq);
             EXPECT_EQ(ViewSet(views, 13, 0x40002000), "0x40002000");
             ViewSet(views, 0x108, kModeSvc);
             uint32_t sp = 0;
             EXPECT_EQ(rig.driver.AG_RegAcc(1, 13, &sp), 0u);
             EXPECT_EQ(sp, 0x40001000u);
             StepInPlace(rig);
             EXPECT_EQ(rig.board.ModeRegister(kModeSvc, 13), 0x40001000u);
             EXPECT_EQ(rig.board.ModeRegister(kModeIrq, 13), 0x40002000u);
         }},
        {"FIQ's r8..r12 and the User bank's stay apart", kManualOptions,
         [](DriverRig& rig) {
             // FIQ has its own r8 to r12; the values set in Supervisor go to the User bank.
             rig.SetReg(kRegCpsr, 0xD3);
             rig.SetReg(8, 0x808);
             rig.SetReg(12, 0xC0C);
             rig.SetReg(kRegCpsr, 0xD1);
             rig.SetReg(8, 0xF8);
             rig.SetReg(12, 0xFC);
             rig.SetReg(kRegCpsr, 0xD3);
             EXPECT_EQ(rig.Reg(8), 0x808u);
             EXPECT_EQ(rig.Reg(12), 0xC0Cu);
             StepInPlace(rig);
             EXPECT_EQ(rig.board.ModeRegister(kModeUser, 8), 0x808u);
             EXPECT_EQ(rig.board.ModeRegister(kModeUser, 12), 0xC0Cu);
             EXPECT_EQ(rig.board.ModeRegister(kModeFiq, 8), 0xF8u);
             EXPECT_EQ(rig.board.ModeRegister(kModeFiq, 12), 0xFCu);
         }},
        {"User SP and LR set in System mode reach the core after a change to Supervisor", kManualOptions,
         [](DriverRig& rig) {
             // System mode shares User's r13 and r14, so values set there must reach the User bank
             // after the change to Supervisor, while Supervisor's SP stays as the driver showed
             // it.
             rig.SetReg(kRegCpsr, 0xDF);
             StepInPlace(rig);  // the core stops in System mode
             rig.SetReg(13, 0x5D);
             rig.SetReg(14, 0x5E);
             rig.SetReg(kRegCpsr, 0xD3);
             const uint32_t svcSp = rig.Reg(13);
             StepInPlace(rig);
             EXPECT_EQ(rig.board.ModeRegister(kModeUser, 13), 0x5Du);
             EXPECT_EQ(rig.board.ModeRegister(kModeUser, 14), 0x5Eu);
             EXPECT_EQ(rig.board.ModeRegister(kModeSvc, 13), svcSp);
         }},
    };
    // Every row gets a fresh rig with its own options, connected with the program loaded, and must
    // raise no box.
    for (const Finding& f : findings) {
        SCOPED_TRACE(f.what);
        DriverRig rig(f.options);
        rig.ConnectWithProgram();
        f.check(rig);
        // The message is only streamed when the expectation fails, that is when Boxes holds a
        // text.
        EXPECT_TRUE(rig.ui.Boxes().empty()) << rig.ui.Boxes().front();
    }
}

}  // namespace

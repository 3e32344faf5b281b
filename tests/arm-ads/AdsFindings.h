// The ADS drivers as users met them, one table for TS_ADS and Y6M_ADS: plain writes answered with
// the link's status and read back only in the flash of a configured row, the cost of a step, the
// reset's reply, and the registers of each mode kept through a change of mode by the cpsr. Each
// row checks the board itself, not the driver's copy.
//
// A rig (made by the test for each row) answers Connect(), Layer(), Exchanges() (round trips so
// far), SetOptions(text) before the connect, and holds the board (board) and a target in front of
// it whose reset reply a row may set (target.resetReply).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arm-ads/RdiLayer.h"
#include "sim/TargetModel.h"
#include "sim/arm7/Arm7Board.h"

namespace adsfindings {

using Bytes = std::vector<uint8_t>;

constexpr const char* kManual = "-O0 -G00(\"ARM7TDMI\") -H00(4F1F0F0F) -D00(00000080)";
// One flash row over the upper half of the flash (0x20000..0x3FFFF).
inline std::string RowOptions() {
    return std::string(kManual) + " -F5632 -Q0\"BOARD256\" -L000020000 -N000020000 -M000000000";
}
// No row, the verify-code-download option on.
inline std::string VerifyOptions() { return std::string(kManual) + " -F13824"; }

constexpr unsigned kCurrent = 255;
constexpr uint32_t kUser = 0x10, kFiq = 0x11, kIrq = 0x12, kSvc = 0x13, kSystem = 0x1F;
constexpr uint32_t kNops = 0x40000100;  // four instructions that change nothing, placed by each row

// The board behind the probe or the emulator, with the reply byte of the reset command as a row
// sets it (nullopt: the board's own 0x81).
class ResetReplyTarget : public sim::TargetModel {
public:
    explicit ResetReplyTarget(sim::Arm7Board& board) : board_(board) {}
    std::optional<uint32_t> Idcode() const override { return board_.Idcode(); }
    std::optional<std::vector<uint8_t>> HandleCommand(const uint8_t* request, size_t length) override {
        auto reply = board_.HandleCommand(request, length);
        if (reply && !reply->empty() && length > 0 && request[0] == 35 && resetReply) (*reply)[0] = *resetReply;
        return reply;
    }
    std::optional<uint8_t> resetReply;

private:
    sim::Arm7Board& board_;
};

template <class Rig>
int WriteAt(Rig& rig, uint32_t address, Bytes bytes) {
    unsigned count = unsigned(bytes.size());
    return rig.Layer().Write(bytes.data(), address, &count, 0);
}

template <class Rig>
Bytes ReadAt(Rig& rig, uint32_t address, uint32_t length) {
    Bytes out(length);
    unsigned count = length;
    EXPECT_EQ(rig.Layer().Read(address, out.data(), &count, 0), 0);
    return out;
}

template <class Rig>
void SetReg(Rig& rig, unsigned mode, unsigned number, uint32_t value) {
    const ads::ARMword mask = 1u << (number == 15 ? 16 : number);
    const ads::ARMword word = value;
    ASSERT_EQ(rig.Layer().CpuWrite(mode, mask, &word), 0);
}

template <class Rig>
uint32_t Reg(Rig& rig, unsigned mode, unsigned number) {
    ads::ARMword value = 0xDEADBEEF;
    EXPECT_EQ(rig.Layer().CpuRead(mode, 1u << number, &value), 0);
    return value;
}

// A step of an instruction that changes nothing: the registers go to the core and come back.
template <class Rig>
void StepInPlace(Rig& rig) {
    SetReg(rig, kCurrent, 15, kNops);
    ASSERT_EQ(rig.Layer().Step(), 0);
}

template <class Rig>
struct Finding {
    const char* what;
    std::string options;
    std::function<void(Rig&)> check;
};

// stepExchanges: the least a step costs on the driver's link (the core state written and read,
// the run indicator twice, the start and two status polls).
template <class Rig>
void RunFindings(const std::function<std::unique_ptr<Rig>()>& make, size_t stepExchanges) {
    using namespace ads;
    const Finding<Rig> findings[] = {
        {"the flash status register is written with success (write one to clear)", kManual,
         [](Rig& rig) {
             ASSERT_EQ(WriteAt(rig, 0xE0100004, {0, 0, 0, 0x10}), 0);
             ASSERT_EQ(WriteAt(rig, 0xE0100000, {2, 0, 0, 0}), 0);
             ASSERT_EQ(rig.board.Peek(0xE010000C, 1)[0] & 2, 2);
             EXPECT_EQ(WriteAt(rig, 0xE010000C, {2, 0, 0, 0}), 0);
             EXPECT_EQ(rig.board.Peek(0xE010000C, 1)[0] & 2, 0);
             EXPECT_EQ(ReadAt(rig, 0xE010000C, 4), rig.board.Peek(0xE010000C, 4));
         }},
        {"flash outside the rows: the link's answer, the read shows the flash", RowOptions(),
         [](Rig& rig) {
             EXPECT_EQ(WriteAt(rig, 0x100, {1, 2, 3, 4}), 0);
             EXPECT_EQ(rig.board.Peek(0x100, 4), Bytes(4, 0xFF));
             EXPECT_EQ(ReadAt(rig, 0x100, 4), Bytes(4, 0xFF));
         }},
        {"nothing there: the link's answer, the read shows zeros", kManual,
         [](Rig& rig) {
             EXPECT_EQ(WriteAt(rig, 0x50000000, {1, 2, 3, 4}), 0);
             EXPECT_EQ(ReadAt(rig, 0x50000000, 4), Bytes(4, 0));
         }},
        {"flash of a row: read back, 701 at the first byte it does not hold", RowOptions(),
         [](Rig& rig) {
             EXPECT_EQ(WriteAt(rig, 0x1FFFE, {1, 2, 0xFF, 4}), kRdiVerifyError);
             char text[64] = {};
             (void)rig.Layer().ErrMess(text, sizeof text, kRdiVerifyError);
             EXPECT_STREQ(text, "Memory verfiy error, Address: 0x00020001");
             const size_t before = rig.Exchanges();
             EXPECT_EQ(ReadAt(rig, 0x20000, 2), Bytes(2, 0xFF));
             EXPECT_EQ(rig.Exchanges(), before);
         }},
        {"after a RAM download's verify, plain writes answer the link", VerifyOptions(),
         [](Rig& rig) {
             (void)rig.Layer().SlotInfo(kInfoBeginDownload, nullptr, nullptr);
             EXPECT_EQ(WriteAt(rig, 0x40000200, {1, 2, 3, 4}), 0);
             EXPECT_EQ(rig.Layer().SlotInfo(kInfoEndDownload, nullptr, nullptr), 0);
             EXPECT_EQ(WriteAt(rig, 0x24000, {1, 2, 3, 4}), 0);
             EXPECT_EQ(WriteAt(rig, 0xE010000C, {2, 0, 0, 0}), 0);
         }},
        {"a 4 KB RAM write costs what the read of the same bytes costs", kManual,
         [](Rig& rig) {
             size_t before = rig.Exchanges();
             ASSERT_EQ(WriteAt(rig, 0x40001000, Bytes(4096, 0x5A)), 0);
             const size_t write = rig.Exchanges() - before;
             before = rig.Exchanges();
             EXPECT_EQ(ReadAt(rig, 0x40001000, 4096), Bytes(4096, 0x5A));
             EXPECT_EQ(write, rig.Exchanges() - before);
         }},
        {"a step after a step reads no core state first", kManual,
         [stepExchanges](Rig& rig) {
             StepInPlace(rig);
             const size_t before = rig.Exchanges();
             ASSERT_EQ(rig.Layer().Step(), 0);
             EXPECT_EQ(rig.Exchanges() - before, stepExchanges);
             // An edit goes with the next step all the same.
             SetReg(rig, kCurrent, 4, 0x44);
             ASSERT_EQ(rig.Layer().Step(), 0);
             EXPECT_EQ(rig.board.CoreRegister(4), 0x44u);
         }},
        {"a reset answered 0 is a reset", kManual,
         [](Rig& rig) {
             rig.target.resetReply = 0;
             EXPECT_EQ(rig.Layer().Open(nullptr, 0, nullptr, nullptr, nullptr), 0);
             EXPECT_EQ(rig.Layer().Step(), 0);
         }},
        {"a reset answered with another value than 0 or 0x81 is refused", kManual,
         [](Rig& rig) {
             rig.target.resetReply = 2;
             EXPECT_EQ(rig.Layer().Open(nullptr, 0, nullptr, nullptr, nullptr), kRdiTargetError);
         }},
        {"Supervisor to IRQ and back: each mode keeps its own SP", kManual,
         [](Rig& rig) {
             SetReg(rig, kCurrent, 17, 0xD3);
             SetReg(rig, kCurrent, 13, 0x40001000);
             SetReg(rig, kCurrent, 17, 0xD2);
             EXPECT_NE(Reg(rig, kCurrent, 13), 0x40001000u);
             SetReg(rig, kCurrent, 13, 0x40002000);
             SetReg(rig, kCurrent, 17, 0xD3);
             EXPECT_EQ(Reg(rig, kCurrent, 13), 0x40001000u);
             StepInPlace(rig);
             EXPECT_EQ(rig.board.ModeRegister(kSvc, 13), 0x40001000u);
             EXPECT_EQ(rig.board.ModeRegister(kIrq, 13), 0x40002000u);
             EXPECT_EQ(Reg(rig, kSvc, 13), 0x40001000u);
         }},
        {"FIQ's r8..r12 and the User bank's stay apart", kManual,
         [](Rig& rig) {
             SetReg(rig, kCurrent, 17, 0xD3);
             SetReg(rig, kCurrent, 8, 0x808);
             SetReg(rig, kCurrent, 12, 0xC0C);
             SetReg(rig, kCurrent, 17, 0xD1);
             SetReg(rig, kCurrent, 8, 0xF8);
             SetReg(rig, kCurrent, 12, 0xFC);
             SetReg(rig, kCurrent, 17, 0xD3);
             EXPECT_EQ(Reg(rig, kCurrent, 8), 0x808u);
             StepInPlace(rig);
             EXPECT_EQ(rig.board.ModeRegister(kUser, 8), 0x808u);
             EXPECT_EQ(rig.board.ModeRegister(kUser, 12), 0xC0Cu);
             EXPECT_EQ(rig.board.ModeRegister(kFiq, 8), 0xF8u);
             EXPECT_EQ(rig.board.ModeRegister(kFiq, 12), 0xFCu);
         }},
        {"User SP and LR set in System mode reach the core after a change to Supervisor", kManual,
         [](Rig& rig) {
             SetReg(rig, kCurrent, 17, 0xDF);
             StepInPlace(rig);  // the core stops in System mode
             SetReg(rig, kCurrent, 13, 0x5D);
             SetReg(rig, kCurrent, 14, 0x5E);
             SetReg(rig, kCurrent, 17, 0xD3);
             const uint32_t svcSp = Reg(rig, kCurrent, 13);
             StepInPlace(rig);
             EXPECT_EQ(rig.board.ModeRegister(kUser, 13), 0x5Du);
             EXPECT_EQ(rig.board.ModeRegister(kUser, 14), 0x5Eu);
             EXPECT_EQ(rig.board.ModeRegister(kSvc, 13), svcSp);
         }},
    };
    for (const Finding<Rig>& f : findings) {
        SCOPED_TRACE(f.what);
        std::unique_ptr<Rig> rig = make();
        rig->SetOptions(f.options);
        ASSERT_EQ(rig->Connect(), 0);
        // mov r0, r0 four times.
        ASSERT_TRUE(rig->board.LoadImage(kNops, {0, 0, 0xA0, 0xE1, 0, 0, 0xA0, 0xE1, 0, 0, 0xA0, 0xE1, 0, 0, 0xA0, 0xE1}));
        f.check(*rig);
    }
}

}  // namespace adsfindings

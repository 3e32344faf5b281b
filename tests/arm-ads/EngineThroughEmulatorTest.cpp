// The one ARM7 engine driving the simulated ARM7 board through the Y6 emulator: the engine's debug
// port over the emulator's ARM commands, the pipe link and the emulator simulator with the board
// behind its model. Connect and reset, the memory cache in blocks of 56 bytes, registers,
// breakpoints, run, step and stop, and a link lost in the middle of it all.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "arm-ads/EmulatorDebugPort.h"
#include "arm7/Arm7Engine.h"
#include "tests/arm-ads/EmulatorRig.h"
#include "sim/arm7/Arm7Board.h"
#include "tests/arm7/EngineHostRig.h"

using namespace emutest;
using arm7::TArmRegisters;
using sim::Arm7Board;

namespace {

constexpr uint32_t kRam = Arm7Board::kRamBase;
using arm7test::kLoop;
constexpr uint32_t kHere = arm7test::kLoopHere;

struct EngineRig : EmulatorRig {
    Arm7Board board;
    ads::EmulatorDebugPort port{usbu};
    arm7test::RecordingEngineHost host;
    arm7::Arm7Engine engine{port, host, clock};

    explicit EngineRig(const sim::Y6Setup& setup = {}) : EmulatorRig(setup) { model.Attach(&board); }

    // Connected and reset, with the program in RAM and the pc on it; the record starts after.
    void Ready() {
        ASSERT_TRUE(engine.ConnectAndReset());
        ASSERT_TRUE(board.LoadImage(kLoop, arm7test::kLoopProgram));
        engine.SetRegisterWord(TArmRegisters::PC, int32_t(kLoop));
        emulator.ResetRecord();
        clock.ClearWaits();
    }
    uint32_t Reg(size_t slot) { return arm7test::HostReg(engine, slot); }
    void Go() { arm7test::HostGo(engine); }
    void Step() { arm7test::HostStep(engine); }
    std::vector<uint8_t> Codes() const {
        std::vector<uint8_t> out;
        for (const auto& p : emulator.Requests()) out.push_back(p[0]);
        return out;
    }
    // (word count, address) of every memory request of one code, with its word mask checked.
    std::vector<std::pair<uint32_t, uint32_t>> Blocks(uint8_t code) const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& p : emulator.Requests()) {
            if (p[0] != code) continue;
            uint32_t address = p[2] | p[3] << 8 | p[4] << 16 | uint32_t(p[5]) << 24;
            EXPECT_EQ(uint32_t(p[6] | p[7] << 8), ads::WordMask(p[1])) << "mask of " << int(p[1]) << " words";
            out.emplace_back(p[1], address);
        }
        return out;
    }
    void ExpectCleanWire() const {
        EXPECT_TRUE(model.Faults().empty()) << model.Faults().front();
        EXPECT_TRUE(emulator.Faults().empty()) << emulator.Faults().front();
    }
};

std::vector<uint8_t> Pattern(size_t n, int seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(seed + 7 * i);
    return out;
}

}  // namespace

TEST(Y6Engine, ConnectResetsTheCoreThroughTheEmulator) {
    EngineRig rig;
    ASSERT_TRUE(rig.engine.ConnectAndReset());
    EXPECT_EQ(rig.host.resetPc, 0u);
    EXPECT_EQ(rig.engine.RegisterWord(TArmRegisters::CPSR), arm7::kResetCpsr);
    EXPECT_TRUE(rig.engine.CoreStateValid());
    EXPECT_EQ(rig.settings.targetIdcode, int32_t(Arm7Board::kIdcode));
    EXPECT_TRUE(rig.host.messages.empty());
    // After the connect's own traffic (ending with the target IDCODE): the reset with the
    // driver's mode, the run indicator on "halted", the core state in three reads.
    auto codes = rig.Codes();
    auto idcode = std::find(codes.begin(), codes.end(), ads::kY6ReadTargetIdcode);
    ASSERT_NE(idcode, codes.end());
    EXPECT_EQ(std::vector<uint8_t>(idcode + 1, codes.end()), Bytes({67, 15, 68, 68, 68}));
    auto requests = rig.emulator.Requests();
    const auto& reset = requests[size_t(idcode - codes.begin()) + 1];
    EXPECT_EQ(reset[1], 3);
    EXPECT_EQ(rig.model.FlagByte() & 0x04, 0x04);
    rig.ExpectCleanWire();
}

TEST(Y6Engine, AFailedConnectShowsItsMessageAndLeavesTheEngineLost) {
    struct Case {
        const char* name;
        const char* options;
        bool target;
        uint16_t message;
    } cases[] = {
        {"no emulator", "pipes=none", true, 5},
        {"wrong identify answer", "answer=V2", true, 5},
        {"no target behind the emulator", "", false, arm7::kMsgNoChip},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::EmulatorOptions options;
        std::string error;
        ASSERT_TRUE(sim::ParseEmulatorOptions(c.options, options, error)) << error;
        EngineRig rig(options.y6);
        sim::ApplyPipeOptions(options, rig.emulator);
        if (!c.target) rig.model.Attach(nullptr);
        EXPECT_FALSE(rig.engine.ConnectAndReset());
        EXPECT_EQ(rig.host.messages, std::vector<uint16_t>{c.message});
        EXPECT_FALSE(rig.engine.CoreStateValid());
        // Nothing reaches the core: no reset was sent.
        auto codes = rig.Codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), ads::kY6ResetTarget), 0);
    }
}

TEST(Y6Engine, CacheReadsGoInAlignedBlocksOfAtMost56BytesWithinAPage) {
    struct Case {
        uint32_t address;
        uint32_t length;
        std::vector<std::pair<uint32_t, uint32_t>> blocks;  // (words, address)
    } cases[] = {
        {kRam, 4, {{1, kRam}}},
        {kRam + 2, 6, {{2, kRam}}},
        {kRam, 56, {{14, kRam}}},
        {kRam + 8, 100, {{14, kRam + 8}, {11, kRam + 64}}},
        {kRam + 0x20, 4096, {}},  // filled in below
        // A block never crosses a 64 KB page.
        {0xFFE8, 32, {{6, 0xFFE8}, {2, 0x10000}}},
    };
    // 4096 bytes: 73 blocks of 56 and one of the last 8.
    for (uint32_t i = 0; i < 74; ++i) cases[4].blocks.emplace_back(i < 73 ? 14 : 2, kRam + 0x20 + 56 * i);
    EngineRig rig;
    rig.Ready();
    ASSERT_TRUE(rig.board.LoadImage(kRam, Pattern(0x2000, 3)));
    ASSERT_TRUE(rig.board.LoadImage(0xFF00, Pattern(0x200, 11)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        SCOPED_TRACE(c.length);
        rig.engine.Cache().InvalidateMemoryCache();
        rig.emulator.ResetRecord();
        std::vector<uint8_t> got(c.length);
        EXPECT_EQ(rig.engine.Cache().ReadTargetMemory(c.address, got.data(), c.length), 0u);
        EXPECT_EQ(got, rig.board.Peek(c.address, c.length));
        EXPECT_EQ(rig.Blocks(ads::kY6ReadMemory), c.blocks);
        EXPECT_EQ(rig.emulator.Exchanges(), c.blocks.size());
        // The bytes are cached now: the same read exchanges nothing.
        rig.emulator.ResetRecord();
        EXPECT_EQ(rig.engine.Cache().ReadTargetMemory(c.address, got.data(), c.length), 0u);
        EXPECT_EQ(rig.emulator.Exchanges(), 0u);
    }
    rig.ExpectCleanWire();
}

TEST(Y6Engine, CacheWritesReachTheBoardInWholeWordBlocks) {
    EngineRig rig;
    rig.Ready();
    const std::vector<uint8_t> before = Pattern(0x100, 0x40);
    ASSERT_TRUE(rig.board.LoadImage(kRam + 0x100, before));
    // 102 bytes from an odd address: the partial words at both ends are read and merged first.
    const std::vector<uint8_t> data = Pattern(102, 0x90);
    EXPECT_EQ(rig.engine.Cache().WriteTargetMemory(kRam + 0x103, data.data(), 102), 0u);
    std::vector<uint8_t> want = before;
    std::copy(data.begin(), data.end(), want.begin() + 3);
    EXPECT_EQ(rig.board.Peek(kRam + 0x100, 0x100), want);
    // The two end words read, then 108 bytes written as 56 and 52.
    EXPECT_EQ(rig.Blocks(ads::kY6ReadMemory), (std::vector<std::pair<uint32_t, uint32_t>>{{1, kRam + 0x100}, {1, kRam + 0x168}}));
    EXPECT_EQ(rig.Blocks(ads::kY6WriteMemory), (std::vector<std::pair<uint32_t, uint32_t>>{{14, kRam + 0x100}, {13, kRam + 0x138}}));
    // The written bytes are read from the target again (in blocks of the emulator's size).
    rig.emulator.ResetRecord();
    std::vector<uint8_t> got(102);
    EXPECT_EQ(rig.engine.Cache().ReadTargetMemory(kRam + 0x103, got.data(), 102), 0u);
    EXPECT_EQ(got, data);
    EXPECT_EQ(rig.Blocks(ads::kY6ReadMemory), (std::vector<std::pair<uint32_t, uint32_t>>{{14, kRam + 0x100}, {13, kRam + 0x138}}));
    // Flash changes only through its controller; a compare sees the difference.
    const std::vector<uint8_t> flash(8, 0x00);
    EXPECT_EQ(rig.engine.Cache().WriteTargetMemoryDirect(0x100, flash.data(), 8), 0u);
    EXPECT_EQ(rig.board.Peek(0x100, 8), std::vector<uint8_t>(8, 0xFF));
    EXPECT_TRUE(rig.engine.Cache().CompareTargetMemory(0x100, flash.data(), 8));
    EXPECT_FALSE(rig.engine.Cache().CompareTargetMemory(kRam + 0x103, data.data(), 102));
    rig.ExpectCleanWire();
}

TEST(Y6Engine, BreakpointsGoStepAndRegisters) {
    EngineRig rig;
    rig.Ready();
    // A register set in the driver's block reaches the core at the next run.
    rig.engine.SetRegisterWord(TArmRegisters::R5, 0x5A5A1234);
    EXPECT_TRUE(rig.engine.AddBreakAddress(kHere, arm7::kBreakMaskWord));
    rig.Go();
    EXPECT_EQ(rig.engine.ReadPC(), kHere);
    EXPECT_EQ(rig.Reg(TArmRegisters::R0), 1u);
    EXPECT_EQ(rig.board.CoreRegister(5), 0x5A5A1234u);
    rig.Go();
    EXPECT_EQ(rig.Reg(TArmRegisters::R0), 3u);

    // A step runs the one instruction at the breakpoint. On the wire: the core state in four
    // writes, the run indicator, the start, the step's own halt poll and the run's, the debug
    // entry, the state in three reads, the run indicator back.
    rig.emulator.ResetRecord();
    rig.Step();
    EXPECT_EQ(rig.Codes(), Bytes({69, 69, 69, 69, 15, 71, 70, 70, 73, 68, 68, 68, 15}));
    EXPECT_EQ(rig.engine.ReadPC(), kHere + 4);
    EXPECT_EQ(rig.Reg(TArmRegisters::R0), 4u);

    // Two breakpoints use both watchpoint units; the core stops at whichever comes first.
    rig.engine.RemoveBreakAddress(kHere);
    EXPECT_TRUE(rig.engine.AddBreakAddress(kLoop + 4, arm7::kBreakMaskWord));
    EXPECT_TRUE(rig.engine.AddBreakAddress(kHere, arm7::kBreakMaskWord));
    rig.Go();
    EXPECT_EQ(rig.engine.ReadPC(), kLoop + 4);
    rig.Go();
    EXPECT_EQ(rig.engine.ReadPC(), kHere);
    EXPECT_EQ(rig.Reg(TArmRegisters::R0), 5u);
    EXPECT_EQ(rig.Reg(TArmRegisters::R5), 0x5A5A1234u);
    EXPECT_TRUE(rig.host.messages.empty());
    rig.ExpectCleanWire();
}

TEST(Y6Engine, AGoIsStoppedFromASecondThread) {
    EngineRig rig;
    rig.Ready();
    std::atomic<int> stopped{-1};
    std::thread stopper([&] {
        while (!rig.engine.Running() || rig.board.InstructionCount() < 1000) std::this_thread::yield();
        stopped = rig.engine.Stop();
    });
    rig.Go();
    stopper.join();
    EXPECT_EQ(stopped, 1);
    EXPECT_TRUE(rig.board.Halted());
    // The stop on the wire, from its halt request to the end: polls until the core halts, the
    // debug entry, the state in three reads, the run indicator back; the run's thread then ends
    // without another exchange (the stop finished the run).
    auto codes = rig.Codes();
    auto halt = std::find(codes.begin(), codes.end(), ads::kY6RequestHalt);
    ASSERT_NE(halt, codes.end());
    std::vector<uint8_t> tail(halt + 1, codes.end());
    while (!tail.empty() && tail.front() == ads::kY6ReadHaltStatus) tail.erase(tail.begin());
    EXPECT_EQ(tail, Bytes({73, 68, 68, 68, 15}));
    EXPECT_LE(size_t(codes.end() - halt), 1 + rig.engine.Params().stopPolls + 5);
    const uint32_t pc = rig.engine.ReadPC();
    EXPECT_GE(pc, kLoop + 4);
    EXPECT_LE(pc, kLoop + 12);
    EXPECT_EQ(rig.Reg(TArmRegisters::PC), pc);
    EXPECT_EQ(rig.Reg(TArmRegisters::R0), rig.board.CoreRegister(0));
    EXPECT_FALSE(rig.engine.Executing());
    EXPECT_FALSE(rig.engine.LostConnection());
    // The two threads' exchanges never met on the pipes.
    EXPECT_EQ(rig.emulator.OverlapFaults(), 0u);
    rig.ExpectCleanWire();
    EXPECT_EQ(rig.clock.Waits(), std::vector<uint32_t>{200});
    // The board runs on normally afterwards.
    rig.engine.SetRegisterWord(TArmRegisters::PC, int32_t(kLoop));
    EXPECT_TRUE(rig.engine.AddBreakAddress(kHere, arm7::kBreakMaskWord));
    rig.Go();
    EXPECT_EQ(rig.engine.ReadPC(), kHere);
}

TEST(Y6Engine, ALinkLostMidRunSendsNothingUntilTheNextConnect) {
    struct Case {
        const char* name;
        size_t failAt;  // exchange of the go that fails (1 = the first core-state write)
    } cases[] = {
        {"core-state write", 2},
        {"start", 6},
        {"halt poll", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        rig.Ready();
        EXPECT_TRUE(rig.engine.AddBreakAddress(kHere, arm7::kBreakMaskWord));
        rig.emulator.FailExchangeAt(c.failAt);
        rig.Go();
        EXPECT_TRUE(rig.engine.CheckLinkLost());
        EXPECT_FALSE(rig.engine.Executing());
        const size_t sent = rig.emulator.Exchanges();
        EXPECT_EQ(sent, c.failAt);
        // Memory, registers, steps and stops all end at the lost link without traffic.
        std::vector<uint8_t> got(16, 0xEE);
        EXPECT_EQ(rig.engine.Cache().ReadTargetMemory(kRam, got.data(), 16), 0u);
        EXPECT_EQ(got, std::vector<uint8_t>(16, 0xEE));
        rig.engine.EnsureCoreState();
        rig.Step();
        EXPECT_FALSE(rig.engine.Stop());
        EXPECT_EQ(rig.emulator.Exchanges(), sent);
        // A new connect brings the board back.
        rig.host.messages.clear();
        ASSERT_TRUE(rig.engine.ConnectAndReset());
        EXPECT_FALSE(rig.engine.LostConnection());
        EXPECT_EQ(rig.engine.Cache().ReadTargetMemory(kRam, got.data(), 16), 0u);
        EXPECT_EQ(got, rig.board.Peek(kRam, 16));
        rig.ExpectCleanWire();
    }
}

TEST(Y6Engine, AFailedBlockLeavesNothingCached) {
    EngineRig rig;
    rig.Ready();
    ASSERT_TRUE(rig.board.LoadImage(kRam, Pattern(112, 1)));
    rig.emulator.FailExchangeAt(2);
    std::vector<uint8_t> got(112, 0);
    EXPECT_EQ(rig.engine.Cache().ReadTargetMemory(kRam, got.data(), 112), 0u);
    EXPECT_TRUE(rig.engine.LostConnection());
    ASSERT_TRUE(rig.engine.ConnectAndReset());
    // The failed block's bytes did not enter the cache: they are fetched again.
    rig.emulator.ResetRecord();
    EXPECT_EQ(rig.engine.Cache().ReadTargetMemory(kRam, got.data(), 112), 0u);
    EXPECT_EQ(got, rig.board.Peek(kRam, 112));
    auto blocks = rig.Blocks(ads::kY6ReadMemory);
    EXPECT_NE(std::find(blocks.begin(), blocks.end(), std::make_pair(14u, kRam + 56)), blocks.end());
}

// The algorithm runner: poll limit, return trap, retries and failures on a scripted debug port,
// and the real algorithm on the simulated board.

#include <gtest/gtest.h>

#include <thread>

#include "arm7/FlashAlgo.h"
#include "tests/arm7-uvision/BoardFixture.h"
#include "tests/common/ElfBuilder.h"

namespace {

using arm7::FlashAlgo;
using arm7::PortStatus;
using arm7::TArmRegisters;
using arm7::TWatchpointSet;

// A debug port whose core halts at a given poll of each run and returns a given r0.
struct ScriptedPort : arm7::DebugPort {
    // Counted from 1 since the last WriteCoreState; from this poll on ReadHaltStatus reports
    // halted, so a value of 30 under a limit of 30 polls halts on the last allowed poll.
    uint32_t haltAtPoll = 1;    // 0: never halts
    int32_t returnValue = 0;
    // On this poll of a run linkError is set and never cleared, so this and every later exchange
    // returns kLinkLost; 0 leaves the link up.
    uint32_t linkErrorAtPoll = 0;
    bool linkError = false;
    // Reset by WriteCoreState, which starts each run, so haltAtPoll and linkErrorAtPoll count per
    // run, not per test.
    uint32_t pollsThisRun = 0;
    // Names of the exchanges in the order they were made, compared whole by the sequence tests.
    std::vector<std::string> calls;
    // The last registers written; ReadCoreState hands them back with only R0 replaced by
    // returnValue.
    TArmRegisters written;
    TWatchpointSet watchpoints;
    // 64 KB of target memory; both block transfers mask addresses to 16 bits, so the trap placed
    // at 0x40000040 lands at ram[0x40].
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000);
    // The run's exchanges are made holding this lock; one made without it is marked.
    platform::RecursiveLock* probeLock = nullptr;

    // Appends a call name, first checking whether the engine's probe lock is held; while probeLock
    // is null, as during the fixture's own placement, nothing is checked.
    void Record(std::string call) {
        if (probeLock) {
            bool free = false;
            // The lock is recursive, so trying it on this thread would succeed even while this
            // thread holds it; only another thread can tell. If that thread gets the lock, nobody
            // held it and the call is marked " (unlocked)", which makes any sequence comparison
            // fail.
            std::thread other([&] {
                free = probeLock->try_lock();
                if (free) probeLock->unlock();
            });
            other.join();
            if (free) call += " (unlocked)";
        }
        calls.push_back(std::move(call));
    }

    // Every exchange reports the lost link from the moment linkError is set, whatever it was asked
    // to do.
    PortStatus Status() const { return linkError ? PortStatus::kLinkLost : PortStatus::kOk; }
    int32_t ConnectAndReadIdcode() override { return 0x4F1F0F0F; }
    bool LinkError() const override { return linkError; }
    uint32_t BlockSize() const override { return 224; }
    PortStatus ResetTargetCommand(uint8_t) override { return Status(); }
    void SetJustReset() override {}
    PortStatus SetRunIndicator(bool on) override {
        Record(on ? "indicator 1" : "indicator 0");
        return Status();
    }
    PortStatus ReadCoreState(TArmRegisters& regs) override {
        Record("read state");
        regs = written;
        regs[TArmRegisters::R0] = returnValue;
        return Status();
    }
    PortStatus WriteCoreState(TArmRegisters& regs, const TWatchpointSet& wp) override {
        Record("write state");
        written = regs;
        watchpoints = wp;
        pollsThisRun = 0;
        return Status();
    }
    PortStatus ReadHaltStatus(uint8_t& status) override {
        Record("halt status");
        ++pollsThisRun;
        if (linkErrorAtPoll && pollsThisRun == linkErrorAtPoll) linkError = true;
        // A haltAtPoll of 0 short-circuits to 0, so the core never halts and the runner has to
        // stop it itself.
        status = haltAtPoll && pollsThisRun >= haltAtPoll ? 1 : 0;
        return Status();
    }
    PortStatus StartCoreCommand() override {
        Record("start");
        return Status();
    }
    PortStatus RequestHalt() override {
        Record("halt request");
        return Status();
    }
    PortStatus EnterDebugCommand() override {
        Record("enter debug");
        return Status();
    }
    PortStatus WriteIceRegister(uint32_t, uint8_t) override { return Status(); }
    PortStatus ReadMemoryBlock(uint8_t* dest, uint32_t address, uint32_t length) override {
        std::memcpy(dest, &ram[address & 0xFFFF], length);
        return Status();
    }
    PortStatus WriteMemoryBlock(const uint8_t* source, uint32_t address, uint32_t length) override {
        // Only whole words are copied: length & ~3 drops one to three trailing bytes, e.g. 0x4E
        // becomes 0x4C.
        std::memcpy(&ram[address & 0xFFFF], source, length & ~3u);
        return Status();
    }
};

// A host that shows nothing, ignores resets and returns 0 for every IDCODE.
struct QuietHost : arm7::EngineHost {
    void ShowMessage(uint16_t, bool) override {}
    void CoreReset(const TArmRegisters&) override {}
    uint16_t CheckIdcode(int32_t) override { return 0; }
};

struct RunnerFixture : ::testing::Test {
    ScriptedPort port;
    QuietHost host;
    platform::FakeClock clock;
    arm7::Arm7Engine engine{port, host, clock};
    platform::MappedFiles files;
    arm7::Elf elf{files};
    FlashAlgo algo{engine, elf};

    // The device has type 1, base 0, size 0x10000, 256-byte pages and one group of 0x1000-byte
    // sectors, placed at 0x40000000 with 0x1000 bytes of RAM. Calls are cleared and the lock check
    // armed only after placement, so a test sees its own exchanges alone;
    // RunsRetryUntilOneReturnsZero calls this again to start each case afresh.
    void SetUp() override {
        std::vector<uint8_t> bytes =
            flashtest::AlgorithmElf(flashtest::DeviceBytes(1, 0, 0x10000, 256, {{0x1000, 0}})).Build();
        ASSERT_EQ(elf.LoadElfBytes(bytes.data(), bytes.size()), arm7::kElfOk);
        ASSERT_EQ(algo.PlaceAlgorithm(0x40000000, 0x1000), 0);
        port.calls.clear();
        port.probeLock = &engine.ProbeLock();
    }
};

// Three polls per timeout unit while the product stays within 100000: 33333 gives 99999, but 33334
// gives 100002 and falls back to 10000. 0x55555556 times 3 wraps to 2 in 32 bits, and the expected
// 10000 shows the wrapped product is not used.
TEST_F(RunnerFixture, PollLimitIsThreeTimesTheTimeoutUpToTheCap) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0}, {1, 3}, {100, 300}, {33333, 99999}, {33334, 10000}, {0x55555556, 10000}, {0xFFFFFFFF, 10000},
    };
    for (auto [timeout, polls] : cases) EXPECT_EQ(algo.PollLimit(timeout), polls) << timeout;
}

// A runner whose budget is the timeout itself (the emulator driver's): the same cap and fallback.
TEST_F(RunnerFixture, PollLimitOfOnePollPerTimeoutUnit) {
    arm7::FlashAlgoParams params;
    params.pollsPerTimeout = 1;
    // A second runner over the same engine and ELF; it needs its own placement before it can run.
    FlashAlgo once(engine, elf, params);
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0}, {1, 1}, {500, 500}, {100000, 100000}, {100001, 10000}, {0xFFFFFFFF, 10000},
    };
    for (auto [timeout, polls] : cases) EXPECT_EQ(once.PollLimit(timeout), polls) << timeout;
    // A core that never halts: a run of timeout 500 polls 500 times, then stops the core.
    ASSERT_EQ(once.PlaceAlgorithm(0x40000000, 0x1000), 0);
    port.haltAtPoll = 0;
    // RunAlgorithm makes a single run: the time-out returns 1 with all 500 polls spent and no
    // retry.
    EXPECT_EQ(once.RunAlgorithm(500), 1);
    EXPECT_EQ(once.Polls(), 500u);
}

// The call puts 1 to 4 in R0 to R3, 12 in R12 and the entry, 0x10 past the load address, in PC; R9
// points at the zero word just after the trap at offset 0x40.
TEST_F(RunnerFixture, CallSetsUpAFunctionCallThatReturnsToTheTrap) {
    ASSERT_EQ(algo.CallAlgorithm(10, 1, 2, 3, 4, 10, 11, 12, 0x10), 0);
    const TArmRegisters& r = port.written;
    const uint32_t trap = 0x40000000 + 0x40;
    EXPECT_EQ(uint32_t(r[TArmRegisters::R0]), 1u);
    EXPECT_EQ(uint32_t(r[TArmRegisters::R3]), 4u);
    EXPECT_EQ(uint32_t(r[TArmRegisters::R9]), 0x40000044u);
    EXPECT_EQ(uint32_t(r[TArmRegisters::R12]), 12u);
    // Five register pairs by index: each first register, a stack pointer, starts at the RAM top
    // 0x40000000 + 0x1000, and the one after it holds the trap address, so a return lands on the
    // trap.
    for (size_t sp : {13, 23, 25, 27, 29}) {
        EXPECT_EQ(uint32_t(r[sp]), 0x40001000u) << sp;
        EXPECT_EQ(uint32_t(r[sp + 1]), trap) << sp;
    }
    EXPECT_EQ(r[TArmRegisters::R13_FIQ], 0);
    EXPECT_EQ(uint32_t(r[TArmRegisters::PC]), 0x40000010u);
    for (size_t s = TArmRegisters::CPSR; s <= TArmRegisters::SPSR_UND; ++s) EXPECT_EQ(r[s], 0xD3) << s;
    const TWatchpointSet& w = port.watchpoints;
    // Watchpoint 1 matches the trap address with its two low address bits masked and its data mask
    // all ones.
    EXPECT_EQ(uint32_t(w[TWatchpointSet::WP1_ADDRESS_VALUE]), trap);
    EXPECT_EQ(w[TWatchpointSet::WP1_ADDRESS_MASK], 3);
    EXPECT_EQ(uint32_t(w[TWatchpointSet::WP1_DATA_MASK]), 0xFFFFFFFFu);
    EXPECT_EQ(w[TWatchpointSet::WP1_CONTROL_VALUE], 0x100);
    EXPECT_EQ(w[TWatchpointSet::WP1_CONTROL_MASK], 0xF6);
    EXPECT_EQ(w[TWatchpointSet::WP0_CONTROL_VALUE], 0);
    EXPECT_EQ(uint32_t(w[TWatchpointSet::WP0_DATA_MASK]), 0xFFFFFFFFu);
    EXPECT_EQ(w[TWatchpointSet::DEBUG_CONTROL], 4);
    // The trap word and its zero word went to RAM with the code.
    EXPECT_EQ(port.ram[0x40], 0xFE);
    EXPECT_EQ(port.ram[0x43], 0xEA);
    EXPECT_EQ(port.ram[0x44], 0x00);
    // One run only: the core halts on the first poll and R0 reads back 0, so no retry follows.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"write state", "indicator 1", "start", "halt status",
                                                    "indicator 0", "enter debug", "read state"}));
}

// runs and polls are totals over all the retries of one call.
struct RunCase {
    const char* what;
    uint32_t timeout;
    uint32_t haltAtPoll;
    int32_t r0;
    int result;
    uint32_t runs, polls;
};

TEST_F(RunnerFixture, RunsRetryUntilOneReturnsZero) {
    // A timeout of 10 allows 30 polls: a halt on poll 30 is a return, one on poll 31 a time-out,
    // and five timed-out runs make 150 polls. A run that times out or returns non-zero is retried
    // up to five runs; a timeout of 0 allows no poll, so each run times out at once.
    const RunCase cases[] = {
        {"returns 0 at once", 10, 1, 0, 0, 1, 1},
        {"halt on the last poll is a return", 10, 30, 0, 0, 1, 30},
        {"one poll short is a time-out", 10, 31, 0, 1, 5, 150},
        {"returns 1: five runs", 10, 2, 1, 1, 5, 10},
        {"timeout 0 polls nothing", 0, 1, 0, 1, 5, 0},
        {"never halts", 1, 0, 0, 1, 5, 15},
    };
    for (const RunCase& c : cases) {
        SetUp();
        // A new runner per case, so Runs and Polls start from zero.
        FlashAlgo fresh(engine, elf);
        ASSERT_EQ(fresh.PlaceAlgorithm(0x40000000, 0x1000), 0);
        port.haltAtPoll = c.haltAtPoll;
        port.returnValue = c.r0;
        EXPECT_EQ(fresh.CallAlgorithm(c.timeout, 0, 0, 0, 0, 0, 0, 0, 0), c.result) << c.what;
        EXPECT_EQ(fresh.Runs(), c.runs) << c.what;
        EXPECT_EQ(fresh.Polls(), c.polls) << c.what;
    }
}

TEST_F(RunnerFixture, TimeOutStopsTheCoreAndReadsItBack) {
    port.haltAtPoll = 0;
    // Three polls for timeout 1; then the indicator goes off, the status is checked once more, a
    // halt is requested and checked before debug state is entered and the registers read back.
    EXPECT_EQ(algo.RunAlgorithm(1), 1);
    EXPECT_EQ(port.calls, (std::vector<std::string>{"write state", "indicator 1", "start", "halt status",
                                                    "halt status", "halt status", "indicator 0", "halt status",
                                                    "halt request", "halt status", "enter debug", "read state"}));
}

TEST_F(RunnerFixture, LinkFailuresFailTheRunWhateverR0Holds) {
    // The link drops on poll 2, before the halt due on poll 5: the run fails after 2 polls
    // although R0 would read 0.
    port.haltAtPoll = 5;
    port.linkErrorAtPoll = 2;
    EXPECT_EQ(algo.RunAlgorithm(10), 1);
    EXPECT_EQ(algo.Polls(), 2u);
    // Lost before the start: nothing is sent.
    port.calls.clear();
    // linkError stays set, so this run sends nothing at all, and a later placement fails as well.
    EXPECT_EQ(algo.RunAlgorithm(10), 1);
    EXPECT_TRUE(port.calls.empty());
    EXPECT_TRUE(engine.LostConnection());
    EXPECT_EQ(algo.PlaceAlgorithm(0x40000000, 0x1000), 1);
}

TEST_F(RunnerFixture, PlacementAndTypeChecks) {
    struct Case {
        const char* what;
        uint16_t type;
        uint32_t page;
        uint32_t ramSize;
        bool typeOk;
        int placed;
    } cases[] = {
        {"fits", 1, 256, 0x1000, true, 0},
        {"page and stack just fit", 1, 256, 0x4C + 256 + 256, true, 0},
        {"one byte short", 1, 256, 0x4C + 256 + 255, true, 1},
        {"type 0", 0, 256, 0x1000, false, 0},
        {"type 5", 5, 256, 0x1000, false, 0},
        {"type 4", 4, 256, 0x1000, true, 0},
        {"page 0", 1, 0, 0x1000, false, 0},
        {"page 8192", 1, 8192, 0x3000, true, 0},
        {"page 8193", 1, 8193, 0x3000, false, 0},
    };
    // RAM needs 0x4C bytes, then the page and 256 more: with 256-byte pages 0x24C fits and 0x24B
    // does not. Types 1 to 4 and pages of 1 to 8192 bytes pass the type check, which is separate
    // from placement, so a rejected type still places.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes =
            flashtest::AlgorithmElf(flashtest::DeviceBytes(c.type, 0, 0x10000, c.page, {{0x1000, 0}})).Build();
        ASSERT_EQ(elf.LoadElfBytes(bytes.data(), bytes.size()), arm7::kElfOk);
        EXPECT_EQ(algo.CheckAlgorithmType(), c.typeOk) << c.what;
        EXPECT_EQ(algo.PlaceAlgorithm(0x40000000, c.ramSize), c.placed) << c.what;
    }
    // No small data object: no place for the page buffer.
    flashtest::ElfBuilder b = flashtest::AlgorithmElf(flashtest::DeviceBytes(1, 0, 0x10000, 256, {{0x1000, 0}}));
    // Info 0x12 makes symbol 5 a global function in ELF terms, so the ELF still loads but has no
    // data object.
    b.symbols[5].info = 0x12;
    std::vector<uint8_t> bytes = b.Build();
    ASSERT_EQ(elf.LoadElfBytes(bytes.data(), bytes.size()), arm7::kElfOk);
    EXPECT_FALSE(algo.CheckAlgorithmType());
    // The page buffer goes to the data end: one inside the code or the trap would overwrite them.
    for (auto [dataObject, fits] : {std::pair<uint32_t, bool>{0x20, false}, {0x40, false}, {0x44, true}}) {
        b = flashtest::AlgorithmElf(flashtest::DeviceBytes(1, 0, 0x10000, 256, {{0x1000, 0}}));
        b.symbols[5].value = dataObject;
        bytes = b.Build();
        ASSERT_EQ(elf.LoadElfBytes(bytes.data(), bytes.size()), arm7::kElfOk);
        EXPECT_EQ(algo.CheckAlgorithmType(), fits) << dataObject;
    }
    // An entry point missing.
    b = flashtest::AlgorithmElf(flashtest::DeviceBytes(1, 0, 0x10000, 256, {{0x1000, 0}}));
    // Renaming symbol 1 leaves the ELF loadable but without a name placement looks for, so
    // PlaceAlgorithm returns 1.
    b.symbols[1].name = "EraseAll";
    bytes = b.Build();
    ASSERT_EQ(elf.LoadElfBytes(bytes.data(), bytes.size()), arm7::kElfOk);
    EXPECT_EQ(algo.PlaceAlgorithm(0x40000000, 0x1000), 1);
}

// BuildSectorList returns true when the sectors do not fit its list: 1023 sectors of 0x100 fit and
// fill it, 1024 do not. An empty range still yields the full list.
TEST_F(RunnerFixture, SectorListFromTheDeviceGroups) {
    auto load = [&](std::vector<std::pair<uint32_t, uint32_t>> groups, uint32_t size, uint32_t base = 0) {
        std::vector<uint8_t> bytes =
            flashtest::AlgorithmElf(flashtest::DeviceBytes(1, base, size, 256, groups)).Build();
        ASSERT_EQ(elf.LoadElfBytes(bytes.data(), bytes.size()), arm7::kElfOk);
    };
    arm7::TDownloadRange none;
    load({{0x100, 0}}, 1023 * 0x100);
    EXPECT_FALSE(algo.BuildSectorList(none, 0));
    EXPECT_EQ(algo.SectorList().size(), 1023u);
    load({{0x100, 0}}, 1024 * 0x100);
    EXPECT_TRUE(algo.BuildSectorList(none, 0));
    load({{0, 0}}, 0x1000);
    EXPECT_TRUE(algo.BuildSectorList(none, 0));  // a sector size of 0 never fits

    // Two groups: 8 of 1 KB, then 64 KB sectors to the device end; moved by the row's offset.
    load({{0x400, 0}, {0x10000, 0x2000}}, 0x32000, 0x80000000);
    arm7::TDownloadRange range;
    range.used = range.allocated = true;
    range.first = 0x80001000 + 0x400;
    range.last = 0x80031FFF + 0x400;
    range.written.assign(range.Length(), 0);
    range.written[0x80001500 - range.first] = 1;          // sector 0x80001400
    range.written[0x80012400 - 1 - range.first] = 1;      // last byte of 0x80002400..0x800123FF
    range.written[range.last - range.first] = 1;          // the last sector
    // False, so the eleven sectors fit. A sector is touched when a written byte lies in it:
    // 0x80001500 falls in sector (0x1400 - 0x400) / 0x400 = 4, and sector 9 holds no written byte.
    EXPECT_FALSE(algo.BuildSectorList(range, 0x400));
    const auto& list = algo.SectorList();
    ASSERT_EQ(list.size(), 8u + 3u);
    EXPECT_EQ(list[0].first, 0x80000400u);
    EXPECT_EQ(list[0].last, 0x800007FFu);
    EXPECT_EQ(list[8].first, 0x80002400u);
    EXPECT_EQ(list[10].last, 0x800323FFu);
    std::vector<size_t> touched;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].touched) touched.push_back(i);
    EXPECT_EQ(touched, (std::vector<size_t>{4, 8, 10}));
}

// The gcc-built algorithm erases and programs the board's flash through its controller.
TEST(BoardAlgorithm, ErasesAndProgramsTheBoardsFlash) {
    flashtest::BoardFixture f;
    ASSERT_TRUE(f.Connect());
    FlashAlgo& algo = f.flash.Algo();
    // The algorithm file is looked up by name in this directory.
    algo.ElfUnit().SetAlgorithmDirectory("C:\\Flash");
    ASSERT_EQ(algo.ElfUnit().LoadElfFile("BOARD256.FLX"), arm7::kElfOk);
    ASSERT_EQ(algo.PlaceAlgorithm(0x40000000, 0x2000), 0);
    const uint32_t trap = algo.Algorithm().trapOffset;
    // Read back from the board, the trap word sits at the offset the placement reports.
    EXPECT_EQ(f.board.Peek(0x40000000 + trap, 4), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xEA}));

    // Zeroing 0x2000 bytes first makes the erase visible: afterwards the whole 0x2000-byte sector
    // at 0x2000 reads 0xFF.
    f.board.LoadImage(0x2000, std::vector<uint8_t>(0x2000, 0x00));
    std::vector<uint8_t> page(512);
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7 + 1);
    // The page is staged in the algorithm's page buffer on the board, and FlashProgramPage is
    // given that address as its source.
    f.board.LoadImage(algo.PageBufferAddress(), page);
    EXPECT_EQ(algo.FlashInit(0, 12000000), 0);
    EXPECT_EQ(algo.FlashEraseSector(0x2000), 0);
    EXPECT_EQ(f.board.Peek(0x2000, 0x2000), std::vector<uint8_t>(0x2000, 0xFF));
    EXPECT_EQ(algo.FlashProgramPage(0x2200, 512, algo.PageBufferAddress()), 0);
    EXPECT_EQ(f.board.Peek(0x2200, 512), page);
    EXPECT_EQ(algo.FlashUnInit(), 0);
    // An address outside the flash: the controller flags an error, the algorithm returns 1.
    EXPECT_EQ(algo.FlashEraseSector(0x40000), 1);
    EXPECT_TRUE(f.board.Halted());
}

}  // namespace

// The board's flash loader model, driven through the probe as the flash download drives it:
// loader and descriptor written to PSRAM, the core started at the loader's entry, the
// handshake, then one operation at a time through the mailbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "BoardRig.h"

namespace {

using xc166test::BoardRig;
using sim::Xc166Board;
using sim::Xc166FlashLoader;
using Loader = Xc166FlashLoader;

// These operation codes appear in the descriptor and in each parameter block.
constexpr uint16_t kStart = 0x31, kErase = 0x32, kProgram = 0x33, kFinish = 0x34;

std::vector<uint8_t> Bytes(const unsigned char* data, unsigned size) { return std::vector<uint8_t>(data, data + size); }

// Each word is split low byte first, matching the board's little-endian word layout.
std::vector<uint8_t> WordBytes(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> out;
    for (uint16_t w : words) {
        out.push_back(uint8_t(w));
        out.push_back(uint8_t(w >> 8));
    }
    return out;
}

// The descriptor holds the mark word, the four operation codes and three zero words. The handshake
// test refuses a different mark or a nonzero trailing word.
const std::vector<uint16_t> kDescriptor = {Loader::kDescriptorMagic, kStart, kErase, kProgram, kFinish, 0, 0, 0};

// What one mailbox operation showed: the flag right after the request, and the state reads.
struct Outcome {
    // The 0xFFFF defaults tell apart a flag or state that was never read from a read of 0; Final
    // also gives 0xFFFF when no state was read.
    uint16_t flag = 0xFFFF;
    std::vector<uint16_t> states;  // every read of 0xFBF2 until it was no longer busy
    uint16_t Final() const { return states.empty() ? 0xFFFF : states.back(); }
    size_t BusyReads() const { return size_t(std::count(states.begin(), states.end(), Loader::kBusy)); }
};

struct LoaderRig : BoardRig {
    // Places the loader, its block and the descriptor and starts the core at the entry;
    // returns the state read after the handshake.
    uint16_t StartLoader(const std::vector<uint16_t>& descriptor = kDescriptor) {
        WriteRam(Loader::kEntry, Bytes(data::xc166_loader, data::xc166_loader_size));
        WriteRam(Loader::kBlockAddress, Bytes(data::xc166_loader_block, data::xc166_loader_block_size));
        WriteRam(Loader::kDescriptor, WordBytes(descriptor));
        WritePc(Loader::kEntry);
        Write(Xc166Board::kOcdsF0F4, 1);
        Write(Xc166Board::kOcdsF0F2, 0);
        Write(Xc166Board::kDebugSetup, 0xF800);
        Status();
        SetBreakpoints({});
        for (uint32_t a : {Loader::kState, Loader::kFlag, Loader::kOperation}) Write(a, 0);
        Write(Xc166Board::kDebugStatus, Xc166Board::kRun);
        // If the status after the run has none of the 0xFF87 bits set, the attempt ends with
        // 0xFFFF.
        if (!(Status() & 0xFF87)) return 0xFFFF;
        // Flag 1 requests the handshake. The loop waits up to 100 reads for the loader to clear
        // the flag, then up to 100 reads for kReady, and returns the last state read.
        Write(Loader::kFlag, 1);
        for (int i = 0; i < 100 && Read(Loader::kFlag) != 0; ++i) {
        }
        uint16_t state = 0;
        for (int i = 0; i < 100 && (state = Read(Loader::kState)) != Loader::kReady; ++i) {
        }
        return state;
    }

    // The parameter block of an operation with its checksum in the high byte of word 1.
    static std::vector<uint16_t> Parameters(uint16_t w, uint16_t code, uint32_t address, std::vector<uint16_t> data) {
        // With no data the count is 1 and a zero word is appended, so every block carries at least
        // one data word.
        uint16_t count = data.empty() ? 1 : uint16_t(data.size());
        if (data.empty()) data.push_back(0);
        // The block holds the low 16 bits of the address, the count, the code and a word 3 of 1,
        // which the loader refuses otherwise.
        std::vector<uint16_t> p = {uint16_t(address), count, code, 1};
        p.insert(p.end(), data.begin(), data.end());
        // Every byte of the operation word and of the block is summed, and the checksum byte makes
        // the total 0 modulo 256. For example, 0x0104 with words 0x1234, 1, 7, 1, 0 sums to 0x54,
        // giving 0xAC and a word 1 of 0xAC01.
        unsigned sum = (w & 0xFF) + (w >> 8);
        for (uint16_t word : p) sum += (word & 0xFF) + (word >> 8);
        p[1] = uint16_t(p[1] | ((0x100 - (sum & 0xFF)) & 0xFF) << 8);
        return p;
    }
    // Bits 16 to 23 of the address go into the high byte and the low byte is 4; for example,
    // 0xC1FFFC gives 0xC104.
    static uint16_t OperationWord(uint32_t address) { return uint16_t(((address >> 16) & 0xFF) << 8 | 4); }

    // One operation: the parameter block, then the operation word, then the request flag.
    Outcome Call(uint16_t code, uint32_t address, const std::vector<uint16_t>& data = {}) {
        uint16_t w = OperationWord(address);
        return Hand(w, Parameters(w, code, address, data), false);
    }
    // Hands a prepared block over; flagFirst writes the flag before the operation word.
    Outcome Hand(uint16_t w, const std::vector<uint16_t>& parameters, bool flagFirst) {
        WriteBlock(Loader::kParameters, parameters);
        if (flagFirst) Write(Loader::kFlag, 1);
        Write(Loader::kOperation, w);
        if (!flagFirst) Write(Loader::kFlag, 1);
        Outcome o;
        // The flag is read once right after the request, then the state up to 100 times, stopping
        // at the first read that is not kBusy.
        o.flag = Read(Loader::kFlag);
        for (int i = 0; i < 100; ++i) {
            o.states.push_back(Read(Loader::kState));
            if (o.states.back() != Loader::kBusy) break;
        }
        return o;
    }
    // This reads the board's memory directly rather than through a target command.
    std::vector<uint8_t> Flash(uint32_t address, uint32_t length) { return board.Peek(address, length); }
};

TEST(Xc166FlashLoader, TheHandshakeReportsWhetherTheDescriptorIsThere) {
    struct Case {
        const char* name;
        std::vector<uint16_t> descriptor;
        // When neverReady is set, the state stays at the 0 that StartLoader wrote, so the expected
        // state is 0.
        bool neverReady;
        uint16_t state;
    } cases[] = {
        {"descriptor", kDescriptor, false, Loader::kReady},
        {"no descriptor", std::vector<uint16_t>(8, 0), false, Loader::kRefused},
        {"wrong mark", {0x4C47, kStart, kErase, kProgram, kFinish, 0, 0, 0}, false, Loader::kRefused},
        {"no zeros at its end", {0x4C46, kStart, kErase, kProgram, kFinish, 0, 1, 0}, false, Loader::kRefused},
        {"a loader that never reports 13", kDescriptor, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderRig rig;
        rig.board.SetLoaderNeverReady(c.neverReady);
        EXPECT_EQ(rig.StartLoader(c.descriptor), c.state);
        EXPECT_TRUE(rig.board.LoaderRunning());
        EXPECT_EQ(rig.Read(Loader::kFlag), 0);
        EXPECT_EQ(rig.board.LoaderHandshakes(), 1u);
        EXPECT_EQ(rig.Status(), Xc166Board::kStatusRunning);
        // The handshake was answered by the loader model, so the core executed no instructions.
        EXPECT_EQ(rig.board.InstructionCount(), 0u);
        EXPECT_TRUE(rig.board.Faults().empty());
    }
}

// The cases treat Entry + 283 as the loader's last byte and the block as 14 bytes long. A change
// inside either, or a start away from the entry, leaves the core to execute the bytes.
TEST(Xc166FlashLoader, RunsOnlyAtItsEntryWithBothBlocksInPlace) {
    struct Case {
        const char* name;
        uint32_t changed;  // a PSRAM byte changed after the loader was written; 0: none
        uint32_t pc;
        bool model;
    } cases[] = {
        {"as written", 0, Loader::kEntry, true},
        {"last loader byte", Loader::kEntry + 283, Loader::kEntry, false},
        {"first block byte", Loader::kBlockAddress, Loader::kEntry, false},
        {"last block byte", Loader::kBlockAddress + 13, Loader::kEntry, false},
        {"byte after the block", Loader::kBlockAddress + 14, Loader::kEntry, true},
        {"started elsewhere", 0, Loader::kEntry + 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderRig rig;
        rig.StartLoader();
        // Command 44 halts the loader first, so the PC can be rewritten and the core run again.
        rig.Code(44);
        // This flips bit 0 of the chosen byte directly on the board.
        if (c.changed) rig.board.LoadImage(c.changed, {uint8_t(rig.board.Peek(c.changed, 1)[0] ^ 1)});
        rig.WritePc(c.pc);
        rig.Write(Xc166Board::kDebugStatus, Xc166Board::kRun);
        EXPECT_EQ(rig.board.LoaderRunning(), c.model);
        EXPECT_EQ(rig.board.InstructionCount() > 0, !c.model);  // otherwise the core runs those bytes
    }
}

TEST(Xc166FlashLoader, EachOperationEndsItsDelayAfterTheExchangeThatTookIt) {
    struct Case {
        const char* name;
        uint16_t code;
        uint32_t address;
        std::vector<uint16_t> data;
        uint32_t delay;
    } cases[] = {
        {"start", kStart, 0xC00000, {}, Loader::kStartDelay},
        {"erase", kErase, 0xC02000, {}, Loader::kEraseDelay},
        {"program", kProgram, 0xC02000, {0x1234, 0x5678}, Loader::kProgramDelay},
        {"finish", kFinish, 0xC00000, {}, Loader::kFinishDelay},
    };
    // One rig serves every case, so start, erase, program and finish run in that order on one
    // loader.
    LoaderRig rig;
    ASSERT_EQ(rig.StartLoader(), Loader::kReady);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = rig.Call(c.code, c.address, c.data);
        EXPECT_EQ(o.flag, 0);  // taken in the exchange that set the flag
        // The flag read is the first exchange after it; the state shows 0 from the read after
        // the d-th exchange on.
        EXPECT_EQ(o.BusyReads(), c.delay - 1);
        EXPECT_EQ(o.Final(), Loader::kDone);
        auto op = rig.board.LoaderOperations().back();
        EXPECT_EQ(op.endedAt - op.takenAt, c.delay);
        EXPECT_EQ(op.result, Loader::Result::Done);
    }
    // The program words land little-endian after the erase, and the word after them is still
    // erased.
    EXPECT_EQ(rig.Flash(0xC02000, 6), (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56, 0xFF, 0xFF}));
}

TEST(Xc166FlashLoader, AnOperationIsTakenWithTheWordsOfTheMailbox) {
    LoaderRig rig;
    ASSERT_EQ(rig.StartLoader(), Loader::kReady);
    rig.Call(kStart, 0xC10000);
    rig.Call(kProgram, 0xC1FFFC, {0x0102, 0x0304});
    auto ops = rig.board.LoaderOperations();
    ASSERT_EQ(ops.size(), 2u);
    const auto& op = ops[1];
    EXPECT_EQ(op.number, 2u);
    EXPECT_EQ(op.operationWord, 0xC104);
    EXPECT_EQ(op.parameters, LoaderRig::Parameters(0xC104, kProgram, 0xC1FFFC, {0x0102, 0x0304}));
    EXPECT_EQ(op.kind, Loader::Kind::Program);
    // The address is rebuilt from the high byte of the operation word (0xC1) and the block's low
    // word (0xFFFC).
    EXPECT_EQ(op.address, 0xC1FFFCu);
    // The checksum example: operation word 0x0104, words 0x1234, 0x0001, 0x0007, 0x0001, 0x0000.
    EXPECT_EQ(LoaderRig::Parameters(0x0104, 7, 0x1234, {})[1], 0xAC01);
}

// The cases show 0x2000-byte sectors at the start of the flash and 0x10000-byte sectors from
// 0xC10000. Addresses inside a sector or outside the flash are refused.
TEST(Xc166FlashLoader, EraseTakesTheSectorThatStartsAtItsAddress) {
    struct Case {
        uint32_t address;
        uint32_t size;  // 0: refused
    } cases[] = {
        {0xC00000, 0x2000},  {0xC0E000, 0x2000},  {0xC10000, 0x10000}, {0xC30000, 0x10000},
        {0xC00002, 0},       {0xC01000, 0},       {0xC12000, 0},       {0xC40000, 0},
        {0xE00000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        LoaderRig rig;
        // The flash is filled with 0x5A first, so the count of 0xFF bytes equals exactly what the
        // erase cleared.
        rig.board.LoadImage(0xC00000, std::vector<uint8_t>(0x40000, 0x5A));
        ASSERT_EQ(rig.StartLoader(), Loader::kReady);
        rig.Call(kStart, 0xC00000);
        Outcome o = rig.Call(kErase, c.address);
        EXPECT_EQ(o.Final(), c.size ? Loader::kDone : Loader::kRefused);
        // A refused erase still takes the full erase delay.
        EXPECT_EQ(o.BusyReads(), Loader::kEraseDelay - 1);
        auto flash = rig.Flash(0xC00000, 0x40000);
        size_t erased = size_t(std::count(flash.begin(), flash.end(), 0xFF));
        EXPECT_EQ(erased, c.size);
        if (c.size) {
            EXPECT_EQ(flash[c.address - 0xC00000], 0xFF);
            EXPECT_EQ(flash[c.address - 0xC00000 + c.size - 1], 0xFF);
        }
    }
}

TEST(Xc166FlashLoader, ProgramClearsBitsOnlyInsideTheFlash) {
    struct Case {
        const char* name;
        uint32_t address;
        std::vector<uint16_t> data;
        bool done;
    } cases[] = {
        {"two words", 0xC00100, {0x0FFF, 0xFF00}, true},
        {"the last flash word", 0xC3FFFE, {0x0FFF}, true},
        {"odd address", 0xC00101, {0x0FFF}, false},
        {"past the flash end", 0xC3FFFE, {0x0FFF, 0x0FFF}, false},
        {"PSRAM", 0xE01000, {0x0FFF}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderRig rig;
        // The preloaded 0xF0 bytes make the bit clearing visible: 0x0FFF programmed over them
        // gives 0xF0 and 0x00.
        rig.board.LoadImage(0xC00100, {0xF0, 0xF0, 0xF0, 0xF0});
        rig.board.LoadImage(0xC3FFFE, {0xF0, 0xF0});
        ASSERT_EQ(rig.StartLoader(), Loader::kReady);
        rig.Call(kStart, 0xC00000);
        auto before = rig.Flash(c.address & ~1u, 4);
        EXPECT_EQ(rig.Call(kProgram, c.address, c.data).Final(), c.done ? Loader::kDone : Loader::kRefused);
        auto after = rig.Flash(c.address & ~1u, 4);
        if (c.done) {
            // Even i is compared with the data word's low byte and odd i with its high byte.
            for (size_t i = 0; i < 2 * c.data.size(); ++i)
                EXPECT_EQ(after[i], before[i] & uint8_t(c.data[i / 2] >> (8 * (i % 2)))) << i;
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

TEST(Xc166FlashLoader, RefusesWhatItCannotCarryOut) {
    struct Case {
        const char* name;
        std::function<Outcome(LoaderRig&)> call;
        const char* refusal;
    } cases[] = {
        {"checksum off by one",
         [](LoaderRig& r) {
             auto p = LoaderRig::Parameters(0xC004, kErase, 0xC00000, {});
             // Adding 0x100 raises the checksum byte by one, so the byte sum ends at 1 instead of
             // 0.
             p[1] = uint16_t(p[1] + 0x100);
             return r.Hand(0xC004, p, false);
         },
         "checksum"},
        {"word 3 not 1",
         [](LoaderRig& r) {
             auto p = LoaderRig::Parameters(0xC004, kErase, 0xC00000, {});
             p[3] = 2;
             // Word 3 going from 1 to 2 adds 1 to the byte sum, and lowering the checksum byte by
             // 1 cancels it.
             p[1] = uint16_t(p[1] - 0x100);  // the checksum still holds
             return r.Hand(0xC004, p, false);
         },
         "parameter word 3 is not 1"},
        {"unknown code", [](LoaderRig& r) { return r.Call(0x99, 0xC00000); }, "unknown operation code"},
        {"erase after finish",
         [](LoaderRig& r) {
             r.Call(kFinish, 0xC00000);
             return r.Call(kErase, 0xC00000);
         },
         "erase outside start and finish"},
        {"program after finish",
         [](LoaderRig& r) {
             r.Call(kFinish, 0xC00000);
             return r.Call(kProgram, 0xC00000, {0});
         },
         "program outside start and finish"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderRig rig;
        ASSERT_EQ(rig.StartLoader(), Loader::kReady);
        rig.Call(kStart, 0xC00000);
        Outcome o = c.call(rig);
        EXPECT_EQ(o.flag, 0);
        EXPECT_EQ(o.Final(), Loader::kRefused);
        EXPECT_EQ(rig.board.LoaderOperations().back().result, Loader::Result::Refused);
        EXPECT_EQ(rig.board.LoaderOperations().back().refusal, c.refusal);
        // Erased flash reads 0xFF, so the refused operations left these bytes as they were.
        EXPECT_EQ(rig.Flash(0xC00000, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    }
    // Erase and program need a start first; a new start opens them again after a finish.
    LoaderRig rig;
    // This seeds zeros so that a real erase is distinguishable.
    rig.board.LoadImage(0xC00000, {0, 0});
    ASSERT_EQ(rig.StartLoader(), Loader::kReady);
    EXPECT_EQ(rig.Call(kErase, 0xC00000).Final(), Loader::kRefused);
    rig.Call(kStart, 0xC00000);
    rig.Call(kFinish, 0xC00000);
    rig.Call(kStart, 0xC00000);
    EXPECT_EQ(rig.Call(kErase, 0xC00000).Final(), Loader::kDone);
}

TEST(Xc166FlashLoader, AFlagSetBeforeTheOperationWordIsTakenWithThePreviousWord) {
    LoaderRig rig;
    ASSERT_EQ(rig.StartLoader(), Loader::kReady);
    // The first request after the handshake finds the operation word still 0: another handshake.
    uint16_t w = LoaderRig::OperationWord(0xC00000);
    // StartLoader zeroed the operation word, so a flag set before the new word finds 0 and is
    // taken as another handshake.
    Outcome o = rig.Hand(w, LoaderRig::Parameters(w, kStart, 0xC00000, {}), true);
    EXPECT_EQ(o.Final(), Loader::kReady);
    EXPECT_EQ(rig.board.LoaderHandshakes(), 2u);
    EXPECT_TRUE(rig.board.LoaderOperations().empty());
    // Later the previous operation word goes with the new block: the checksum fails.
    rig.Call(kStart, 0xC00000);
    uint16_t w1 = LoaderRig::OperationWord(0xC10000);
    // The loader takes the previous word w with a block whose checksum was computed for w1. The
    // high bytes 0xC0 and 0xC1 differ by 1, so the sum is off by one.
    o = rig.Hand(w1, LoaderRig::Parameters(w1, kErase, 0xC10000, {}), true);
    EXPECT_EQ(o.Final(), Loader::kRefused);
    EXPECT_EQ(rig.board.LoaderOperations().back().operationWord, w);
    EXPECT_EQ(rig.board.LoaderOperations().back().refusal, "checksum");
}

TEST(Xc166FlashLoader, EndsWhenTheCoreIsHaltedResetOrMoved) {
    struct Case {
        const char* name;
        std::function<void(LoaderRig&)> end;
        uint32_t pc;
        uint16_t status;
    } cases[] = {
        {"command 44", [](LoaderRig& r) { r.Code(44); }, Loader::kEntry, Xc166Board::kHaltRequest},
        {"break control 0xC21", [](LoaderRig& r) { r.Write(Xc166Board::kBreakControl, Xc166Board::kBreakNext); },
         Loader::kEntry, Xc166Board::kHaltBreak},
        {"PC write", [](LoaderRig& r) { r.WritePc(0xE00200); }, 0xE00200, Xc166Board::kHaltRequest},
        {"chip reset and hold", [](LoaderRig& r) {
             r.Code(37);
             r.Code(38);
         }, Xc166Board::kResetVector,
         Xc166Board::kHaltRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderRig rig;
        ASSERT_EQ(rig.StartLoader(), Loader::kReady);
        rig.Call(kStart, 0xC00000);
        // An erase under way is dropped.
        uint16_t w = LoaderRig::OperationWord(0xC00000);
        rig.WriteBlock(Loader::kParameters, LoaderRig::Parameters(w, kErase, 0xC00000, {}));
        rig.Write(Loader::kOperation, w);
        // The flash is zeroed after the request is written but before the flag is set, so an erase
        // that ran would show as 0xFF.
        rig.board.LoadImage(0xC00000, {0, 0});
        rig.Write(Loader::kFlag, 1);
        c.end(rig);
        EXPECT_FALSE(rig.board.LoaderRunning());
        EXPECT_EQ(rig.Status(), c.status);
        EXPECT_EQ(rig.ReadPc(), c.pc);
        for (int i = 0; i < 10; ++i) rig.Read(Loader::kState);
        // After the loader ends, nothing finishes the dropped erase, so the state stays kBusy
        // across reads.
        EXPECT_EQ(rig.Read(Loader::kState), Loader::kBusy);
        EXPECT_EQ(rig.Flash(0xC00000, 2), (std::vector<uint8_t>{0, 0}));
        EXPECT_EQ(rig.board.LoaderOperations().back().result, Loader::Result::Dropped);
    }
    // The next pass starts a fresh loader: a start again before anything else.
    LoaderRig rig;
    rig.board.LoadImage(0xC00000, {0, 0});
    ASSERT_EQ(rig.StartLoader(), Loader::kReady);
    rig.Call(kStart, 0xC00000);
    // A second StartLoader on the same rig is a new handshake, and the earlier start does not
    // carry over, so the erase is refused.
    ASSERT_EQ(rig.StartLoader(), Loader::kReady);
    EXPECT_EQ(rig.Call(kErase, 0xC00000).Final(), Loader::kRefused);
    EXPECT_EQ(rig.board.LoaderHandshakes(), 2u);
}

TEST(Xc166FlashLoader, InjectedOperationFaults) {
    LoaderRig rig;
    rig.board.LoadImage(0xC00000, {0, 0});
    // In this sequence the second operation, an erase, is refused, and the fourth, a program,
    // never ends.
    rig.board.SetLoaderRefuses(2);
    rig.board.SetLoaderNeverFinishes(4);
    ASSERT_EQ(rig.StartLoader(), Loader::kReady);
    EXPECT_EQ(rig.Call(kStart, 0xC00000).Final(), Loader::kDone);
    EXPECT_EQ(rig.Call(kErase, 0xC00000).Final(), Loader::kRefused);
    EXPECT_EQ(rig.Flash(0xC00000, 2), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(rig.Call(kErase, 0xC00000).Final(), Loader::kDone);
    Outcome hung = rig.Call(kProgram, 0xC00000, {0});
    // All 100 state reads saw kBusy.
    EXPECT_EQ(hung.states.size(), 100u);
    EXPECT_EQ(hung.Final(), Loader::kBusy);
    EXPECT_EQ(rig.board.LoaderOperations().back().result, Loader::Result::Pending);
    // A busy loader takes no further request.
    rig.Write(Loader::kFlag, 1);
    rig.Read(Loader::kFlag);
    // The flag is read twice and still shows 1, so the pending operation kept the loader from
    // taking the request, and no fifth operation was recorded.
    EXPECT_EQ(rig.Read(Loader::kFlag), 1);
    EXPECT_EQ(rig.board.LoaderOperations().size(), 4u);
}

}  // namespace

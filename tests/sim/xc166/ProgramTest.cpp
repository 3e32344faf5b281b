// A program assembled at build time by asm166 from tests/sim/xc166/programs/sum.a166, loaded
// from its Intel HEX and run on the board to a breakpoint at the label its symbol list gives.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "BoardRig.h"
#include "sim/common/IntelHex.h"

namespace {

using xc166test::BoardRig;
using sim::Xc166Board;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

uint32_t SymbolValue(const std::string& list, const std::string& name) {
    std::istringstream in(list);
    std::string n, value;
    while (in >> n >> value)
        if (n == name) return uint32_t(std::stoul(value, nullptr, 16));
    throw std::runtime_error("no symbol " + name);
}

TEST(Xc166Program, TheAssembledProgramRunsToItsBreakpoint) {
    std::string dir = TS_XC166_PROGRAM_DIR;
    sim::HexImage image;
    std::string error;
    ASSERT_TRUE(sim::ParseIntelHex(ReadFile(dir + "/sum.hex"), image, error)) << error;
    std::string symbols = ReadFile(dir + "/sum.sym");

    BoardRig rig;
    for (const auto& segment : image.segments) ASSERT_TRUE(rig.board.LoadImage(segment.address, segment.bytes));
    EXPECT_EQ(rig.board.Peek(SymbolValue(symbols, "double"), 2), (std::vector<uint8_t>{0x00, 0x22}));  // add r2, r2 in flash
    rig.WritePc(SymbolValue(symbols, "main"));
    rig.EnableDebug();
    uint32_t done = SymbolValue(symbols, "done");
    rig.SetBreakpoints({done});
    EXPECT_EQ(rig.Run(), Xc166Board::kHaltComparator);
    EXPECT_EQ(rig.ReadPc(), done);
    EXPECT_EQ(rig.ReadBlock(0xC000, 3), (std::vector<uint16_t>{55, 110, 0x1234}));
    EXPECT_EQ(rig.Read(0xFC06), 1);                 // R3: the check held
    EXPECT_EQ(rig.Read(Xc166Board::kSP), 0xFC00);   // every call returned
    EXPECT_TRUE(rig.board.ExecutionFaults().empty());
}

}  // namespace

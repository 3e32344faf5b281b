// The flash rows' address switches (-L, -N, -M) of the drivers that write them as six hex digits,
// TS_XC166 and the 8051 probe drivers: a number of up to 32 bits keeps its low 24 bits, and is
// written back with them; one past 32 bits or one that is no number is an ignored switch, named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcs51-probe-uvision/Mcs51Settings.h"
#include "xc166-uvision/Xc166Settings.h"

namespace {

struct Row {
    int32_t start, size, offset;
};

struct Parsed {
    Row row;
    std::vector<std::string> ignored;
    std::string built;
};

// One driver's parse and build, and its row index.
template <class Settings>
Parsed ParseRow(std::vector<std::string> (*parse)(Settings&, const std::string&, const std::string&),
                std::string (*build)(const Settings&), const std::string& text, size_t index) {
    Settings s;
    Parsed p;
    p.ignored = parse(s, "C:\\Keil\\BIN", text);
    p.row = {s.rows[index].start, s.rows[index].size, s.rows[index].offset};
    p.built = build(s);
    return p;
}

TEST(RowSwitches, KeepTheirLow24BitsOrAreNamedAsIgnored) {
    struct Case {
        const char* what;
        std::string text;
        size_t index;
        Row row;
        std::vector<std::string> ignored;
        std::string rowWritten;  // the row's switches in the string built back ("" : none)
    } cases[] = {
        {"a start with a top byte",
         "-Q0\"A\" -L0FFC00000",
         0,
         {0xC00000, 0, 0},
         {},
         " -Q0\"A\" -J00 -L0C00000 -N0000000 -M0000000"},
        {"the top byte alone", "-L0FF000000", 0, {0, 0, 0}, {}, ""},
        {"start, size and offset with top bytes",
         "-L101C00000 -N1AB040000 -M180123456",
         1,
         {0xC00000, 0x40000, 0x123456},
         {},
         " -Q1\"\" -J10 -L1C00000 -N1040000 -M1123456"},
        {"six digits",
         "-L0C00000 -N0040000",
         0,
         {0xC00000, 0x40000, 0},
         {},
         " -Q0\"\" -J00 -L0C00000 -N0040000 -M0000000"},
        {"past 32 bits", "-L0123456789 -N0100000000", 0, {0, 0, 0}, {"-L0123456789", "-N0100000000"}, ""},
        {"no number", "-L0C0000G -M0 -N0x100", 0, {0, 0, 0}, {"-L0C0000G", "-M0", "-N0x100"}, ""},
    };
    for (const Case& c : cases) {
        const Parsed xc = ParseRow(xc166::ParseOptionString, xc166::BuildOptionString, c.text, c.index);
        const Parsed m51 = ParseRow(mcs51::ParseOptionString, mcs51::BuildOptionString, c.text, c.index);
        for (const auto& [driver, p] : {std::pair{"TS_XC166", xc}, std::pair{"8051", m51}}) {
            EXPECT_EQ(p.row.start, c.row.start) << driver << ": " << c.what;
            EXPECT_EQ(p.row.size, c.row.size) << driver << ": " << c.what;
            EXPECT_EQ(p.row.offset, c.row.offset) << driver << ": " << c.what;
            EXPECT_EQ(p.ignored, c.ignored) << driver << ": " << c.what;
            const std::string rows = p.built.substr(0, p.built.find(" -WH")).substr(p.built.find(" -B\"\"") + 5);
            EXPECT_EQ(rows, c.rowWritten) << driver << ": " << c.what << " built " << p.built;
        }
    }
}

}  // namespace

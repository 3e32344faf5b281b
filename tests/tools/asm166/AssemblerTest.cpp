// asm166: the bytes of every form of the board's instruction table, labels, org and data
// words, the errors it reports, and its Intel HEX and symbol list.
#include <gtest/gtest.h>

#include "tools/asm166/Asm166.h"
#include "sim/common/IntelHex.h"

namespace {

// Uses the throwing entry point, so an assembly error ends the case as an exception rather than as
// a comparison with empty output.
std::vector<uint8_t> Bytes(const std::string& source) { return asm166::AssembleOrThrow(source).Bytes(); }

// Small immediates take the two-byte form with register and value packed into one byte: 'add r1,
// #7' gives 0x17, and 'MOV R15, #15' gives 0xFF. '#8' for add, and '#16' or '#-1' for mov, take
// the four-byte form: a register byte of 0xF0 plus the register number, then a little-endian word.
TEST(Asm166, EachFormOfTheTable) {
    // A 24-bit target such as 0xC10020 splits into the segment byte 0xC1 and the little-endian
    // offset 0x0020. The two-operand form gives segment and offset separately.
    struct Case {
        const char* source;
        // For jmpr the second byte is the signed word distance from the following instruction. '$
        // + 256' gives (256 - 2) / 2 = 127 = 0x7F and '$' gives -1 = 0xFF. With org 0x100, '$ -
        // 254' gives -128 = 0x80.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"nop", {0xCC, 0x00}},
        {"MOV R15, #15", {0xE0, 0xFF}},
        {"mov r0, #16", {0xE6, 0xF0, 0x10, 0x00}},
        {"mov r0, #-1", {0xE6, 0xF0, 0xFF, 0xFF}},
        {"mov psw, #0x1234", {0xE6, 0x88, 0x34, 0x12}},
        {"mov r1, r14", {0xF0, 0x1E}},
        {"mov dpp2, 0xFE04", {0xF2, 0x02, 0x04, 0xFE}},
        {"mov r3, 0x1000", {0xF2, 0xF3, 0x00, 0x10}},
        {"mov 0x1000, spseg", {0xF6, 0x86, 0x00, 0x10}},
        {"mov r2, [r3]", {0xA8, 0x23}},
        {"mov [r3], r2", {0xB8, 0x23}},
        {"add r1, r2", {0x00, 0x12}},
        {"add r1, #7", {0x08, 0x17}},
        {"add r1, #8", {0x06, 0xF1, 0x08, 0x00}},
        {"add cp, #2", {0x06, 0x08, 0x02, 0x00}},
        {"sub r4, r5", {0x20, 0x45}},
        {"sub r4, #0", {0x28, 0x40}},
        {"sub msw, #0x100", {0x26, 0xEF, 0x00, 0x01}},
        {"cmp r6, r7", {0x40, 0x67}},
        {"cmp r6, #3", {0x48, 0x63}},
        {"cmp mdh, #0x8000", {0x46, 0x06, 0x00, 0x80}},
        {"jmpr $", {0x0D, 0xFF}},
        {"jmpr cc_ugt, $ + 2", {0xED, 0x00}},
        {"jmpr sle, $ + 256", {0xBD, 0x7F}},
        {"org 0x100\njmpr cc_ne, $ - 254", {0x3D, 0x80}},
        {"jmpa cc_eq, 0x1234", {0xEA, 0x20, 0x34, 0x12}},
        {"jmpa 0x1234", {0xEA, 0x00, 0x34, 0x12}},
        {"jmps 0xC10020", {0xFA, 0xC1, 0x20, 0x00}},
        {"jmps 0xE0, 0x10", {0xFA, 0xE0, 0x10, 0x00}},
        {"calla cc_uge, 0x10", {0xCA, 0x90, 0x10, 0x00}},
        {"calls 0xC00000", {0xDA, 0xC0, 0x00, 0x00}},
        {"calls 3, 4", {0xDA, 0x03, 0x04, 0x00}},
        {"ret", {0xCB, 0x00}},
        {"rets", {0xDB, 0x00}},
        {"dw 1, -1, 0xBEEF", {0x01, 0x00, 0xFF, 0xFF, 0xEF, 0xBE}},
    };
    for (const auto& c : cases) {
        // Tags any failure with the source that produced it.
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Bytes(c.source), c.bytes);
    }
    // Indexed by the condition number that jmpr puts in its high nibble; the null entry is
    // skipped. Above, cc_ne, cc_eq and cc_uge land on the numbers of nz, z and nc.
    const char* conditions[] = {"uc", nullptr, "z", "nz", "v", "nv", "n", "nn", "c", "nc",
                                "sgt", "sle", "slt", "sge", "ugt", "ule"};
    for (unsigned cc = 0; cc < 16; ++cc) {
        if (!conditions[cc]) continue;
        SCOPED_TRACE(conditions[cc]);
        // '$ + 2' is a zero distance, so the second byte is 0 and only the condition sets the
        // first byte: cc_sgt, number 10, gives 0xAD.
        EXPECT_EQ(Bytes(std::string("jmpr cc_") + conditions[cc] + ", $ + 2"), (std::vector<uint8_t>{uint8_t(cc << 4 | 0xD), 0}));
    }
}

// A mov immediate whose value comes from a label takes the long form even when small, so the two
// movs fill 8 bytes and back lands at 0xE00108. jmpr (2 bytes) and calls (4 bytes) then bring
// later to 0xE0010E.
TEST(Asm166, LabelsOrgAndDataWords) {
    asm166::Program p = asm166::AssembleOrThrow(R"(
; a comment line
        org 0xE00100
start:  mov r0, #sof(later)   ; forward: the long form
        mov r1, #sof(far)     ; a label in a value: the long form even when it is small
back:   jmpr cc_uc, start
        calls far
later:  dw seg(far), pof(far), pag(far), sof($)
        org 0xC1FFFE
far:    rets
)");
    EXPECT_EQ(p.Address("start"), 0xE00100u);
    EXPECT_EQ(p.Address("back"), 0xE00108u);
    EXPECT_EQ(p.Address("later"), 0xE0010Eu);
    EXPECT_EQ(p.Address("far"), 0xC1FFFEu);
    // Chunks come in address order.
    ASSERT_EQ(p.chunks.size(), 2u);
    // far was assembled last yet comes first, because it has the lower address.
    EXPECT_EQ(p.chunks[0].address, 0xC1FFFEu);
    EXPECT_EQ(p.chunks[0].bytes, (std::vector<uint8_t>{0xDB, 0x00}));
    EXPECT_EQ(p.chunks[1].address, 0xE00100u);
    // sof(later) gives 0x010E and sof(far) gives 0xFFFE. jmpr counts from 0xE0010A back to
    // 0xE00100, which is -5 words = 0xFB. The dw holds seg 0xC1, pof 0x3FFE (the low 14 bits of
    // far), pag 0x307 (far shifted right 14) and sof($) = 0x010E.
    EXPECT_EQ(p.chunks[1].bytes, (std::vector<uint8_t>{0xE6, 0xF0, 0x0E, 0x01, 0xE6, 0xF1, 0xFE, 0xFF, 0x0D, 0xFB,
                                                        0xDA, 0xC1, 0xFE, 0xFF, 0xC1, 0x00, 0xFE, 0x3F, 0x07,
                                                        0x03, 0x0E, 0x01}));
    // Symbols come in address order, with six hex digits, not in the order they were defined.
    EXPECT_EQ(asm166::SymbolList(p), "far 0xC1FFFE\nstart 0xE00100\nback 0xE00108\nlater 0xE0010E\n");
}

TEST(Asm166, ErrorsNameTheirLine) {
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"nop\nfoo r1", "line 2: unknown mnemonic 'foo'"},
        {"mov r1", "line 1: mov takes 2 operands"},
        {"mov [r1], [r2]", "line 1: no mov of these operands"},
        {"add 0x10, r1", "line 1: no add of these operands"},
        {"mov r16, #1", "line 1: no mov of these operands"},
        {"mov r1, #r16", "line 1: unknown label 'r16'"},
        {"mov r1, #0x10000", "line 1: value does not fit 16 bits"},
        {"mov r1, 0x10000", "line 1: data address outside 0 to 0xFFFF"},
        {"jmpr cc_x, 0", "line 1: unknown condition 'cc_x'"},
        {"jmpr $ + 258", "line 1: jmpr target out of reach"},
        {"jmpr $ + 3", "line 1: jmpr target at an odd address"},
        {"org 0xE00000\njmpa 0xC00000", "line 2: target 0xC00000 is in another segment"},
        {"org 0xE00000\nl: nop\norg 0xE10000\njmpr l", "line 4: jmpr target in another segment"},
        {"org 1\nnop", "line 2: instruction at an odd address"},
        {"x: nop\nx: nop", "line 2: label 'x' defined twice"},
        {"cp: nop", "line 1: 'cp' names a register"},
        {"jmpa nowhere", "line 1: unknown label 'nowhere'"},
        {"org later\nlater: nop", "line 1: org needs labels defined above it"},
        {"nop\nnop\norg 0\nnop", "line 4: overlaps earlier bytes at 0x000000"},
        {"org 0xFFFFFE\nnop\nnop", "line 3: code runs past 0xFFFFFF"},
        {"dw 12a", "line 1: bad digit in '12a'"},
        {"mov r1, #(1", "line 1: missing ')'"},
        {"mov r1, [r1", "line 1: missing ']'"},
        {"mov r1, [0x10]", "line 1: indirect operands take a register R0 to R15"},
        {"add r1, , r2", "line 1: empty operand"},
    };
    // Each source is wrong in one way, and the message names the 1-based line of the failing
    // statement. For example, '$ + 258' is (258 - 2) / 2 = 128 words, one past the reach of a
    // signed byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        asm166::Program p;
        std::string error;
        EXPECT_FALSE(asm166::Assemble(c.source, p, error));
        EXPECT_EQ(error, c.error);
        // A failed assembly leaves no bytes, not even those of earlier good lines.
        EXPECT_TRUE(p.chunks.empty());
    }
}

// The 13 words from 0xC0FFF0 fill 26 bytes up to 0xC10009, so 16 bytes lie below the 64 KB
// boundary and 10 above it.
TEST(Asm166, IntelHexCarriesEveryByteAcross64KbBoundaries) {
    asm166::Program p = asm166::AssembleOrThrow(R"(
        org 0xC0FFF0
        dw 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12
        org 0xE00000
        nop
)");
    std::string hex = asm166::IntelHex(p);
    sim::HexImage image;
    std::string error;
    // Reads the text back with the simulator's own parser, so the writer is checked against a
    // reader and not only as a string.
    ASSERT_TRUE(sim::ParseIntelHex(hex, image, error)) << error;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> got, want;
    for (const auto& s : image.segments) got.emplace_back(s.address, s.bytes);
    for (const auto& c : p.chunks) want.emplace_back(c.address, c.bytes);
    // The reader joins what the writer split at the 64 KB boundary.
    EXPECT_EQ(got, want);
    // The first record is type 04, extended linear address 0x00C0, with checksum 0x3A = -(0x02 +
    // 0x04 + 0xC0) mod 256.
    EXPECT_EQ(hex.substr(0, 16), ":0200000400C03A\n");
    // After the boundary, a type-04 record for 0x00C1 is followed at once by a 10-byte data record
    // at offset 0.
    EXPECT_NE(hex.find(":0200000400C139\n:0A000000"), std::string::npos);
    // The text ends with the type-01 end-of-file record.
    EXPECT_EQ(hex.substr(hex.size() - 12), ":00000001FF\n");
}

}  // namespace

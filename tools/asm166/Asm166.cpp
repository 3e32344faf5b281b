/*
 * A two-pass assembler for a small set of C166 instructions, with Intel HEX and symbol-list
 * writers for its result. Run splits the source into lines and gives each one to Pass twice on the
 * same Assembler. The first pass only records label addresses. The second evaluates every operand
 * again, with all labels now known, and places bytes into an address-keyed map. Run then merges
 * adjacent bytes into chunks. Line strips the comment and label and splits the operands,
 * Instruction picks an encoding, Parse classifies each operand, and Evaluate, Sum and Term compute
 * expressions. Every failure is an Error, which Pass prefixes with the line number and Assemble
 * turns into false and a message.
 */
#include "tools/asm166/Asm166.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace asm166 {

namespace {

// Addresses are 24 bits: org, jmps and calls reject values at or above this, and Emit stops code
// that would run past it.
constexpr uint32_t kAddressLimit = 0x1000000;

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Returns empty for an all-blank string; for example " ab\t" gives "ab".
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A dot may start a name, so ".x" can be a label.
bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool IdentChar(char c) { return IdentStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

// Pass and Assemble catch only this type, so any other exception passes through them unchanged.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Always six hex digits, for example 0xE00000.
std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", v);
    return text;
}

// The SFRs a reg field can name: (address - 0xFE00) / 2.
const std::map<std::string, uint8_t>& SfrNames() {
    // Built once on first call and shared by Parse, Reserved and label checks.
    static const std::map<std::string, uint8_t> names = {
        {"dpp0", 0x00}, {"dpp1", 0x01}, {"dpp2", 0x02}, {"dpp3", 0x03}, {"mdh", 0x06},  {"mdl", 0x07},
        {"cp", 0x08},   {"sp", 0x09},   {"mal", 0x2E},  {"mah", 0x2F},  {"idx0", 0x84}, {"idx1", 0x85},
        {"spseg", 0x86}, {"psw", 0x88}, {"mrw", 0xED},  {"mcw", 0xEE},  {"msw", 0xEF},
    };
    return names;
}

const std::map<std::string, unsigned>& ConditionNames() {
    // Aliases share one code, for example z and eq are both 0x2, c and ult both 0x8.
    static const std::map<std::string, unsigned> names = {
        {"uc", 0x0},  {"z", 0x2},   {"eq", 0x2},  {"nz", 0x3},  {"ne", 0x3},  {"v", 0x4},   {"nv", 0x5},
        {"n", 0x6},   {"nn", 0x7},  {"c", 0x8},   {"ult", 0x8}, {"nc", 0x9},  {"uge", 0x9}, {"sgt", 0xA},
        {"sle", 0xB}, {"slt", 0xC}, {"sge", 0xD}, {"ugt", 0xE}, {"ule", 0xF},
    };
    return names;
}

// R0 to R15 by name; -1 for anything else.
int GprNumber(const std::string& text) {
    // Accepts r0 to r15 in any case; "r07" (leading zero) and "r16" give -1. At most two digits
    // reach stoi, so it cannot overflow.
    std::string t = Lower(text);
    if (t.size() < 2 || t.size() > 3 || t[0] != 'r') return -1;
    for (size_t i = 1; i < t.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return -1;
    int n = std::stoi(t.substr(1));
    return n <= 15 && !(t.size() == 3 && t[1] == '0') ? n : -1;
}

// Stops a register name being used as a label or as a value in an expression.
bool Reserved(const std::string& name) { return GprNumber(name) >= 0 || SfrNames().count(Lower(name)); }

// The value of an expression; `symbolic` when a label took part in it (such values never choose a
// short instruction form, so both passes size every line alike).
struct Value {
    int64_t value = 0;
    bool symbolic = false;
    bool unresolved = false;  // a label not defined yet (first pass only)
};

// symbols_ survives between the passes, while pc_ and bytes_ are rebuilt by each pass.
class Assembler {
public:
    Program Run(const std::string& source);

private:
    void Pass(const std::vector<std::string>& lines, bool final);
    void Line(const std::string& text);
    void Instruction(const std::string& mnemonic, const std::vector<std::string>& operands);
    void Emit(std::initializer_list<uint32_t> bytes);
    void EmitWord(uint32_t word);

    // Operands.
    enum class Kind { Gpr, Sfr, Immediate, Indirect, Expression };
    struct Operand {
        Kind kind;
        unsigned reg = 0;  // Gpr, Indirect: register number; Sfr: reg field
        Value value;       // Immediate, Expression
    };
    Operand Parse(const std::string& text);
    uint8_t RegField(const Operand& op) const;
    unsigned ConditionOf(const std::string& text) const;

    // Expressions.
    Value Evaluate(const std::string& text);
    Value Sum(const std::string& s, size_t& i);
    Value Term(const std::string& s, size_t& i);
    static void Blanks(const std::string& s, size_t& i);

    uint16_t Immediate(const Value& v) const;
    uint16_t Address16(const Value& v) const;
    uint16_t SameSegmentOffset(const Value& v) const;
    uint8_t Relative(const Value& v) const;

    // True in the second pass only; range checks, unknown-label errors and byte storage happen
    // only then.
    bool final_ = false;
    uint32_t pc_ = 0;
    std::map<std::string, uint32_t> symbols_;
    // Keyed by address so overlaps are caught on insert and Run reads bytes in address order.
    std::map<uint32_t, uint8_t> bytes_;
};

Program Assembler::Run(const std::string& source) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= also keeps the text after the last newline: "a\nb" gives two lines, and "a\n" gives
    // "a" and "".
    while (start <= source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        lines.push_back(source.substr(start, end - start));
        start = end + 1;
    }
    // Forward references resolve only in the second pass. Each line must take the same size in
    // both passes, so labels stay at the addresses recorded in the first.
    Pass(lines, false);
    Pass(lines, true);

    Program program;
    // A new chunk starts whenever an address does not follow the previous chunk's end. For
    // example, bytes at 0xE00000 to 0xE00003 and then 0xC00000 give two chunks.
    for (const auto& [address, byte] : bytes_) {
        if (program.chunks.empty() ||
            program.chunks.back().address + program.chunks.back().bytes.size() != address)
            program.chunks.push_back({address, {}});
        program.chunks.back().bytes.push_back(byte);
    }
    // symbols_ is in name order, so the stable sort by value keeps names sorted among equal
    // addresses.
    for (const auto& [name, value] : symbols_) program.symbols.push_back({name, value});
    std::stable_sort(program.symbols.begin(), program.symbols.end(),
                     [](const Symbol& a, const Symbol& b) { return a.value < b.value; });
    return program;
}

void Assembler::Pass(const std::vector<std::string>& lines, bool final) {
    final_ = final;
    // Each pass counts addresses from 0, and the first pass's empty byte map is discarded.
    pc_ = 0;
    bytes_.clear();
    for (size_t n = 0; n < lines.size(); ++n) {
        try {
            Line(lines[n]);
        } catch (const Error& e) {
            throw Error("line " + std::to_string(n + 1) + ": " + e.what());
        }
    }
}

void Assembler::Line(const std::string& raw) {
    // The first ';' ends the line wherever it appears.
    std::string text = raw.substr(0, raw.find(';'));
    text = Trim(text);
    // A label: a name and a colon at the start of the line.
    size_t i = 0;
    while (i < text.size() && IdentChar(text[i])) ++i;
    // The colon must follow the name directly: "count:" is a label, but in "count :" the word
    // count becomes the mnemonic.
    if (i > 0 && IdentStart(text[0]) && i < text.size() && text[i] == ':') {
        std::string name = text.substr(0, i);
        if (Reserved(name)) throw Error("'" + name + "' names a register");
        // Labels are set only in the first pass; the second would otherwise report every label as
        // defined twice. pc_ is the same at this point in both passes.
        if (!final_) {
            if (symbols_.count(name)) throw Error("label '" + name + "' defined twice");
            symbols_[name] = pc_;
        }
        text = Trim(text.substr(i + 1));
    }
    if (text.empty()) return;
    size_t split = text.find_first_of(" \t");
    std::string mnemonic = Lower(text.substr(0, split));
    std::vector<std::string> operands;
    if (split != std::string::npos) {
        std::string rest = Trim(text.substr(split));
        // Depth keeps commas inside brackets or parentheses from splitting an operand.
        int depth = 0;
        std::string current;
        for (char c : rest) {
            if (c == '(' || c == '[') ++depth;
            if (c == ')' || c == ']') --depth;
            if (c == ',' && depth == 0) {
                operands.push_back(Trim(current));
                current.clear();
            } else {
                current += c;
            }
        }
        operands.push_back(Trim(current));
        // Catches "add r8," and "add ,r8".
        for (const std::string& o : operands)
            if (o.empty()) throw Error("empty operand");
    }
    Instruction(mnemonic, operands);
}

void Assembler::Emit(std::initializer_list<uint32_t> bytes) {
    for (uint32_t b : bytes) {
        // Bytes are stored only in the final pass, so an overlap can only be detected there.
        if (pc_ >= kAddressLimit) throw Error("code runs past 0xFFFFFF");
        if (final_ && !bytes_.emplace(pc_, uint8_t(b)).second) throw Error("overlaps earlier bytes at " + Hex(pc_));
        ++pc_;
    }
}

// Low byte first: 0x1234 is emitted as 34 12.
void Assembler::EmitWord(uint32_t word) { Emit({word & 0xFF, (word >> 8) & 0xFF}); }

void Assembler::Instruction(const std::string& m, const std::vector<std::string>& ops) {
    auto need = [&](size_t n) {
        if (ops.size() != n)
            throw Error(m + " takes " + std::to_string(n) + " operand" + (n == 1 ? "" : "s"));
    };
    if (m == "org") {
        need(1);
        Value v = Evaluate(ops[0]);
        // In the first pass a forward label would evaluate to 0 and move every later address
        // between passes.
        if (v.unresolved) throw Error("org needs labels defined above it");
        if (v.value < 0 || v.value >= int64_t(kAddressLimit)) throw Error("org outside 24 bits");
        pc_ = uint32_t(v.value);
        return;
    }
    if (m == "dw") {
        if (ops.empty()) throw Error("dw takes one or more values");
        std::vector<uint16_t> words;  // all evaluated first: $ is the statement's address
        for (const std::string& o : ops) words.push_back(Immediate(Evaluate(o)));
        for (uint16_t w : words) EmitWord(w);
        return;
    }
    // org or an odd number of dw values can leave pc_ odd; instructions need even addresses.
    if (pc_ & 1) throw Error("instruction at an odd address");
    if (m == "nop" || m == "ret" || m == "rets") {
        need(0);
        Emit({m == "nop" ? 0xCCu : m == "ret" ? 0xCBu : 0xDBu, 0x00});
        return;
    }
    if (m == "mov") {
        need(2);
        Operand d = Parse(ops[0]), s = Parse(ops[1]);
        // The short form is taken only for a literal 0 to 15 and never for a label, so size is
        // fixed in both passes: mov r3,#5 gives E0 53.
        if (d.kind == Kind::Gpr && s.kind == Kind::Immediate && !s.value.symbolic && s.value.value >= 0 &&
            s.value.value <= 15)
            return Emit({0xE0, uint32_t(s.value.value) << 4 | d.reg});
        // Long form with RegField: mov r8,#0x1234 gives E6 F8 34 12.
        if (s.kind == Kind::Immediate && (d.kind == Kind::Gpr || d.kind == Kind::Sfr))
            return Emit({0xE6, RegField(d), Immediate(s.value) & 0xFFu, uint32_t(Immediate(s.value)) >> 8});
        if (d.kind == Kind::Gpr && s.kind == Kind::Gpr) return Emit({0xF0, d.reg << 4 | s.reg});
        if (d.kind == Kind::Gpr && s.kind == Kind::Indirect) return Emit({0xA8, d.reg << 4 | s.reg});
        if (d.kind == Kind::Indirect && s.kind == Kind::Gpr) return Emit({0xB8, s.reg << 4 | d.reg});
        // Memory operands are bare expressions limited to 16-bit addresses.
        if ((d.kind == Kind::Gpr || d.kind == Kind::Sfr) && s.kind == Kind::Expression) {
            uint16_t mem = Address16(s.value);
            return Emit({0xF2, RegField(d), mem & 0xFFu, uint32_t(mem) >> 8});
        }
        if (d.kind == Kind::Expression && (s.kind == Kind::Gpr || s.kind == Kind::Sfr)) {
            uint16_t mem = Address16(d.value);
            return Emit({0xF6, RegField(s), mem & 0xFFu, uint32_t(mem) >> 8});
        }
        throw Error("no mov of these operands");
    }
    if (m == "add" || m == "sub" || m == "cmp") {
        need(2);
        // The three operations share a layout and differ only by this base byte.
        uint32_t base = m == "add" ? 0x00 : m == "sub" ? 0x20 : 0x40;
        Operand d = Parse(ops[0]), s = Parse(ops[1]);
        if (d.kind == Kind::Gpr && s.kind == Kind::Gpr) return Emit({base, d.reg << 4 | s.reg});
        // For example, add r8,#1 gives base+8 = 0x08 and 0x81 (r8 in the high nibble, 1 in the
        // low).
        if (d.kind == Kind::Gpr && s.kind == Kind::Immediate && !s.value.symbolic && s.value.value >= 0 &&
            s.value.value <= 7)
            return Emit({base + 8, d.reg << 4 | uint32_t(s.value.value)});
        if ((d.kind == Kind::Gpr || d.kind == Kind::Sfr) && s.kind == Kind::Immediate)
            return Emit({base + 6, RegField(d), Immediate(s.value) & 0xFFu, uint32_t(Immediate(s.value)) >> 8});
        throw Error("no " + m + " of these operands");
    }
    if (m == "jmpr" || m == "jmpa" || m == "calla") {
        if (ops.empty() || ops.size() > 2) throw Error(m + " takes a target, or a condition and a target");
        // With no condition the code is 0, the same as uc.
        unsigned cc = ops.size() == 2 ? ConditionOf(ops[0]) : 0;
        Operand t = Parse(ops.back());
        if (t.kind != Kind::Expression) throw Error(m + " needs an address");
        // For example, jmpr cc_uc,count at 0xE00002 with count at 0xE00000: next is 0xE00004, the
        // distance is -2 bytes, which is -1 word, so the bytes are 0D FF.
        if (m == "jmpr") return Emit({cc << 4 | 0x0D, Relative(t.value)});
        uint16_t offset = SameSegmentOffset(t.value);
        return Emit({m == "jmpa" ? 0xEAu : 0xCAu, cc << 4, offset & 0xFFu, uint32_t(offset) >> 8});
    }
    if (m == "jmps" || m == "calls") {
        if (ops.empty() || ops.size() > 2) throw Error(m + " takes an address, or a segment and an offset");
        uint32_t segment, offset;
        // A single 24-bit address is split: 0xE01234 gives segment 0xE0 and offset 0x1234. The
        // encoding is always 4 bytes, so the first pass's 0 for an unknown label does not change
        // the size.
        if (ops.size() == 1) {
            Value v = Evaluate(ops[0]);
            if (v.value < 0 || v.value >= int64_t(kAddressLimit)) throw Error("address outside 24 bits");
            segment = uint32_t(v.value) >> 16;
            offset = uint32_t(v.value) & 0xFFFF;
        } else {
            Value s = Evaluate(ops[0]);
            if (s.value < 0 || s.value > 0xFF) throw Error("segment outside 0 to 0xFF");
            segment = uint32_t(s.value);
            offset = Address16(Evaluate(ops[1]));
        }
        return Emit({m == "jmps" ? 0xFAu : 0xDAu, segment, offset & 0xFF, offset >> 8});
    }
    throw Error("unknown mnemonic '" + m + "'");
}

Assembler::Operand Assembler::Parse(const std::string& text) {
    // Register names are checked first, then '#', '[' and finally an expression. Reserved keeps
    // labels from taking register names, so the order cannot hide a label.
    Operand op;
    std::string t = Trim(text);
    int gpr = GprNumber(t);
    if (gpr >= 0) {
        op.kind = Kind::Gpr;
        op.reg = unsigned(gpr);
        return op;
    }
    auto sfr = SfrNames().find(Lower(t));
    if (sfr != SfrNames().end()) {
        op.kind = Kind::Sfr;
        op.reg = sfr->second;
        return op;
    }
    if (!t.empty() && t[0] == '#') {
        op.kind = Kind::Immediate;
        op.value = Evaluate(t.substr(1));
        return op;
    }
    if (!t.empty() && t[0] == '[') {
        if (t.back() != ']') throw Error("missing ']'");
        // Only a plain GPR is allowed between the brackets.
        int n = GprNumber(Trim(t.substr(1, t.size() - 2)));
        if (n < 0) throw Error("indirect operands take a register R0 to R15");
        op.kind = Kind::Indirect;
        op.reg = unsigned(n);
        return op;
    }
    op.kind = Kind::Expression;
    op.value = Evaluate(t);
    return op;
}

uint8_t Assembler::RegField(const Operand& op) const {
    // A GPR becomes 0xF0 plus its number (r8 gives 0xF8); an SFR keeps its table value.
    return op.kind == Kind::Gpr ? uint8_t(0xF0 | op.reg) : uint8_t(op.reg);
}

unsigned Assembler::ConditionOf(const std::string& text) const {
    std::string t = Lower(Trim(text));
    // The cc_ prefix is optional, so "cc_z" and "z" are the same.
    if (t.compare(0, 3, "cc_") == 0) t = t.substr(3);
    auto c = ConditionNames().find(t);
    if (c == ConditionNames().end()) throw Error("unknown condition '" + Trim(text) + "'");
    return c->second;
}

void Assembler::Blanks(const std::string& s, size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

// Grammar: a sum of terms joined by + and -. A term is a unary minus, a parenthesised sum, $, a
// number, a label or seg/sof/pag/pof(...). Trailing text is an error.
Value Assembler::Evaluate(const std::string& text) {
    size_t i = 0;
    Value v = Sum(text, i);
    Blanks(text, i);
    if (i != text.size()) throw Error("cannot read '" + text + "'");
    return v;
}

Value Assembler::Sum(const std::string& s, size_t& i) {
    Value v = Term(s, i);
    for (;;) {
        Blanks(s, i);
        if (i >= s.size() || (s[i] != '+' && s[i] != '-')) return v;
        char op = s[i++];
        Value r = Term(s, i);
        v.value = op == '+' ? v.value + r.value : v.value - r.value;
        v.symbolic = v.symbolic || r.symbolic;
        v.unresolved = v.unresolved || r.unresolved;
        // Checked after every step, so long chains cannot overflow int64.
        if (v.value < -(int64_t(1) << 32) || v.value > (int64_t(1) << 32)) throw Error("value out of range");
    }
}

Value Assembler::Term(const std::string& s, size_t& i) {
    Blanks(s, i);
    if (i >= s.size()) throw Error("value missing");
    if (s[i] == '-') {
        ++i;
        Value v = Term(s, i);
        // Negation keeps the symbolic and unresolved flags of the operand.
        v.value = -v.value;
        return v;
    }
    if (s[i] == '(') {
        ++i;
        Value v = Sum(s, i);
        Blanks(s, i);
        if (i >= s.size() || s[i] != ')') throw Error("missing ')'");
        ++i;
        return v;
    }
    if (s[i] == '$') {
        ++i;
        // $ depends on the address, so it counts as symbolic and never picks a short form.
        return {int64_t(pc_), true, false};
    }
    if (std::isdigit(static_cast<unsigned char>(s[i]))) {
        size_t start = i;
        int base = 10;
        // Numbers are decimal unless they start with 0x. The loop reads all hex digits and rejects
        // any digit too large for the base, so "12a" fails.
        if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
            base = 16;
            i += 2;
            start = i;
        }
        int64_t v = 0;
        while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]))) {
            int d = std::isdigit(static_cast<unsigned char>(s[i])) ? s[i] - '0' : std::tolower(s[i]) - 'a' + 10;
            if (d >= base) throw Error("bad digit in '" + s + "'");
            v = v * base + d;
            // Literals are capped at 32 bits.
            if (v > 0xFFFFFFFFll) throw Error("number too large");
            ++i;
        }
        if (i == start) throw Error("number without digits");
        // A number glued to letters, such as "12z", is refused instead of being read as 12.
        if (i < s.size() && IdentChar(s[i])) throw Error("bad number '" + s + "'");
        return {v, false, false};
    }
    if (IdentStart(s[i])) {
        size_t start = i;
        while (i < s.size() && IdentChar(s[i])) ++i;
        std::string name = s.substr(start, i - start);
        size_t j = i;
        Blanks(s, j);
        std::string fn = Lower(name);
        // These four functions take an address: for 0xE01234, seg gives 0xE0, sof 0x1234, pag
        // 0x380 and pof 0x1234. The flags of the inner sum are kept.
        if (j < s.size() && s[j] == '(' && (fn == "seg" || fn == "sof" || fn == "pag" || fn == "pof")) {
            i = j + 1;
            Value v = Sum(s, i);
            Blanks(s, i);
            if (i >= s.size() || s[i] != ')') throw Error("missing ')'");
            ++i;
            int64_t a = v.value;
            if (fn == "seg") v.value = (a >> 16) & 0xFF;
            if (fn == "sof") v.value = a & 0xFFFF;
            if (fn == "pag") v.value = (a >> 14) & 0x3FF;
            if (fn == "pof") v.value = a & 0x3FFF;
            return v;
        }
        if (Reserved(name)) throw Error("register '" + name + "' where a value belongs");
        auto found = symbols_.find(name);
        if (found == symbols_.end()) {
            if (final_) throw Error("unknown label '" + name + "'");
            // In the first pass an unknown label is 0, marked symbolic and unresolved, so sizing
            // stays the same.
            return {0, true, true};
        }
        return {int64_t(found->second), true, false};
    }
    throw Error("cannot read '" + s + "'");
}

uint16_t Assembler::Immediate(const Value& v) const {
    // Accepts -32768 to 0xFFFF; negative values wrap, so -1 becomes 0xFFFF.
    if (final_ && (v.value < -32768 || v.value > 0xFFFF)) throw Error("value does not fit 16 bits");
    return uint16_t(v.value);
}

uint16_t Assembler::Address16(const Value& v) const {
    if (final_ && (v.value < 0 || v.value > 0xFFFF)) throw Error("data address outside 0 to 0xFFFF");
    return uint16_t(v.value);
}

uint16_t Assembler::SameSegmentOffset(const Value& v) const {
    // The first pass needs only the size, which does not depend on the offset.
    if (!final_) return 0;
    if (v.value < 0 || v.value >= int64_t(kAddressLimit)) throw Error("address outside 24 bits");
    uint32_t a = uint32_t(v.value);
    // A plain number up to 0xFFFF is an offset in the instruction's segment.
    if ((v.symbolic || a > 0xFFFF) && (a >> 16) != (pc_ >> 16))
        throw Error("target " + Hex(a) + " is in another segment");
    return uint16_t(a);
}

uint8_t Assembler::Relative(const Value& v) const {
    if (!final_) return 0;
    int64_t next = int64_t(pc_) + 2;
    int64_t target = v.value;
    // A plain number up to 0xFFFF is taken as an offset in the current segment.
    if (!v.symbolic && target >= 0 && target <= 0xFFFF) target |= int64_t(pc_ & 0xFF0000);
    if ((target >> 16) != (next >> 16)) throw Error("jmpr target in another segment");
    int64_t distance = target - next;
    if (distance & 1) throw Error("jmpr target at an odd address");
    if (distance < -256 || distance > 254) throw Error("jmpr target out of reach");
    // Byte distances -256 to 254 become word counts -128 to 127 in one signed byte.
    return uint8_t(int8_t(distance / 2));
}

}  // namespace

// Returns the first symbol with that name; throws std::out_of_range if there is none.
uint32_t Program::Address(const std::string& label) const {
    for (const Symbol& s : symbols)
        if (s.name == label) return s.value;
    throw std::out_of_range("no label " + label);
}

// Joins the chunks in order, so gaps between addresses are lost.
std::vector<uint8_t> Program::Bytes() const {
    std::vector<uint8_t> out;
    for (const Chunk& c : chunks) out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    return out;
}

// On failure the output Program is reset so no partial result stays behind.
bool Assemble(const std::string& source, Program& program, std::string& error) {
    try {
        program = Assembler().Run(source);
        return true;
    } catch (const Error& e) {
        program = Program();
        error = e.what();
        return false;
    }
}

Program AssembleOrThrow(const std::string& source) {
    Program program;
    std::string error;
    if (!Assemble(source, program, error)) throw std::runtime_error(error);
    return program;
}

// Each record is ':', byte count, 16-bit address, type, data, then a checksum that makes all the
// record's bytes sum to zero mod 256. Type 04 gives the upper 16 address bits, 00 is data and 01
// ends the file.
std::string IntelHex(const Program& program) {
    std::string out;
    auto record = [&](uint8_t type, uint16_t address, const uint8_t* data, size_t n) {
        char text[16];
        unsigned sum = unsigned(n) + (address >> 8) + (address & 0xFF) + type;
        std::snprintf(text, sizeof text, ":%02X%04X%02X", unsigned(n), address, type);
        out += text;
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(text, sizeof text, "%02X", data[i]);
            out += text;
            sum += data[i];
        }
        // For the type 04 record with upper 0x00E0, the sum is 2+0+0+4+0x00+0xE0 = 0xE6, so the
        // checksum is 0x1A.
        std::snprintf(text, sizeof text, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out += text;
    };
    // -1 matches no upper value, so the first data always gets a type 04 record before it.
    int64_t upper = -1;
    for (const Chunk& c : program.chunks) {
        size_t i = 0;
        while (i < c.bytes.size()) {
            uint32_t a = c.address + uint32_t(i);
            if (int64_t(a >> 16) != upper) {
                upper = a >> 16;
                uint8_t ext[2] = {uint8_t(upper >> 8), uint8_t(upper)};
                record(0x04, 0, ext, 2);
            }
            // A record stays inside its 64 KB.
            size_t n = std::min<size_t>({16, c.bytes.size() - i, 0x10000 - (a & 0xFFFF)});
            record(0x00, uint16_t(a), &c.bytes[i], n);
            i += n;
        }
    }
    record(0x01, 0, nullptr, 0);
    return out;
}

// One "name 0x......" line per symbol, in the value order set by Run.
std::string SymbolList(const Program& program) {
    std::string out;
    for (const Symbol& s : program.symbols) out += s.name + " " + Hex(s.value) + "\n";
    return out;
}

}  // namespace asm166

#include "link/common/OptionCodec.h"

#include <algorithm>
#include <cstring>

#include "platform/CodePage.h"

namespace tslink {

uint32_t OptField::Number() const {
    switch (kind) {
        case Kind::Int32: return *static_cast<uint32_t*>(p);
        case Kind::Int16: return static_cast<uint16_t>(*static_cast<int16_t*>(p));
        default: return 0;
    }
}

void OptField::SetNumber(uint32_t v) const {
    switch (kind) {
        case Kind::Int32: *static_cast<uint32_t*>(p) = v; break;
        case Kind::Int16: *static_cast<int16_t*>(p) = static_cast<int16_t>(v & 0xFFFF); break;
        default: break;
    }
}

bool OptField::IsSet() const {
    switch (kind) {
        case Kind::Text: return !Text().empty();
        case Kind::Int32:
        case Kind::Int16: return Number() != 0;
        default: return false;
    }
}

std::string IgnoredSwitchesText(const std::string& lead, const std::vector<std::string>& switches,
                                uint32_t hostCodePage) {
    std::string text = lead;
    // The switches are the host's ANSI bytes; the text is our UTF-8.
    for (size_t i = 0; i < switches.size(); ++i)
        text += (i ? " " : "") + platform::AnsiToUtf8(switches[i], hostCodePage);
    return text;
}

bool IsPlainFileName(std::string_view name) {
    if (name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '/' || c == ':' || u < 0x20) return false;
    }
    return true;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int DigitValue(char c, bool hex) {
    if (hex) return HexValue(c);
    return (c >= '0' && c <= '9') ? c - '0' : -1;
}

// A character that continues a value: a letter, a digit, '.' or '_'.
bool IsValueCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_';
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Walks the option text: the text up to its first NUL, at most scanLimit characters.
class Cursor {
public:
    Cursor(std::string_view text, size_t scanLimit) {
        size_t n = 0;
        while (n < text.size() && n < scanLimit && text[n] != '\0') ++n;
        text_ = text.substr(0, n);
    }
    bool AtEnd() const { return pos_ >= text_.size(); }
    size_t Pos() const { return pos_; }
    // The text from position from up to the cursor.
    std::string Slice(size_t from) const { return std::string(text_.substr(from, pos_ - from)); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
    char Next() { return AtEnd() ? '\0' : text_[pos_++]; }
    void SkipBlanks() {
        while (!AtEnd() && text_[pos_] == ' ') ++pos_;
    }
    // Moves to the next c; false at the end.
    bool SkipTo(char c) {
        while (!AtEnd() && text_[pos_] != c) ++pos_;
        return !AtEnd();
    }
    // Moves past the next c, but stops before a '-' that may start the next switch.
    void SkipPast(char c) {
        while (!AtEnd() && text_[pos_] != c && text_[pos_] != '-') ++pos_;
        if (Peek() == c) ++pos_;
    }

    // A number of the base's digits no greater than max into out. A value that is not a number
    // (no digit, or a letter, digit, '.' or '_' right after its digits) or that is greater than
    // max answers false; the cursor then stands after the whole bad value (nothing is taken when
    // the value starts with another character), so that the note names it and the next switch is
    // still read.
    bool Number(bool hex, uint32_t max, uint32_t& out) {
        uint64_t v = 0;
        bool fits = true;
        size_t digits = 0;
        for (int d; (d = DigitValue(Peek(), hex)) >= 0; ++digits) {
            Next();
            v = v * (hex ? 16u : 10u) + static_cast<uint64_t>(d);
            if (v > max) {
                fits = false;
                v = max;  // no overflow however many digits follow
            }
        }
        bool word = false;
        while (IsValueCharacter(Peek())) {
            Next();
            word = true;
        }
        out = static_cast<uint32_t>(v);
        return digits > 0 && fits && !word;
    }
    // One character; -1 when it is not a hex digit.
    int HexDigit() { return AtEnd() ? -1 : HexValue(Next()); }
    // Two characters; -1 unless both are hex digits.
    int HexByte() {
        int hi = HexDigit();
        int lo = HexDigit();
        return (hi < 0 || lo < 0) ? -1 : hi * 16 + lo;
    }
    // A quoted text after optional blanks; false when no quote opens it. At most keep characters
    // are stored; the rest up to the closing quote is passed over. A doubled quote is one quote.
    bool Quoted(size_t keep, std::string& out) {
        SkipBlanks();
        if (Peek() != '"') return false;
        Next();
        out.clear();
        while (!AtEnd()) {
            char c = Next();
            if (c == '"') {
                if (Peek() != '"') break;
                Next();
            }
            if (out.size() < keep) out.push_back(c);
        }
        return true;
    }
    // Blanks, then c; false (nothing consumed but the blanks) when c is not there.
    bool Open(char c) {
        SkipBlanks();
        if (Peek() != c) return false;
        Next();
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

const OptSwitch* FindSwitch(const OptSwitchSet& set, char first, char second) {
    for (size_t i = 0; i < set.count; ++i) {
        const char* n = set.switches[i].name;
        if (n[0] != first) continue;
        if (n[1] == '\0' ? second == '\0' : (n[1] == second && n[2] == '\0')) return &set.switches[i];
    }
    return nullptr;
}

bool HasTwoLetterSwitch(const OptSwitchSet& set, char first) {
    for (size_t i = 0; i < set.count; ++i)
        if (set.switches[i].name[0] == first && set.switches[i].name[1] != '\0') return true;
    return false;
}

// Stores a text value, refusing unsafe file names.
void StoreText(const OptSwitch& s, const OptField& f, const std::string& text, bool& refused) {
    if (f.kind != OptField::Kind::Text) return;
    if (s.plainFileName && !IsPlainFileName(text)) {
        refused = true;
        return;
    }
    f.Text() = text;
}

OptField FieldAt(const OptSwitch& s, void* record, int index, bool& refused) {
    OptField f;
    if (index >= 0) f = s.field(record, static_cast<unsigned>(index));
    if (f.kind == OptField::Kind::None) refused = true;
    return f;
}

// The greatest value a switch's field takes: what its integer holds, and for a switch written
// with a fixed number of hex digits, what those digits hold.
uint32_t Limit(const OptSwitch& s, const OptField& f) {
    uint32_t max = f.kind == OptField::Kind::Int16 ? 0xFFFFu : 0xFFFFFFFFu;
    if (s.hexDigits > 0 && s.hexDigits < 8) max = std::min(max, (1u << (4 * s.hexDigits)) - 1);
    return max;
}

// A number for field f: stored when it is one and fits, refused otherwise.
void ReadNumber(const OptSwitch& s, Cursor& c, const OptField& f, bool hex, bool& refused) {
    uint32_t v = 0;
    if (!c.Number(hex, Limit(s, f), v))
        refused = true;
    else if (!refused)
        f.SetNumber(s.form == OptForm::DecimalFlag ? (v != 0 ? 1 : 0) : v);
}

// Reads one switch's value into the record; false when the record could not take it.
bool ReadSwitch(const OptSwitch& s, Cursor& c, void* record) {
    bool refused = false;
    std::string text;
    switch (s.form) {
        case OptForm::Decimal:
        case OptForm::DecimalFlag: ReadNumber(s, c, s.field(record, 0), false, refused); break;
        case OptForm::Hex: ReadNumber(s, c, s.field(record, 0), true, refused); break;
        case OptForm::Text:
            if (c.Quoted(s.maxText, text))
                StoreText(s, s.field(record, 0), text, refused);
            else
                refused = true;
            break;
        case OptForm::ByteIndexText: {
            int index = c.HexByte();
            if (!c.Open('(')) {
                refused = true;
                break;
            }
            bool quoted = c.Quoted(s.maxText, text);
            c.SkipPast(')');
            OptField f = FieldAt(s, record, index, refused);
            if (quoted)
                StoreText(s, f, text, refused);
            else
                refused = true;
            break;
        }
        case OptForm::ByteIndexHex: {
            int index = c.HexByte();
            if (!c.Open('(')) {
                refused = true;
                break;
            }
            OptField f = FieldAt(s, record, index, refused);
            // The number is all there is between the parentheses (blanks aside).
            uint32_t v = 0;
            c.SkipBlanks();
            bool number = c.Number(true, Limit(s, f), v);
            c.SkipBlanks();
            if (c.Peek() != ')') number = false;
            c.SkipPast(')');
            if (!number)
                refused = true;
            else if (!refused)
                f.SetNumber(v);
            break;
        }
        case OptForm::DigitIndexText: {
            int index = c.HexDigit();
            if (c.Quoted(s.maxText, text))
                StoreText(s, FieldAt(s, record, index, refused), text, refused);
            else
                refused = true;
            break;
        }
        case OptForm::DigitIndexHex: {
            // A row's address or size: any number of 32 bits, of which the row keeps the bits
            // its digits hold (the top byte of a 24-bit row value is dropped, as the writer
            // drops it).
            int index = c.HexDigit();
            OptField f = FieldAt(s, record, index, refused);
            uint32_t v = 0;
            if (!c.Number(true, 0xFFFFFFFFu, v))
                refused = true;
            else if (!refused)
                f.SetNumber(v & Limit(s, f));
            break;
        }
        case OptForm::DigitPair: {
            int pair = c.HexByte();
            if (pair < 0) {
                refused = true;
                break;
            }
            FieldAt(s, record, pair >> 4, refused).SetNumber(static_cast<uint32_t>(pair & 0xF));
            break;
        }
    }
    return !refused;
}

const char kHexDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& out, uint32_t v, unsigned digits) {
    for (unsigned i = digits; i-- > 0;) out.push_back(kHexDigits[(v >> (4 * i)) & 0xF]);
}

void AppendQuoted(std::string& out, const std::string& text, size_t keep) {
    out.push_back('"');
    size_t n = 0;
    for (char c : text) {
        if (c == '\0' || n == keep) break;
        if (c == '"') out.push_back('"');
        out.push_back(c);
        ++n;
    }
    out.push_back('"');
}

void AppendNumber(std::string& out, const OptSwitch& s, uint32_t v) {
    if (s.hexDigits == 0) {
        out += std::to_string(v);
    } else if (s.hexDigits == kHexAsNeeded) {
        unsigned digits = 1;
        while (digits < 8 && (v >> (4 * digits)) != 0) ++digits;
        AppendHex(out, v, digits);
    } else {
        AppendHex(out, v, s.hexDigits);
    }
}

void WriteSwitch(std::string& out, const OptSwitch& s, void* record, unsigned index) {
    OptField f = s.field(record, index);
    if (f.kind == OptField::Kind::None) return;
    out += " -";
    out += s.name;
    switch (s.form) {
        case OptForm::Decimal:
        case OptForm::Hex: AppendNumber(out, s, f.Number()); break;
        case OptForm::DecimalFlag: out.push_back(f.Number() != 0 ? '1' : '0'); break;
        case OptForm::Text: AppendQuoted(out, f.Text(), s.maxText); break;
        case OptForm::ByteIndexText:
            AppendHex(out, index, 2);
            out.push_back('(');
            AppendQuoted(out, f.Text(), s.maxText);
            out.push_back(')');
            break;
        case OptForm::ByteIndexHex:
            AppendHex(out, index, 2);
            out.push_back('(');
            AppendNumber(out, s, f.Number());
            out.push_back(')');
            break;
        case OptForm::DigitIndexText:
            AppendHex(out, index, 1);
            AppendQuoted(out, f.Text(), s.maxText);
            break;
        case OptForm::DigitIndexHex:
            AppendHex(out, index, 1);
            AppendNumber(out, s, f.Number());
            break;
        case OptForm::DigitPair:
            AppendHex(out, index, 1);
            AppendHex(out, f.Number(), 1);
            break;
    }
}

unsigned GroupCount(const OptSwitchSet& set, OptGroup g) {
    return g == OptGroup::Device ? set.deviceCount : g == OptGroup::Row ? set.rowCount : 1;
}

bool EntryUsed(const OptSwitchSet& set, void* record, OptGroup g, unsigned index) {
    for (size_t i = 0; i < set.count; ++i) {
        const OptSwitch& s = set.switches[i];
        if (s.group == g && s.marksUse && s.field(record, index).IsSet()) return true;
    }
    return false;
}

}  // namespace

void ParseOptions(const OptSwitchSet& set, void* record, std::string_view text, std::vector<std::string>* notes,
                  size_t scanLimit) {
    Cursor c(text, scanLimit);
    while (c.SkipTo('-')) {
        size_t at = c.Pos();
        c.Next();
        c.SkipBlanks();
        if (c.AtEnd()) break;
        char first = Upper(c.Next());
        char second = '\0';
        if (HasTwoLetterSwitch(set, first)) {
            if (c.AtEnd()) break;
            second = Upper(c.Next());
        }
        const OptSwitch* s = FindSwitch(set, first, second);
        if (s && !ReadSwitch(*s, c, record) && notes) {
            std::string written = c.Slice(at);
            while (!written.empty() && written.back() == ' ') written.pop_back();
            notes->push_back(written);
        }
    }
}

std::string BuildOptions(const OptSwitchSet& set, const void* constRecord) {
    // The accessors hand out references into the record; the writer only reads through them.
    void* record = const_cast<void*>(constRecord);
    std::string out;
    bool groupDone[3] = {false, false, false};
    for (size_t i = 0; i < set.count; ++i) {
        const OptSwitch& s = set.switches[i];
        if (s.group == OptGroup::None) {
            WriteSwitch(out, s, record, 0);
            continue;
        }
        size_t g = static_cast<size_t>(s.group);
        if (groupDone[g]) continue;
        groupDone[g] = true;
        for (unsigned index = 0; index < GroupCount(set, s.group); ++index) {
            if (!EntryUsed(set, record, s.group, index)) continue;
            for (size_t j = i; j < set.count; ++j)
                if (set.switches[j].group == s.group) WriteSwitch(out, set.switches[j], record, index);
        }
    }
    return out;
}

bool StoreOptionString(const std::string& built, char* buffer, size_t size) {
    if (!buffer || size == 0 || built.size() > size - 1) return false;
    std::memset(buffer, 0, size - 1);
    std::memcpy(buffer, built.data(), built.size());
    buffer[built.size()] = '\0';
    return true;
}

}  // namespace tslink

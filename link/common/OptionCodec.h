// The option-string codec shared by every probe driver: one grammar, one set of value readers and
// writers, and each driver's switch set given as a table over its own settings record.
//
// Grammar: a switch is "-", optional blanks, a letter (any case) and, for two-letter switches, a
// second letter, then its value. Everything between switches is skipped. The scan ends at a NUL or
// after kOptionScanLimit characters (unless the caller gives another limit). Values:
//   Decimal         -O123            digits
//   DecimalFlag     -WE7             decimal, any non-zero value stored as 1
//   Hex             -WH1A            hex digits of either case
//   Text            -U"text"         a quoted text; a doubled quote inside stands for one quote
//   ByteIndexText   -G00("name")     two hex digits index, then a quoted text in parentheses
//   ByteIndexHex    -H00(1234ABCD)   two hex digits index, then a hex number in parentheses
//   DigitIndexText  -Q0"name"        one hex digit index, then a quoted text
//   DigitIndexHex   -L010000000      one hex digit index, then a hex number of up to 32 bits, of
//                                    which the field keeps the bits its hex digits hold (a row
//                                    written with six digits keeps the low 24 bits)
//   DigitPair       -J2A             one hex digit index, one hex digit value
// A number ends at any character but a letter, a digit, '.' or '_'; one that has no digit, that
// runs on into such a character (-F0x700) or that is greater than its field holds (the field's
// integer, and for a switch written with fewer than eight hex digits, those digits; a row's
// DigitIndexHex value: 32 bits) is not taken: the field keeps its value and the switch is named
// among the ones the record could not take.
//
// The writer puts each switch as " -" NAME VALUE, in table order; the switches of a group (the
// manual JTAG devices, the flash rows) are written together for every entry of the group in use.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tslink {

constexpr size_t kOptionScanLimit = 1023;

// The probe drivers' texts about their option string (every driver's table has them under these
// numbers).
enum TOptionStringMessage : uint16_t {
    kMsgOptionStringTooLong = 190,  // the settings do not fit the option string's store
    kMsgOptionStringIgnored = 191,  // followed by the switches the settings could not take
};

enum class OptForm : uint8_t {
    Decimal,
    DecimalFlag,
    Hex,
    Text,
    ByteIndexText,
    ByteIndexHex,
    DigitIndexText,
    DigitIndexHex,
    DigitPair,
};

// Where a switch's value lives in the record: an integer of 16 or 32 bits or a text.
struct OptField {
    enum class Kind : uint8_t { None, Int32, Int16, Text };
    Kind kind = Kind::None;
    void* p = nullptr;

    static OptField Of(int32_t& v) { return {Kind::Int32, &v}; }
    static OptField Of(uint32_t& v) { return {Kind::Int32, &v}; }
    static OptField Of(int16_t& v) { return {Kind::Int16, &v}; }
    static OptField Of(std::string& v) { return {Kind::Text, &v}; }

    uint32_t Number() const;
    void SetNumber(uint32_t v) const;
    std::string& Text() const { return *static_cast<std::string*>(p); }
    // True when the value is not 0 or not empty.
    bool IsSet() const;
};

enum class OptGroup : uint8_t { None, Device, Row };

// hexDigits of a switch written with as many hex digits as its value needs (at least one).
constexpr uint8_t kHexAsNeeded = 0xFF;

struct OptSwitch {
    const char* name;  // "O", "WR"
    OptForm form;
    uint8_t hexDigits;  // written as this many hex digits (low bits); 0 for decimal
    uint16_t maxText;   // longest text kept
    OptGroup group;
    bool marksUse;                                    // a group entry is written when one of its marking values is set
    bool plainFileName;                               // the text must be a plain file name
    OptField (*field)(void* record, unsigned index);  // Kind::None when the index has no entry
};

struct OptSwitchSet {
    const OptSwitch* switches;
    size_t count;
    unsigned deviceCount;  // entries of OptGroup::Device
    unsigned rowCount;     // entries of OptGroup::Row
};

// Parses text into the record (whose defaults the caller has set), at most scanLimit characters.
// Values the record cannot take (an index beyond its entries or not hexadecimal, an unsafe file
// name, a text without its quote or parenthesis, a number that is none or does not fit) are left
// out; when notes is given, each such switch is added to it as written. The parser never fails.
void ParseOptions(const OptSwitchSet& set, void* record, std::string_view text,
                  std::vector<std::string>* notes = nullptr, size_t scanLimit = kOptionScanLimit);
// The option string of the record.
std::string BuildOptions(const OptSwitchSet& set, const void* record);

// Stores a built option string in the host's buffer of size bytes: the first size - 1 bytes are
// cleared and the string copied, NUL-terminated. A string that does not fit leaves the buffer as
// it was and answers false.
[[nodiscard]] bool StoreOptionString(const std::string& built, char* buffer, size_t size);

// The text that names the switches a record could not take: lead, then the switches (the host's
// bytes in hostCodePage) separated by blanks, as UTF-8.
std::string IgnoredSwitchesText(const std::string& lead, const std::vector<std::string>& switches,
                                uint32_t hostCodePage);

// A file name without any folder, drive or parent part.
bool IsPlainFileName(std::string_view name);

// ---------------------------------------------------------------------------------------------
// Field accessors for switch tables.
namespace opt_detail {
inline OptField Element(int32_t& v, unsigned i) { return i == 0 ? OptField::Of(v) : OptField{}; }
inline OptField Element(uint32_t& v, unsigned i) { return i == 0 ? OptField::Of(v) : OptField{}; }
inline OptField Element(int16_t& v, unsigned i) { return i == 0 ? OptField::Of(v) : OptField{}; }
inline OptField Element(std::string& v, unsigned i) { return i == 0 ? OptField::Of(v) : OptField{}; }
template <class T, size_t N>
OptField Element(std::array<T, N>& a, unsigned i) {
    return i < N ? OptField::Of(a[i]) : OptField{};
}

template <auto M, auto... Rest, class R>
auto& MemberPath(R& r) {
    if constexpr (sizeof...(Rest) == 0)
        return r.*M;
    else
        return MemberPath<Rest...>(r.*M);
}
}  // namespace opt_detail

// A field reached through a path of members: FieldOf<S, &S::probe, &Probe::clock>. A trailing
// std::array member is indexed by the switch's index; a scalar takes index 0 only.
template <class R, auto... Path>
OptField FieldOf(void* record, unsigned index) {
    return opt_detail::Element(opt_detail::MemberPath<Path...>(*static_cast<R*>(record)), index);
}

// A field of one entry of an array of entries: RowFieldOf<S, &S::ranges, &Range::start>.
template <class R, auto Array, auto Member>
OptField RowFieldOf(void* record, unsigned index) {
    auto& rows = static_cast<R*>(record)->*Array;
    if (index >= rows.size()) return {};
    return OptField::Of(rows[index].*Member);
}

}  // namespace tslink

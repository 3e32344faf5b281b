// The small tables and helpers of every probe driver: the JTAG device list read from JTAG.INI,
// the built-in chip table and chip list, the probe model names, and the number formatting of the
// option string and the dialogs.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

namespace tslink {

// ---------------------------------------------------------------------------------------------
// JTAG.INI

constexpr size_t kIniLineLength = 255;  // characters read of each line
constexpr size_t kJtagNameLength = 47;  // characters kept of a device name
constexpr size_t kMaxJtagDevices = 1000;

// The lines of a text file, each cut to maxLength characters; CR, LF and CR LF end a line.
std::vector<std::string> SplitIniLines(const std::vector<uint8_t>& bytes, size_t maxLength = kIniLineLength);

// Reads the comma-separated fields of one JTAG.INI line from left to right.
class IniLineReader {
public:
    explicit IniLineReader(std::string_view line) : line_(line) {}

    // Blanks skipped; the field runs to a comma, a blank or the end, upper-cased; "0X" then hex
    // digits, or decimal digits; an empty field is 0. A comma right after the field is consumed.
    // False when the field holds another character or does not fit 32 bits.
    bool ReadIniNumber(uint32_t& value);
    // Blanks skipped; the field runs to a comma or the end, trailing blanks dropped, the comma
    // consumed. At most keep characters are returned.
    std::string ReadIniText(size_t keep = kJtagNameLength);
    // ReadIniText upper-cased, then the chip id of that name; false for an unknown chip.
    bool ReadIniChipName(int32_t& chipId);

    bool AtEnd() const { return pos_ >= line_.size(); }

private:
    void SkipBlanks();
    std::string_view line_;
    size_t pos_ = 0;
};

struct TJtagDevice {
    uint32_t idcode = 0;
    std::string name;     // up to kJtagNameLength characters
    int32_t chipId = 0;   // a TChipType id (the probe drivers' lines)
    int32_t family = 0;   // the family field of the XC166 driver's lines (TXcFamily)
    uint32_t fourth = 0;  // read and kept
};

// One JTAG.INI line as a driver reads it; false when the line is bad.
using JtagLineParser = bool (*)(std::string_view line, TJtagDevice& device);

class JtagDeviceList {
public:
    // Empties the list and reads driverDir + "\JTAG.INI". A missing or unreadable file leaves the
    // list empty; bad lines are dropped one by one; lines after kMaxJtagDevices entries are read
    // and ignored. Returns the entry count.
    // parse: the driver's line reader (the probe drivers' ParseJtagIniLine by default).
    uint16_t LoadJtagIni(platform::Files& files, const std::string& driverDir, JtagLineParser parse = nullptr);
    // The same from the bytes of a file.
    uint16_t LoadJtagIniText(const std::vector<uint8_t>& bytes, JtagLineParser parse = nullptr);

    // The number (from 1) of the first entry with this IDCODE, else of the first entry equal to
    // it with the version (top four bits) cleared; 0 when none.
    uint16_t FindJtagDevice(uint32_t idcode) const;
    // The number of the first entry with this IDCODE, else of the first entry whose IDCODE equals
    // the given one with its middle 16 bits cleared (an entry written so stands for every part of
    // that version and maker); 0 when none.
    uint16_t FindJtagDeviceMasked(uint32_t idcode) const;

    uint16_t Count() const { return static_cast<uint16_t>(entries_.size()); }
    // Entry number 1 .. Count().
    const TJtagDevice& Entry(uint16_t number) const { return entries_.at(number - 1u); }
    const std::vector<TJtagDevice>& Entries() const { return entries_; }

private:
    std::vector<TJtagDevice> entries_;
};

// One JTAG.INI line as the probe drivers read it; false when the line is bad.
bool ParseJtagIniLine(std::string_view line, TJtagDevice& device);

// The XC166 driver's lines: IDCODE, name, family ("XC166", "XC800" or "ARM" in any case), the
// fourth number, and an optional fifth number that is checked and dropped.
enum TXcFamily : int32_t { kXcFamilyXC166 = 0, kXcFamilyXC800 = 1, kXcFamilyARM = 2 };
bool ParseXcJtagIniLine(std::string_view line, TJtagDevice& device);

// ---------------------------------------------------------------------------------------------
// Chip table

enum TChipFamily : int32_t { kFamilyXC16x = 1, kFamilyXC800 = 2, kFamilyLPC95x = 3, kFamilyARM = 4 };

struct TChipType {
    int32_t id;
    int32_t kind;      // 8 for XC16x, XC800 and LPC95x; 4 for ARM
    const char* name;  // upper case; the lookup key
    const char* displayName;
    const char* monitorImage;
    const char* logicImage;
    const char* digits;
    int32_t family;
    int32_t further;  // 2 for the non-ARM records, 8 for ARM
    uint8_t flag;     // 1
};

constexpr size_t kChipTypeCount = 29;
extern const std::array<TChipType, kChipTypeCount> kChipTable;

// Table index (1 .. 29) of the chip with this id, 0 when absent.
uint16_t FindChipById(int32_t id);
// Table index of the chip whose Name equals this upper-case name, 0 when absent.
uint16_t FindChipByName(std::string_view upperName);
// The display name of the chip with this id, empty when absent.
std::string ChipDisplayName(int32_t id);
// The id of the named chip (the name is upper-cased first), 0 when absent.
int32_t ChipIdByName(std::string_view name);
// The record at table index 1 .. 29.
const TChipType& ChipAt(uint16_t index);

// The table indexes (from 1) of the chips of a driver's families.
struct ChipList {
    uint16_t count = 0;
    std::array<uint16_t, kChipTypeCount> indexes{};
};
ChipList BuildChipList(std::initializer_list<int32_t> families);

// ---------------------------------------------------------------------------------------------
// Probe models

struct ProbeModel {
    uint32_t code;
    const char* name;
    int32_t familyMask;
};
constexpr size_t kProbeModelCount = 8;
extern const std::array<ProbeModel, kProbeModelCount> ProbeModelTable;

// The model of a code (the top byte of probe identity word 1); "UNKNOW" and mask 0 for others.
ProbeModel ProbeModelFor(uint32_t code);
// Stores the model name and family mask into a driver's settings fields.
void SetProbeModel(uint32_t code, std::string& modelText, int32_t& modelMask);

// ---------------------------------------------------------------------------------------------
// Numbers

// Eight upper-case hex digits; "0x" and the eight digits.
std::string FormatHex8(uint32_t value);
std::string FormatHex0x(uint32_t value);
// Six upper-case hex digits of bits 0 to 23 (a 24-bit target address; bits 24 to 31 are
// ignored); "0x" and the six digits.
std::string HexAddress24(uint32_t value);
std::string FormatHex0x24(uint32_t value);
// The value as decimal text.
std::string FormatDecimal(int32_t value);
// Leading blanks skipped; "0x"/"0X" selects hexadecimal, else decimal; the value when every
// remaining character is a digit of the base and the value fits 32 bits, else the default.
uint32_t ParseNumberText(uint32_t defaultValue, std::string_view text);

}  // namespace tslink

/*
 * Builds a binary file from a text description, one directive per line. The file is a 1186-byte
 * header image followed by the items in order: each is a framed record or raw bytes copied as
 * given. Description::Line sets header fields or appends items. Write builds the header once from
 * the final fields, frames each item with type, length and checksum, and drops the bytes named by
 * cut. Because the header is built only in Write, a field line may come after a segment that
 * copies the header and still shows in it. BuildFlx feeds the lines and turns any Fault into an
 * error text.
 */
#include "tools/flxwriter/FlxWriter.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace flxwriter {

namespace {

constexpr size_t kHeaderSize = 1186;
constexpr size_t kSectorPairs = 128;
constexpr uint8_t kSegmentRecord = 0xB9;
constexpr size_t kMaxRecordLength = 0xFFFF;

// Every parse or build error is thrown as this type; BuildFlx catches only this type.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class ItemKind { Segment, Record, Raw };
enum class DataKind { Header, Descriptor, Pattern, Bytes };

// One file item in description order; which fields matter depends on item: type and bytes for
// records, kind, address, data, from, count and bytes for segments, and bytes alone for raw items.
struct Item {
    ItemKind item = ItemKind::Raw;
    uint8_t type = 0;
    uint8_t kind = 0;
    uint32_t address = 0;
    DataKind data = DataKind::Bytes;
    // For header data, the offset and length of the slice copied from the header; for pattern
    // data, count alone gives the length.
    size_t from = 0;
    size_t count = 0;
    std::vector<uint8_t> bytes;
    // Added to the computed checksum byte, so a description can write a record whose checksum does
    // not balance.
    int checksumDelta = 0;
};

// Values placed into the header; any field never given stays zero.
struct Fields {
    std::string description;
    uint16_t type = 0;
    uint32_t base = 0;
    uint32_t size = 0;
    uint16_t erased = 0;
    uint16_t startCode = 0;
    uint16_t eraseCode = 0;
    uint16_t programCode = 0;
    uint16_t finishCode = 0;
    std::vector<std::pair<int32_t, int32_t>> sectors;
};

// A number of the given width, written decimal or 0x hexadecimal, with or without a sign.
int64_t Number(const std::string& text, unsigned bits) {
    // The range accepts both signed and unsigned forms: for 8 bits, -128 to 255, so "-1" and
    // "0xFF" give the same byte once cast.
    const bool negative = !text.empty() && text[0] == '-';
    const bool sign = !text.empty() && (text[0] == '-' || text[0] == '+');
    const std::string digits = sign ? text.substr(1) : text;
    // A bare "0x" is not taken as hex; its body "0x" then fails the digit check and throws.
    const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const std::string body = hex ? digits.substr(2) : digits;
    // At most 15 digits (60 bits in hex) keep strtoull's result within int64_t before the range
    // check.
    bool valid = !body.empty() && body.size() <= 15;
    for (char c : body) valid = valid && (hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c)));
    if (!valid) throw Fault("not a number: " + text);
    const int64_t magnitude = static_cast<int64_t>(std::strtoull(body.c_str(), nullptr, hex ? 16 : 10));
    const int64_t value = negative ? -magnitude : magnitude;
    const int64_t lowest = -(int64_t{1} << (bits - 1));
    const int64_t highest = (int64_t{1} << bits) - 1;
    if (value < lowest || value > highest) throw Fault("out of range: " + text);
    return value;
}

// A count: a number from 0 to 0xFFFFFF.
size_t Count(const std::string& text) {
    // Number allows -8388608 to 0xFFFFFF for 24 bits; rejecting negatives leaves 0 to 0xFFFFFF.
    const int64_t value = Number(text, 24);
    if (value < 0) throw Fault("not a count: " + text);
    return static_cast<size_t>(value);
}

// The line after its first n words.
std::string After(const std::string& line, size_t n) {
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) return "";
    }
    return line.substr(at);
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::vector<uint8_t> ByteList(const std::vector<std::string>& words, size_t first) {
    std::vector<uint8_t> bytes;
    for (size_t i = first; i < words.size(); ++i) bytes.push_back(static_cast<uint8_t>(Number(words[i], 8)));
    return bytes;
}

void Need(const std::vector<std::string>& words, size_t count) {
    // Needs an exact word count, directive included. Line returns early on an empty line, so
    // words[0] exists here.
    if (words.size() != count) throw Fault("'" + words[0] + "' takes " + std::to_string(count - 1) + " values");
}

class Description {
public:
    void Line(const std::string& text) {
        // Everything from the first '#' is a comment.
        std::string line = text.substr(0, text.find('#'));
        const std::vector<std::string> words = Words(line);
        if (words.empty()) return;
        const std::string& key = words[0];
        auto value = [&words](unsigned bits) {
            Need(words, 2);
            return Number(words[1], bits);
        };
        if (key == "description") {
            const std::string text = After(line, 1);
            const size_t begin = text.find_first_not_of(" \t");
            // A trailing '\r' is trimmed as well, so text with CRLF line ends gives the same
            // description.
            const size_t end = text.find_last_not_of(" \t\r");
            fields_.description = begin == std::string::npos ? "" : text.substr(begin, end + 1 - begin);
            // The header stores the description from offset 2 up to offset 130, where type begins,
            // so 128 bytes is the room there.
            if (fields_.description.size() > 128) throw Fault("description longer than 128 bytes");
        } else if (key == "type") {
            fields_.type = static_cast<uint16_t>(value(16));
        } else if (key == "base") {
            fields_.base = static_cast<uint32_t>(value(32));
        } else if (key == "size") {
            fields_.size = static_cast<uint32_t>(value(32));
        } else if (key == "erased") {
            fields_.erased = static_cast<uint16_t>(value(16));
        } else if (key == "start-code") {
            fields_.startCode = static_cast<uint16_t>(value(16));
        } else if (key == "erase-code") {
            fields_.eraseCode = static_cast<uint16_t>(value(16));
        } else if (key == "program-code") {
            fields_.programCode = static_cast<uint16_t>(value(16));
        } else if (key == "finish-code") {
            fields_.finishCode = static_cast<uint16_t>(value(16));
        } else if (key == "sectors") {
            Sectors(words);
        } else if (key == "segment") {
            items_.push_back(Segment(words));
        } else if (key == "record") {
            if (words.size() < 2) throw Fault("'record' takes a type");
            Item item;
            item.item = ItemKind::Record;
            item.type = static_cast<uint8_t>(Number(words[1], 8));
            item.bytes = ByteList(words, 2);
            items_.push_back(item);
        } else if (key == "raw") {
            Item item;
            item.bytes = ByteList(words, 1);
            items_.push_back(item);
        } else if (key == "checksum") {
            Need(words, 2);
            // A checksum line applies to the last record or segment. Several such lines add up,
            // and a checksum line repeated under 'repeat' adds once per pass.
            if (items_.empty() || items_.back().item == ItemKind::Raw) throw Fault("'checksum' follows a record");
            items_.back().checksumDelta += static_cast<int>(Number(words[1], 8));
        } else if (key == "repeat") {
            // The rest of the line is parsed again, count times, as its own line; a count of 0
            // adds nothing. A direct repeat of repeat is refused.
            if (words.size() < 3 || words[2] == "repeat") throw Fault("'repeat' takes a count and a line");
            const size_t count = Count(words[1]);
            for (size_t i = 0; i < count; ++i) Line(After(line, 2));
        } else if (key == "cut") {
            Need(words, 2);
            // Several cut lines add up; the total is taken from the end of the finished file in
            // Write.
            cut_ += Count(words[1]);
        } else {
            throw Fault("unknown directive '" + key + "'");
        }
    }

    std::vector<uint8_t> Write() const {
        // Built once before the items, so every header segment copies the fields' final values.
        const std::array<uint8_t, kHeaderSize> header = Header();
        std::vector<uint8_t> file;
        for (const Item& item : items_) {
            if (item.item == ItemKind::Raw) {
                file.insert(file.end(), item.bytes.begin(), item.bytes.end());
                continue;
            }
            std::vector<uint8_t> body;
            if (item.item == ItemKind::Segment) {
                // The address bytes go out in the order high, low, middle. For example, 0x123456
                // gives 12 56 34, then the kind byte.
                body = {static_cast<uint8_t>(item.address >> 16), static_cast<uint8_t>(item.address),
                        static_cast<uint8_t>(item.address >> 8), item.kind};
                const std::vector<uint8_t> data = SegmentData(item, header);
                body.insert(body.end(), data.begin(), data.end());
            } else {
                body = item.bytes;
            }
            if (body.size() + 1 > kMaxRecordLength) throw Fault("a record longer than 65535 bytes");
            // The length counts the body plus the checksum byte, but not the type or length bytes;
            // it is written low byte first.
            const size_t length = body.size() + 1;
            std::vector<uint8_t> record = {item.item == ItemKind::Segment ? kSegmentRecord : item.type,
                                           static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
            record.insert(record.end(), body.begin(), body.end());
            uint8_t sum = 0;
            for (uint8_t b : record) sum = static_cast<uint8_t>(sum + b);
            // The checksum makes all bytes of the record, itself included, sum to checksumDelta
            // modulo 256. For example, type 0x01 with body {0x02}: 01 02 00 02 sums to 5, so the
            // checksum is 0xFB.
            record.push_back(static_cast<uint8_t>(-sum + item.checksumDelta));
            file.insert(file.end(), record.begin(), record.end());
        }
        if (cut_ > file.size()) throw Fault("'cut' takes more than the file holds");
        file.resize(file.size() - cut_);
        return file;
    }

private:
    void Sectors(const std::vector<std::string>& words) {
        // The header holds 128 pairs of 8 bytes from offset 162, ending at 162 + 128 * 8 = 1186,
        // the header size.
        if (words.size() - 1 > kSectorPairs) throw Fault("more than 128 sector pairs");
        // A later sectors line replaces the list, not appends to it.
        fields_.sectors.clear();
        for (size_t i = 1; i < words.size(); ++i) {
            const size_t comma = words[i].find(',');
            if (comma == std::string::npos) throw Fault("a sector pair is SIZE,START: " + words[i]);
            fields_.sectors.emplace_back(static_cast<int32_t>(Number(words[i].substr(0, comma), 32)),
                                         static_cast<int32_t>(Number(words[i].substr(comma + 1), 32)));
        }
    }

    static Item Segment(const std::vector<std::string>& words) {
        if (words.size() < 4) throw Fault("'segment' takes a kind, an address and its data");
        Item item;
        item.item = ItemKind::Segment;
        item.kind = static_cast<uint8_t>(Number(words[1], 8));
        item.address = static_cast<uint32_t>(Number(words[2], 24));
        const std::string& data = words[3];
        if (data == "header") {
            Need(words, 6);
            item.data = DataKind::Header;
            item.from = Count(words[4]);
            item.count = Count(words[5]);
            // The check is written as count > size - from, so it cannot overflow; from + count
            // never passes 1186.
            if (item.from > kHeaderSize || item.count > kHeaderSize - item.from)
                throw Fault("the header has 1186 bytes");
        } else if (data == "descriptor") {
            Need(words, 4);
            item.data = DataKind::Descriptor;
        } else if (data == "pattern") {
            Need(words, 5);
            item.data = DataKind::Pattern;
            item.count = Count(words[4]);
        } else if (data == "bytes") {
            item.data = DataKind::Bytes;
            item.bytes = ByteList(words, 4);
        } else {
            throw Fault("unknown segment data '" + data + "'");
        }
        return item;
    }

    std::vector<uint8_t> SegmentData(const Item& item, const std::array<uint8_t, kHeaderSize>& header) const {
        switch (item.data) {
            case DataKind::Header:
                return {header.begin() + item.from, header.begin() + item.from + item.count};
            case DataKind::Descriptor: {
                std::vector<uint8_t> out;
                // Eight little-endian 16-bit words, 16 bytes in all: a fixed first word, the four
                // codes in this order, then three zero words. This order differs from the
                // header's.
                for (uint16_t w : {uint16_t{0x4C46}, fields_.startCode, fields_.eraseCode, fields_.programCode,
                                   fields_.finishCode, uint16_t{0}, uint16_t{0}, uint16_t{0}}) {
                    out.push_back(static_cast<uint8_t>(w));
                    out.push_back(static_cast<uint8_t>(w >> 8));
                }
                return out;
            }
            case DataKind::Pattern: {
                std::vector<uint8_t> out(item.count);
                // Each byte is (i * 37 + 11) modulo 256. For example, the first bytes are 11, 48,
                // 85.
                for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 37 + 11);
                return out;
            }
            case DataKind::Bytes:
                break;
        }
        return item.bytes;
    }

    std::array<uint8_t, kHeaderSize> Header() const {
        // Zero-filled, so any offset not written below stays zero; all values go in low byte
        // first.
        std::array<uint8_t, kHeaderSize> h{};
        auto put = [&h](size_t at, uint32_t value, size_t bytes) {
            for (size_t i = 0; i < bytes; ++i) h[at + i] = static_cast<uint8_t>(value >> (8 * i));
        };
        for (size_t i = 0; i < fields_.description.size(); ++i) h[2 + i] = static_cast<uint8_t>(fields_.description[i]);
        put(130, fields_.type, 2);
        put(132, fields_.base, 4);
        put(136, fields_.size, 4);
        put(144, fields_.erased, 2);
        put(146, fields_.startCode, 2);
        put(148, fields_.finishCode, 2);
        put(150, fields_.programCode, 2);
        put(152, fields_.eraseCode, 2);
        for (size_t i = 0; i < fields_.sectors.size(); ++i) {
            put(162 + i * 8, static_cast<uint32_t>(fields_.sectors[i].first), 4);
            put(166 + i * 8, static_cast<uint32_t>(fields_.sectors[i].second), 4);
        }
        return h;
    }

    Fields fields_;
    std::vector<Item> items_;
    size_t cut_ = 0;
};

}  // namespace

bool BuildFlx(const std::string& description, std::vector<uint8_t>& file, std::string& error) {
    Description d;
    std::istringstream in(description);
    // Counts lines for the error text; it is reset before Write, so faults found while building
    // carry no line number.
    size_t number = 0;
    try {
        for (std::string line; std::getline(in, line);) {
            ++number;
            d.Line(line);
        }
        number = 0;
        // The file argument is assigned only when the whole build succeeds; on a fault it is left
        // as it was.
        file = d.Write();
    } catch (const Fault& f) {
        error = number ? "line " + std::to_string(number) + ": " + f.what() : f.what();
        return false;
    }
    return true;
}

}  // namespace flxwriter

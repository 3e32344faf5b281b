/*
 * Parses the container file in two passes. The first pass checks the header, the entry count and
 * every directory entry, and can reject the file before any image is copied. The second pass
 * builds each entry's name and kind and, for a loadable kind, its image with the stored sum byte
 * left off and the XOR undone. FindRqEntry then looks up the parsed entries by name.
 */
#include "sim/emulator/RqContainer.h"

#include <cstring>

#include "link/common/LittleEndian.h"

namespace sim {

namespace {

constexpr size_t kSignatureField = 23;
constexpr size_t kDirectoryAt = 27;
constexpr size_t kEntrySize = 35;
constexpr size_t kNameLength = 22;
constexpr uint8_t kXorKey = 0xA5;
const uint8_t kSignature[] = {14, 'R', 'Q', '.', 'F', 'M', 'D', 0x1A, 0x01, 0x00, 0x00, 0x20, 0x05, 0x09, 0x03};

// All integer fields are read little-endian as signed values, so that a negative offset, length or
// count can be caught.
int32_t Int32At(const std::vector<uint8_t>& file, size_t at) {
    return static_cast<int32_t>(tslink::GetLe32(file.data() + at));
}

}  // namespace

std::optional<std::vector<RqContainerEntry>> ReadRqContainer(const std::vector<uint8_t>& file, std::string& error) {
    if (file.size() < kDirectoryAt) {
        error = "RQ.FMD: " + std::to_string(file.size()) + " bytes, too short for its signature and entry count";
        return std::nullopt;
    }
    if (std::memcmp(file.data(), kSignature, sizeof kSignature) != 0) {
        error = "RQ.FMD: not the container's signature";
        return std::nullopt;
    }
    static_assert(sizeof kSignature <= kSignatureField, "the signature fits its field");
    const int32_t count = Int32At(file, kSignatureField);
    // The file is at least 27 bytes long here, so the subtraction cannot wrap; a 97-byte file can
    // hold (97 - 27) / 35 = 2 entries.
    if (count < 0 || static_cast<uint64_t>(count) > (file.size() - kDirectoryAt) / kEntrySize) {
        error = "RQ.FMD: entry count " + std::to_string(count) + " does not fit a file of " +
                std::to_string(file.size()) + " bytes";
        return std::nullopt;
    }
    // The directory first, so that a bad entry refuses the container before anything is copied.
    struct Place {
        size_t offset, length;
    };
    std::vector<Place> places;
    places.reserve(static_cast<size_t>(count));
    uint64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Entry i starts at 27 + 35 i: a length byte at 0, the name in 1 to 22, then offset at 23,
        // length at 27 and kind at 31.
        const size_t at = kDirectoryAt + kEntrySize * static_cast<size_t>(i);
        const int32_t offset = Int32At(file, at + kNameLength + 1);
        const int32_t length = Int32At(file, at + kNameLength + 5);
        if (file[at] > kNameLength) {
            error = "RQ.FMD: entry " + std::to_string(i) + " has a name of " + std::to_string(file[at]) +
                    " characters (at most 22)";
            return std::nullopt;
        }
        // The sum is worked in 64 bits, so a large offset plus length cannot wrap past the test.
        if (offset < 0 || length < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) > file.size()) {
            error = "RQ.FMD: entry " + std::to_string(i) + " (offset " + std::to_string(offset) + ", length " +
                    std::to_string(length) + ") runs past a file of " + std::to_string(file.size()) + " bytes";
            return std::nullopt;
        }
        places.push_back({static_cast<size_t>(offset), static_cast<size_t>(length)});
        // Entries share no bytes: together they never hold more than the file.
        total += static_cast<uint64_t>(length);
        if (total > file.size()) {
            error = "RQ.FMD: the entries up to entry " + std::to_string(i) + " hold more data than the file";
            return std::nullopt;
        }
    }
    std::vector<RqContainerEntry> entries(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        const size_t at = kDirectoryAt + kEntrySize * i;
        RqContainerEntry& e = entries[i];
        e.name.assign(reinterpret_cast<const char*>(file.data() + at + 1), file[at]);
        e.kind = Int32At(file, at + kNameLength + 9);
        // Non-loadable entries and entries with no data keep an empty image, but still appear in
        // the result with their names and kinds.
        if (!e.Loadable() || places[i].length == 0) continue;
        const uint8_t* data = file.data() + places[i].offset;
        // The last byte of the data is the sum byte, and it is left out of the image.
        e.image.assign(data, data + places[i].length - 1);
        if (e.kind == 1)
            for (uint8_t& b : e.image) b ^= kXorKey;
    }
    return entries;
}

const RqContainerEntry* FindRqEntry(const std::vector<RqContainerEntry>& entries, const std::string& name) {
    // A plain linear search, so the first entry with a duplicate name hides any later ones.
    for (const RqContainerEntry& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

}  // namespace sim

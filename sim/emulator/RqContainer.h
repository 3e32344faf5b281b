// The RQ emulator's firmware container RQ.FMD, read whole by the simulator from its description
// (data/rq/README.md), to know the images a driver may send it. Integers are little-endian:
//   0   23 bytes  signature: length byte 14, "RQ.FMD", 1A 01 00 00 20 05 09 03 (rest not examined)
//   23  int32     entry count
//   27  35 bytes per entry: name (length byte, up to 22 characters), data offset from the start of
//                 the file, data length, kind (int32 each)
// An entry's data is its image followed by one sum byte, stored through its kind: 0 as is, 1
// each byte XOR 0xA5; an entry of another kind is never loaded.
//
// The reader checks the whole directory before it reads any entry: a count that the file cannot
// hold, an entry whose data runs past the file, or entries that together hold more data than the
// file (entries share no bytes) refuse the container at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct RqContainerEntry {
    std::string name;
    int32_t kind = 0;
    // The image without its sum byte, the transform undone; empty for a kind that is not loaded.
    std::vector<uint8_t> image;
    bool Loadable() const { return kind == 0 || kind == 1; }
};

// The entries in directory order; nothing, with the reason in error, for a container that is not
// one.
std::optional<std::vector<RqContainerEntry>> ReadRqContainer(const std::vector<uint8_t>& file, std::string& error);

// The first entry of that name (a reader looks no further); nullptr when there is none.
const RqContainerEntry* FindRqEntry(const std::vector<RqContainerEntry>& entries, const std::string& name);

}  // namespace sim

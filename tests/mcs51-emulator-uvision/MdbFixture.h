// RQ.MDB files written by the tests from the database's layout.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "link/common/LittleEndian.h"
#include "mcs51-emulator-uvision/McuDatabase.h"

namespace rq::testing {

using Bytes = std::vector<uint8_t>;

inline void AppendString(Bytes& out, const std::string& text) {
    out.push_back(static_cast<uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// One MCU of a database written by a test.
struct FixtureMcu {
    std::string name;
    int32_t mask;
    int32_t descriptionOffset = -1;  // -1: the block written for it
    int32_t peripherals = -1;        // the block's third value; -1: the seed's
};
struct FixtureVendor {
    std::string name;
    std::vector<FixtureMcu> mcus;
};

// A description block whose every field tells where it came from (seed); its third value (the
// peripheral mask) is peripherals unless that is -1.
inline Bytes DescriptionBlock(int seed, int32_t peripherals = -1) {
    Bytes b;
    for (int i = 0; i < 4; ++i) AppendString(b, "text" + std::to_string(seed) + "." + std::to_string(i));
    for (int i = 0; i < 50; ++i) tslink::AppendLe32(b, static_cast<uint32_t>(seed * 1000 + i));
    for (int i = 0; i < 5; ++i)
        tslink::AppendLe32(b, static_cast<uint32_t>(i == 2 && peripherals != -1 ? peripherals : seed * 100 + i));
    for (int i = 0; i < 20; ++i) AppendString(b, i % 3 ? "" : "more" + std::to_string(i));
    return b;
}

// A database from its layout: directory, trailer, then one description block per MCU in order.
inline Bytes MdbFile(const std::vector<FixtureVendor>& vendors, const std::string& signature = MdbSignature(),
                     uint32_t trailer1 = kMdbTrailer1, uint32_t trailer2 = kMdbTrailer2) {
    Bytes dir(signature.begin(), signature.end());
    tslink::AppendLe32(dir, static_cast<uint32_t>(vendors.size()));
    size_t dirSize = dir.size() + 8;
    for (const FixtureVendor& v : vendors) {
        dirSize += 1 + v.name.size() + 2;
        for (const FixtureMcu& m : v.mcus) dirSize += 1 + m.name.size() + 16;
    }
    Bytes blocks;
    int seed = 0;
    for (const FixtureVendor& v : vendors) {
        AppendString(dir, v.name);
        dir.push_back(static_cast<uint8_t>(v.mcus.size()));
        dir.push_back(static_cast<uint8_t>(v.mcus.size() >> 8));
        for (const FixtureMcu& m : v.mcus) {
            Bytes block = DescriptionBlock(++seed, m.peripherals);
            int32_t offset = m.descriptionOffset != -1 ? m.descriptionOffset : static_cast<int32_t>(dirSize + blocks.size());
            blocks.insert(blocks.end(), block.begin(), block.end());
            AppendString(dir, m.name);
            tslink::AppendLe32(dir, static_cast<uint32_t>(m.mask));
            tslink::AppendLe32(dir, static_cast<uint32_t>(offset));
            tslink::AppendLe32(dir, 0);
            tslink::AppendLe32(dir, 0);
        }
    }
    tslink::AppendLe32(dir, trailer1);
    tslink::AppendLe32(dir, trailer2);
    dir.insert(dir.end(), blocks.begin(), blocks.end());
    return dir;
}

}  // namespace rq::testing

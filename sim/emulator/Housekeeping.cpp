/*
 * Carries out the commands both emulator kinds share, on state that the owning model reads and
 * changes directly. Handle returns true when it has dealt with a request, and false when the
 * command is the model's to answer. Monitor groups are built from several command 17 parts in
 * group_ and then copied into program memory by command 18. NameIdentity and WriteMonitorRecord
 * set up the records that a driver reads back.
 */
#include "sim/emulator/Housekeeping.h"

#include <algorithm>

#include "link/common/LittleEndian.h"
#include "sim/emulator/EmulatorWire.h"

namespace sim {

namespace {
constexpr size_t kPacket = 64;
}

EmulatorHousekeeping::EmulatorHousekeeping(size_t parameterCells, uint8_t parameterFill)
    : parameters(parameterCells, parameterFill) {}

// The sum wraps at 256: bytes 200 and 100 give 300, kept as 44.
uint8_t EmulatorHousekeeping::ByteSum(const uint8_t* bytes, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

void EmulatorHousekeeping::NameIdentity(const std::string& name) {
    const size_t length = std::min<size_t>(name.size(), 16);
    std::copy(std::begin(kRecordMarker), std::end(kRecordMarker), identity.begin());
    identity[4] = static_cast<uint8_t>(length);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length), identity.begin() + 5);
    identity[30] = 0xFF;
    identity[31] = ByteSum(identity.data(), 31);
}

// The parameter store needs at least 17 + name length cells (33 for a 16-character name);
// positions 9 to 15 are left untouched.
void EmulatorHousekeeping::WriteMonitorRecord(uint8_t version4, uint8_t version5, const std::string& name) {
    const size_t length = std::min<size_t>(name.size(), 16);
    std::copy(std::begin(kRecordMarker), std::end(kRecordMarker), parameters.begin());
    parameters[4] = version4;
    parameters[5] = version5;
    parameters[8] = ByteSum(parameters.data(), 8);
    parameters[16] = static_cast<uint8_t>(length);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length), parameters.begin() + 17);
}

bool EmulatorHousekeeping::Handle(const std::vector<uint8_t>& request, std::vector<uint8_t>& reply,
                                  std::vector<std::string>& faults) {
    // An odd-sized request still counts as handled, so the model never answers it itself; the
    // reply is left as the caller gave it.
    if (request.size() != kPacket || reply.size() != kPacket) {
        faults.push_back("packet of " + std::to_string(request.size()) + " bytes");
        return true;
    }
    const uint8_t* r = request.data();
    uint8_t* out = reply.data();
    switch (r[0]) {
    case 2:
    case 3: {
        // The store position is the little-endian word in bytes 1 and 2; command 2 writes request
        // byte 16 there, and command 3 returns it in reply byte 0.
        uint16_t at = tslink::GetLe16(r + 1);
        if (at >= parameters.size()) {
            faults.push_back("parameter " + std::to_string(at));
        } else if (r[0] == 2) {
            parameters[at] = r[16];
        } else {
            out[0] = parameters[at];
        }
        return true;
    }
    case 14:
        clockWrites.emplace_back(r[1], std::vector<uint8_t>(r + 16, r + 16 + 23));
        return true;
    case 15:
        // Operation 2 is the only one that sets the flag; operations 0 to 5 all report both flag
        // bytes, and so does a faulted one above 5.
        if (r[1] == 2) {
            flag = r[2];
            flagWrites.push_back(r[2]);
        } else if (r[1] > 5) {
            faults.push_back("flag operation " + std::to_string(r[1]));
        }
        out[0] = flag;
        out[1] = flag2;
        return true;
    case 17: {  // one part of a monitor group
        uint32_t offset = r[1], count = r[2];
        if ((offset != 0 && offset != 48 && offset != 96) || count > 48) {
            faults.push_back("monitor part at " + std::to_string(offset) + " of " + std::to_string(count) + " bytes");
            return true;
        }
        // A part at offset 0 starts a new group. The length is the furthest end so far, so parts
        // at 0 of 48 bytes and at 48 of 20 bytes give 68.
        if (offset == 0) groupLength_ = 0;
        std::copy(r + 16, r + 16 + count, group_.begin() + offset);
        groupLength_ = std::max(groupLength_, offset + count);
        return true;
    }
    case 18: {  // store the group
        for (size_t i = 3; i < kPacket; ++i)
            if (r[i] != static_cast<uint8_t>(i + 2)) {
                faults.push_back("monitor store packet filler");
                break;
            }
        uint16_t address = tslink::GetLe16(r + 1);
        if (address < kProgramBase) {
            faults.push_back("monitor group below 0x2000");
            // A refused store leaves the gathered group as it was, so a later store can still use
            // it.
            return true;
        }
        if (address == kProgramBase) {
            ++monitorLoads;
            monitorExtent = 0;
        }
        // The copy is cut at the end of the 64 KiB memory: a 48-byte group stored at 0xFFF0 copies
        // 16 bytes, while groupStores records all 48.
        uint32_t n = std::min<uint32_t>(groupLength_, 0x10000u - address);
        std::copy(group_.begin(), group_.begin() + n, program.begin() + address);
        // The extent is measured from 0x2000: a 96-byte group at 0x2000 followed by a 48-byte
        // group at 0x2060 gives 144.
        monitorExtent = std::max(monitorExtent, static_cast<uint32_t>(address - kProgramBase) + n);
        groupStores.emplace_back(address, groupLength_);
        groupLength_ = 0;
        return true;
    }
    case 37:
        // Request bytes 1 to 32 replace the whole 32-byte identity record, which command 38
        // returns in reply bytes 0 to 31.
        std::copy(r + 1, r + 33, identity.begin());
        return true;
    case 38:
        std::copy(identity.begin(), identity.end(), out);
        return true;
    default:
        return false;
    }
}

}  // namespace sim

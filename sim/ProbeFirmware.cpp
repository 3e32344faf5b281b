#include "sim/ProbeFirmware.h"

#include "data/xc166/Xc166Images.h"
#include "link/USBU2.h"

namespace sim {

namespace {
std::vector<uint8_t> Bytes(const unsigned char* data, size_t size) { return std::vector<uint8_t>(data, data + size); }
}  // namespace

std::vector<ProbeFirmware> KnownProbeFirmware() {
    tslink::ProbeImages arm = tslink::BuiltInProbeImages();
    return {
        {Bytes(arm.firmware, arm.firmwareSize), Bytes(arm.logic, arm.logicSize), kArmProbeFirmwareVersion},
        {Bytes(data::xc166_firmware, data::xc166_firmware_size), Bytes(data::xc166_logic, data::xc166_logic_size),
         kXc166ProbeFirmwareVersion},
    };
}

}  // namespace sim

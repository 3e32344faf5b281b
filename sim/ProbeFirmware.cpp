#include "sim/ProbeFirmware.h"

#include "data/mcs51-probe/Mcs51ProbeImages.h"
#include "data/xc166/Xc166Images.h"
#include "link/probe/USBU2.h"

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
        // The LPC950's firmware carries out the target's debug protocol; it configures the same
        // probe logic.
        {Bytes(data::lpc950_probe_firmware, data::lpc950_probe_firmware_size), Bytes(arm.logic, arm.logicSize),
         kLpc950ProbeFirmwareVersion},
        // The XC800's firmware carries out the OCDS commands 32 to 37 over the same probe logic.
        {Bytes(data::xc800_probe_firmware, data::xc800_probe_firmware_size), Bytes(arm.logic, arm.logicSize),
         kXc800ProbeFirmwareVersion},
    };
}

}  // namespace sim

#include "sim/ProbeFirmware.h"

#include <cstddef>

#include "data/mcs51-probe/Mcs51ProbeImages.h"
#include "data/probe/ProbeImages.h"
#include "data/xc166/Xc166Images.h"

namespace sim {

namespace {
std::vector<uint8_t> Bytes(const unsigned char* data, size_t size) { return std::vector<uint8_t>(data, data + size); }
}  // namespace

std::vector<ProbeFirmware> KnownProbeFirmware() {
    const std::vector<uint8_t> logic = Bytes(data::probe_logic, data::probe_logic_size);
    return {
        {Bytes(data::probe_firmware, data::probe_firmware_size), logic, kArmProbeFirmwareVersion},
        {Bytes(data::xc166_firmware, data::xc166_firmware_size), Bytes(data::xc166_logic, data::xc166_logic_size),
         kXc166ProbeFirmwareVersion},
        // The LPC950's firmware carries out the target's debug protocol; it configures the same
        // probe logic.
        {Bytes(data::lpc950_probe_firmware, data::lpc950_probe_firmware_size), logic, kLpc950ProbeFirmwareVersion},
        // The XC800's firmware carries out the OCDS commands 32 to 37 over the same probe logic.
        {Bytes(data::xc800_probe_firmware, data::xc800_probe_firmware_size), logic, kXc800ProbeFirmwareVersion},
    };
}

}  // namespace sim

#include "arm7/Arm7Settings.h"

namespace arm7 {

bool operator==(const TManualJtagDevice& a, const TManualJtagDevice& b) {
    return a.name == b.name && a.idcode == b.idcode && a.type == b.type && a.fourth == b.fourth;
}

bool operator==(const TFlashRange& a, const TFlashRange& b) {
    return a.name == b.name && a.value == b.value && a.start == b.start && a.size == b.size &&
           a.offset == b.offset;
}

bool operator==(const TDriverSettings& a, const TDriverSettings& b) {
    return a.optionFlags == b.optionFlags && a.flashFlags == b.flashFlags &&
           a.probeModel == b.probeModel && a.cValue == b.cValue && a.bText == b.bText &&
           a.devices == b.devices && a.ranges == b.ranges && a.crystal == b.crystal &&
           a.algorithmDir == b.algorithmDir &&
           a.probe.jtagClockIndex == b.probe.jtagClockIndex &&
           a.probe.jtagVoltageIndex == b.probe.jtagVoltageIndex &&
           a.probe.firmwareVersion == b.probe.firmwareVersion &&
           a.probe.softwareVersion == b.probe.softwareVersion &&
           a.probe.targetIdcode == b.probe.targetIdcode && a.endian == b.endian &&
           a.modelMask == b.modelMask && a.uvPath == b.uvPath && a.driverDir == b.driverDir &&
           a.algoRamStart == b.algoRamStart && a.algoRamSize == b.algoRamSize;
}

}  // namespace arm7

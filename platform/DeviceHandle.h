// A handle of an open device, as the device seams hand it out.
#pragma once
#include <cstdint>

namespace platform {

using DeviceHandle = intptr_t;
constexpr DeviceHandle kInvalidDeviceHandle = -1;

}  // namespace platform

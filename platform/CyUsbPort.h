// The CyUSB kernel driver as the probe link reaches it: find the first device interface of a
// class, open its path, issue DeviceIoControl calls, close. One port object per driver.
#pragma once
#include <cstdint>
#include <string>

#include "platform/DeviceHandle.h"

namespace platform {

struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

enum class FindResult {
    Found,        // path holds the device path of member 0
    NoInterface,  // the class has no present interface
    NoDetail,     // the interface detail could not be read
    NoList,       // the device information set could not be obtained
};

class CyUsbPort {
public:
    virtual ~CyUsbPort() = default;
    // Enumerates present devices of the interface class and returns the first interface's path.
    virtual FindResult FindFirstInterface(const Guid& classGuid, std::string& path) = 0;
    // Opens the device path read/write, shared, existing only, overlapped flag set.
    // Returns kInvalidDeviceHandle when the open fails.
    virtual DeviceHandle Open(const std::string& path) = 0;
    // One DeviceIoControl without an overlapped record. Stores the byte count the call returns.
    virtual bool IoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out,
                           uint32_t outLength, uint32_t& returned) = 0;
    virtual void Close(DeviceHandle h) = 0;
    // The system's text for the last error.
    virtual std::string LastErrorText() = 0;
    // Hardware-id registry property of the first device of the class (8051 emulator drivers).
    virtual std::string HardwareId(const Guid&) { return {}; }
};

// The Win32 port (SetupDi*, CreateFileA, DeviceIoControl); only in the Windows builds.
CyUsbPort& Win32CyUsbPort();

}  // namespace platform

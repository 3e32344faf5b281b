// The EZ-USB general-purpose kernel driver as the LPC950 probe link reaches it: open the device
// by its name, issue one DeviceIoControl call, close. No device list, no interface class: the
// driver names its devices itself.
#pragma once
#include <cstdint>
#include <string>

#include "platform/DeviceHandle.h"

namespace platform {

class EzusbPort {
public:
    virtual ~EzusbPort() = default;
    // Opens the device path ("\\.\" and the device name) with write access, shared for writing,
    // an existing device only. Returns kInvalidDeviceHandle when the open fails.
    virtual DeviceHandle Open(const std::string& path) = 0;
    // One DeviceIoControl with the control code, the input and output buffers, without an
    // overlapped record. returned: the byte count the call gives back.
    virtual bool IoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out,
                           uint32_t outLength, uint32_t& returned) = 0;
    virtual void Close(DeviceHandle h) = 0;
};

// The Win32 port (CreateFileA, DeviceIoControl, CloseHandle); only in the Windows builds.
EzusbPort& Win32EzusbPort();

}  // namespace platform

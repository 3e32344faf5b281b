// The EZ-USB seam on Windows: CreateFileA of the device name, DeviceIoControl, CloseHandle.
#include <windows.h>

#include "platform/EzusbPort.h"
#include "platform/win32/Win32DeviceIo.h"

namespace platform {

namespace {

// Open asks only for write access, shares only writing and passes no flags, unlike the CyUSB port.
// Control calls and the close go through the helpers shared in Win32DeviceIo.h.
class Win32Port : public EzusbPort {
public:
    DeviceHandle Open(const std::string& path) override {
        return Win32OpenDevice(path, GENERIC_WRITE, FILE_SHARE_WRITE, 0);
    }

    bool IoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                   uint32_t& returned) override {
        return Win32DeviceIoControl(h, code, in, inLength, out, outLength, returned);
    }

    void Close(DeviceHandle h) override { Win32CloseDevice(h); }
};

}  // namespace

EzusbPort& Win32EzusbPort() {
    // The single port is created on the first call and returned on every call after it.
    static Win32Port port;
    return port;
}

}  // namespace platform

// The device I/O the kernel-driver seams share on Windows: the open of a device path, one
// DeviceIoControl without an overlapped record, and the close of the handle.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/DeviceHandle.h"

namespace platform {

// CreateFileA of an existing device; kInvalidDeviceHandle when it does not open.
inline DeviceHandle Win32OpenDevice(const std::string& path, DWORD access, DWORD share, DWORD flags) {
    HANDLE h = ::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return kInvalidDeviceHandle;
    return reinterpret_cast<DeviceHandle>(h);
}

// Stores the byte count the call gives back, also after a failure.
inline bool Win32DeviceIoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out,
                                 uint32_t outLength, uint32_t& returned) {
    DWORD n = 0;
    BOOL ok = ::DeviceIoControl(reinterpret_cast<HANDLE>(h), code, const_cast<void*>(in), inLength, out, outLength, &n,
                                nullptr);
    returned = n;
    return ok != FALSE;
}

inline void Win32CloseDevice(DeviceHandle h) { ::CloseHandle(reinterpret_cast<HANDLE>(h)); }

}  // namespace platform

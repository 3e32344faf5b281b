// The CyUSB seam on Windows: SetupDi enumeration of the interface class, CreateFileA,
// DeviceIoControl, CloseHandle and the system's error texts.
#include <windows.h>
#include <setupapi.h>

#include <cstring>
#include <vector>

#include "platform/CyUsbPort.h"
#include "platform/win32/Win32DeviceIo.h"

namespace platform {

namespace {

// Copies the platform Guid field by field into a Windows GUID. Data4 takes its eight bytes through
// memcpy.
GUID ToGuid(const Guid& g) {
    GUID out;
    out.Data1 = g.data1;
    out.Data2 = g.data2;
    out.Data3 = g.data3;
    std::memcpy(out.Data4, g.data4, sizeof out.Data4);
    return out;
}

class Win32Port : public CyUsbPort {
public:
    // Lists the present devices that expose the interface class and takes only the first
    // interface, index 0. Each failure returns its own FindResult. The list is always released
    // through Destroy, so the error of the failing SetupDi call survives for LastErrorText.
    FindResult FindFirstInterface(const Guid& classGuid, std::string& path) override {
        GUID guid = ToGuid(classGuid);
        HDEVINFO set = ::SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE) return FindResult::NoList;
        SP_DEVICE_INTERFACE_DATA iface;
        std::memset(&iface, 0, sizeof iface);
        iface.cbSize = sizeof iface;
        if (!::SetupDiEnumDeviceInterfaces(set, nullptr, &guid, 0, &iface)) {
            Destroy(set);
            return FindResult::NoInterface;
        }
        // The detail record is as large as the first call says, not a fixed guess: a long
        // device path must not overrun it.
        DWORD required = 0;
        ::SetupDiGetDeviceInterfaceDetailA(set, &iface, nullptr, 0, &required, nullptr);
        // The first call has no buffer and only reports the size it needs. A size smaller than the
        // fixed header leaves no room for a path, so it counts as no detail.
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
            Destroy(set);
            return FindResult::NoDetail;
        }
        // The record is zero-filled and one DWORD longer than the reported size.
        std::vector<uint8_t> storage(required + sizeof(DWORD), 0);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
        // cbSize must be the fixed header size, not the buffer length, or
        // SetupDiGetDeviceInterfaceDetailA rejects the record.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!::SetupDiGetDeviceInterfaceDetailA(set, &iface, detail, required, nullptr, nullptr)) {
            Destroy(set);
            return FindResult::NoDetail;
        }
        // strnlen is bounded by the bytes that follow DevicePath inside required. A path with no
        // terminator is therefore cut at the end of the record instead of being read past it.
        path.assign(detail->DevicePath,
                    strnlen(detail->DevicePath, required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath)));
        Destroy(set);
        return FindResult::Found;
    }

    DeviceHandle Open(const std::string& path) override {
        // Opens the device with read and write access, shared both ways and flagged for overlapped
        // I/O. The control calls below pass no overlapped record.
        return Win32OpenDevice(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               FILE_FLAG_OVERLAPPED);
    }

    bool IoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                   uint32_t& returned) override {
        return Win32DeviceIoControl(h, code, in, inLength, out, outLength, returned);
    }

    void Close(DeviceHandle h) override { Win32CloseDevice(h); }

    std::string LastErrorText() override {
        // The error is read first because FormatMessageA and LocalFree can change it. It is
        // restored before returning so a later GetLastError still sees the same code. System text
        // has its trailing CR, LF and spaces trimmed. When there is no text, for example for error
        // 2, the result is "Error 2".
        DWORD error = ::GetLastError();
        char* text = nullptr;
        DWORD n = ::FormatMessageA(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
            0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
        std::string out;
        if (n && text) out.assign(text, n);
        if (text) ::LocalFree(text);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
        if (out.empty()) out = "Error " + std::to_string(error);
        ::SetLastError(error);
        return out;
    }

    // Reads the hardware ID of the first device in the class. One call finds the size, and a
    // second fills a zero-filled buffer two bytes larger. Assigning buffer.data() keeps the
    // property's first string only. Any failure gives an empty string.
    std::string HardwareId(const Guid& classGuid) override {
        GUID guid = ToGuid(classGuid);
        HDEVINFO set = ::SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE) return {};
        SP_DEVINFO_DATA info;
        std::memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        std::string id;
        if (::SetupDiEnumDeviceInfo(set, 0, &info)) {
            DWORD required = 0;
            ::SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_HARDWAREID, nullptr, nullptr, 0, &required);
            if (required > 0) {
                std::vector<char> buffer(required + 2, '\0');
                if (::SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_HARDWAREID, nullptr,
                                                        reinterpret_cast<PBYTE>(buffer.data()), required, nullptr))
                    id = buffer.data();
            }
        }
        Destroy(set);
        return id;
    }

private:
    // Keeps the last error of the failing call for LastErrorText.
    static void Destroy(HDEVINFO set) {
        DWORD error = ::GetLastError();
        ::SetupDiDestroyDeviceInfoList(set);
        ::SetLastError(error);
    }
};

}  // namespace

CyUsbPort& Win32CyUsbPort() {
    // A function-local static gives one port per process, built on the first call.
    static Win32Port port;
    return port;
}

}  // namespace platform

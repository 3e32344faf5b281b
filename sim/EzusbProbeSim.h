// The simulated probe at the EZ-USB seam: the EZ-USB front of the probe (SimulatedProbe.h), as
// the general-purpose kernel driver serves it under the name "Ezusb-0". It decodes the control
// codes exactly and rejects anything else:
//   0x222004  the 18-byte device descriptor (output room of at least 18 bytes)
//   0x222014  the vendor request record (10 bytes: 0xA0, a zero pad byte, value 0xE600, index 0,
//             length 1, direction 0, data 1 to hold the FX2's CPU or 0 to let it run)
//   0x22206D  the anchor download: a 16-bit start address in, the image as the transfer buffer
//   0x222051  bulk write: pipe 0 (32-bit) in, the request as the transfer buffer
//   0x22204E  bulk read: pipe 2 (32-bit) in, the reply into the transfer buffer
// Before its firmware runs the device shows the FX2's own identity. A release that starts a known
// firmware makes the device re-enumerate: the next descriptor polls (SetReturnPolls, 2 by
// default) fail, then it shows the probe (product 0x0867, release 0x0004). Bulk transfers fail
// until then. Every open, close and control call is counted; the faults are the probe's (no
// device, a failed control call at exchange N, a reply cut short) and the ones below.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/EzusbPort.h"
#include "sim/SimulatedProbe.h"

namespace sim {

class EzusbProbeSimulator : public platform::EzusbPort, public SimulatedProbe {
public:
    static constexpr const char* kDevicePath = "\\\\.\\Ezusb-0";
    static constexpr uint16_t kLoaderVendor = 0x04B4, kLoaderProduct = 0x8613, kLoaderRelease = 0xA001;
    static constexpr uint16_t kProbeVendor = 0x0471, kProbeProduct = 0x0867, kProbeRelease = 0x0004;
    static constexpr size_t kNeverReturns = SIZE_MAX;

    EzusbProbeSimulator() = default;

    // --- the EZ-USB seam
    platform::DeviceHandle Open(const std::string& path) override;
    bool IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength, void* out,
                   uint32_t outLength, uint32_t& returned) override;
    void Close(platform::DeviceHandle h) override;

    // --- re-enumeration after the firmware download
    // The number of descriptor polls that fail before the probe shows its new identity;
    // kNeverReturns: it never comes back.
    void SetReturnPolls(size_t polls);
    // The device release the probe shows once back (a probe that comes back as another release).
    void SetReturnRelease(uint16_t release);

    // The descriptor the device shows now (while it re-enumerates: the probe's).
    std::vector<uint8_t> DeviceDescriptor() const;

private:
    bool Descriptor(uint8_t* out, uint32_t& returned);
    bool VendorRequest(const uint8_t* record);
    bool AnchorDownload(uint16_t address, const uint8_t* image, uint32_t size, uint32_t& returned);
    std::vector<uint8_t> Identity() const;

    size_t returnPolls_ = 2;
    size_t pollsLeft_ = 0;  // descriptor polls still to fail while the device re-enumerates
    uint16_t returnRelease_ = kProbeRelease;
};

}  // namespace sim

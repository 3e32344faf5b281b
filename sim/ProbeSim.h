// The simulated probe at the CyUSB seam: the CyUSB front of the probe (SimulatedProbe.h). It
// finds the probe's device interface, opens and closes its handles, decodes the 38-byte transfer
// header of each control call exactly (bulk write to 0x02, bulk read from 0x86, the FX2's
// firmware-load request into its RAM and CPU control register) and rejects anything else.
#pragma once
#include <string>

#include "platform/CyUsbPort.h"
#include "sim/SimulatedProbe.h"

namespace sim {

class ProbeSimulator : public platform::CyUsbPort, public SimulatedProbe {
public:
    static constexpr const char* kDevicePath = "\\\\?\\usb#vid_0471&pid_0867#tessel#{ae18aa60-7f6a-11d4-97dd-00010229b959}";

    ProbeSimulator() = default;

    // --- the CyUSB seam
    platform::FindResult FindFirstInterface(const platform::Guid& classGuid, std::string& path) override;
    platform::DeviceHandle Open(const std::string& path) override;
    bool IoControl(platform::DeviceHandle h, uint32_t code, const void* in, uint32_t inLength,
                   void* out, uint32_t outLength, uint32_t& returned) override;
    void Close(platform::DeviceHandle h) override;
    std::string LastErrorText() override;

    // --- faults of the CyUSB device lookup
    // The class lists the interface but its detail cannot be read.
    void SetDetailFails(bool fails);
    // The path is found but opening it gives an invalid handle.
    void SetOpenFails(bool fails);

private:
    bool BulkTransfer(const uint8_t* header, void* out, uint32_t outLength, uint32_t& returned);
    bool FirmwareLoad(const uint8_t* block, uint32_t inLength, const void* out, uint32_t outLength,
                      uint32_t& returned);

    bool detailFails_ = false;
    bool openFails_ = false;
};

}  // namespace sim

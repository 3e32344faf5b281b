// Arbitrary device replies (lengths and bytes) fed through the whole connect and the ARM7
// commands: nothing may read or write outside the probe buffer, whatever the device answers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "link/probe/USBArm7.h"
#include "link/probe/USBCypress.h"
#include "link/probe/USBU2.h"
#include "platform/Clock.h"

namespace {

// A device that takes every request and answers each read with the next piece of the input:
// one length byte, then that many bytes (fewer when the input runs out). It may claim more
// bytes than the read asked for.
class FuzzPort : public platform::CyUsbPort {
public:
    FuzzPort(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    platform::FindResult FindFirstInterface(const platform::Guid&, std::string& path) override {
        path = "fuzz";
        return platform::FindResult::Found;
    }
    platform::DeviceHandle Open(const std::string&) override { return 1; }
    bool IoControl(platform::DeviceHandle, uint32_t code, const void* in, uint32_t, void* out, uint32_t outLength,
                   uint32_t& returned) override {
        const auto* header = static_cast<const uint8_t*>(in);
        if (code != tslink::kCyUsbBulkTransfer || header[13] != tslink::kProbeReadEndpoint) {
            returned = outLength;
            return true;
        }
        if (pos_ >= size_) return false;
        size_t want = data_[pos_++];
        if (want == 0xFF) want = 300;  // a driver claiming more than was asked for
        size_t n = want < size_ - pos_ ? want : size_ - pos_;
        std::memcpy(out, data_ + pos_, n < outLength ? n : outLength);
        pos_ += n;
        returned = static_cast<uint32_t>(want);
        return true;
    }
    void Close(platform::DeviceHandle) override {}
    std::string LastErrorText() override { return "fuzz"; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPort port(data, size);
    platform::FakeClock clock;
    tslink::USBCypress usb(port, clock);
    tslink::ProbeConnectSettings settings{2, 0, 0, 0, 0};
    tslink::USBU2 u2(usb, clock, settings);
    tslink::USBArm7 arm(u2);
    (void)u2.ConnectAndReadIdcode();
    tslink::TArmRegisters regs;
    tslink::TWatchpointSet wp;
    uint8_t block[224];
    arm.ReadCoreState(regs);
    arm.WriteCoreState(regs, wp);
    (void)arm.ReadMemoryBlock(block, 0x40000000, sizeof block);
    (void)arm.WriteMemoryBlock(block, 0x40000000, sizeof block);
    (void)arm.ReadHaltStatus();
    u2.SetRunIndicator(true);
    return 0;
}

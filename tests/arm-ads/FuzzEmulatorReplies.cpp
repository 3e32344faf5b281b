// Arbitrary emulator replies (lengths, failed reads and bytes) fed through the Y6 connect and
// the ARM commands: nothing may read or write outside the packets, the staging buffer or the
// caller's buffers, and no reply may keep the link busy without end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "arm-ads/USBU.h"
#include "link/emulator/EmulatorPipeLink.h"
#include "platform/Clock.h"
#include "platform/Lock.h"

namespace {

// Pipes that always open and answer each read with the next piece of the input: one byte (bit 7:
// the read fails; bits 0 to 6: how many bytes come, at most the 64 asked for), then those bytes.
// The identify request is answered "V1" so that the connect goes on.
class FuzzPipes : public platform::EmulatorPipes {
public:
    FuzzPipes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    platform::PipeHandle OpenWritePipe() override { return 1; }
    platform::PipeHandle OpenReadPipe() override { return 2; }
    bool Write(platform::PipeHandle, const uint8_t* data, uint32_t length, uint32_t& written) override {
        identify_ = length > 0 && data[0] == 1;
        written = length;
        return true;
    }
    bool Read(platform::PipeHandle, uint8_t* data, uint32_t length, uint32_t& got) override {
        got = 0;
        if (identify_) {
            identify_ = false;
            std::memset(data, 0, length);
            data[0] = 'V';
            data[1] = '1';
            got = length;
            return true;
        }
        if (pos_ >= size_) return true;
        uint8_t head = data_[pos_++];
        size_t n = head & 0x7F;
        if (n > length) n = length;
        if (n > size_ - pos_) n = size_ - pos_;
        std::memcpy(data, data_ + pos_, n);
        pos_ += n;
        got = static_cast<uint32_t>(n);
        return (head & 0x80) == 0;
    }
    void Close(platform::PipeHandle) override {}

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool identify_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPipes pipes(data, size);
    platform::FakeClock clock;
    platform::RecursiveLock lock;
    tslink::EmulatorPipeLink link(pipes, clock, lock, tslink::kY6PipeParams);
    tslink::ProbeConnectSettings settings{2, 0, 0, 0, 0};
    ads::USBU usbu(link, settings);
    (void)usbu.ConnectAndReadIdcode();
    // The remaining commands run whatever the connect left: clear the error to reach them.
    link.ClearEmulatorLinkError();
    tslink::TArmRegisters regs;
    tslink::TWatchpointSet wp;
    uint8_t block[56];
    usbu.ReadCoreState(regs);
    usbu.WriteCoreState(regs, wp);
    (void)usbu.EmulatorReadMemory(block, 0x40000000, sizeof block);
    (void)usbu.EmulatorWriteMemory(block, 0x40000000, sizeof block);
    (void)usbu.ReadHaltStatus();
    usbu.FormatTargetVoltage();
    usbu.ReadLogicIdcode();
    usbu.EnsureFpgaImage();
    usbu.SetRunIndicator(true);
    return 0;
}

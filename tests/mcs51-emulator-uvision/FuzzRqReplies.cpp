// Arbitrary emulator replies fed to the RQ identify, block and snapshot procedures, over the pipe
// path and the Cypress path (hardware ids, reply lengths, failed calls): nothing may read or write
// outside the packets, the buffers or the images, and no reply may keep the link busy without end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "link/emulator/EmulatorPipeLink.h"
#include "link/probe/USBCypress.h"
#include "mcs51-emulator-uvision/USBU2.h"
#include "mcs51-emulator-uvision/UUSB.h"
#include "mcs51-emulator-uvision/umessage.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Lock.h"

namespace {

// The fuzzer's bytes, taken in order; zeros once they run out.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // One reply: a head byte (bit 7: the call fails; bits 0 to 6: how many bytes come, at most
    // room), then those bytes.
    bool Reply(uint8_t* out, uint32_t room, uint32_t& got) {
        // Example: head 0x85 with room 3 gives n = 3 and a failed call; n is cut further to the
        // input still left.
        uint8_t head = Byte();
        uint32_t n = std::min<uint32_t>(head & 0x7F, room);
        n = std::min<uint32_t>(n, static_cast<uint32_t>(size_ - std::min(pos_, size_)));
        if (n) std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        got = n;
        // The bytes count as delivered even when the call reports failure, so failed reads can
        // still hand over data.
        return (head & 0x80) == 0;
    }
    bool Empty() const { return pos_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

class FuzzPipes : public platform::EmulatorPipes {
public:
    explicit FuzzPipes(Input& in) : in_(in) {}
    // Handles are fixed, writes always succeed in full, and only reads draw on the input.
    platform::PipeHandle OpenWritePipe() override { return 1; }
    platform::PipeHandle OpenReadPipe() override { return 2; }
    bool Write(platform::PipeHandle, const uint8_t*, uint32_t length, uint32_t& written) override {
        written = length;
        return true;
    }
    bool Read(platform::PipeHandle, uint8_t* data, uint32_t length, uint32_t& got) override {
        return in_.Reply(data, length, got);
    }
    void Close(platform::PipeHandle) override {}

private:
    Input& in_;
};

class FuzzPort : public platform::CyUsbPort {
public:
    explicit FuzzPort(Input& in) : in_(in) {}
    platform::FindResult FindFirstInterface(const platform::Guid&, std::string& path) override {
        path = "fuzz";
        return platform::FindResult::Found;
    }
    platform::DeviceHandle Open(const std::string&) override { return 1; }
    bool IoControl(platform::DeviceHandle, uint32_t code, const void*, uint32_t, void* out, uint32_t outLength,
                   uint32_t& returned) override {
        const uint8_t* header = static_cast<const uint8_t*>(out);
        (void)header;
        // Bulk transfers of at most 256 bytes draw one reply. Any other control call succeeds and
        // reports its whole output length as returned.
        if (code == tslink::kCyUsbBulkTransfer && outLength <= 256) {
            // Reads and writes alike take one reply from the input: a write "returns" its bytes.
            uint8_t scratch[256];
            bool ok = in_.Reply(scratch, outLength, returned);
            if (returned && out) std::memcpy(out, scratch, returned);
            return ok;
        }
        returned = outLength;
        return true;
    }
    void Close(platform::DeviceHandle) override {}
    std::string LastErrorText() override { return "fuzz"; }
    std::string HardwareId(const platform::Guid&) override {
        // The hardware id is up to 63 bytes taken from the input, so the id parsing on the Cypress
        // path sees arbitrary text.
        uint8_t n = in_.Byte() & 0x3F;
        std::string id;
        for (uint8_t i = 0; i < n; ++i) id.push_back(static_cast<char>(in_.Byte()));
        return id;
    }

private:
    Input& in_;
};

class Entries : public rq::FmdEntrySource {
public:
    Entries() : buffer_(16384, 0x5A) {}
    // MST51 and MTR51 report fixed lengths over a buffer of 0x5A filler, and any other name loads
    // nothing.
    int32_t LoadEntry(const std::string& name, bool) override { return name == "MST51" ? 6200 : name == "MTR51" ? 8113 : 0; }
    uint8_t* Buffer() override { return buffer_.data(); }
    size_t BufferSize() const override { return buffer_.size(); }

private:
    std::vector<uint8_t> buffer_;
};

class NoProgress : public tslink::ProgressSteps {
public:
    void ShowProgress(uint16_t, const std::string&) override {}
    void StepProgress() override {}
    void CloseProgress() override {}
};

// Runs each RQ procedure in turn. Clearing the link error after each keeps a failed exchange from
// making the later procedures refuse without reading a reply.
void Commands(rq::UUSB& u, tslink::EmulatorPipeLink& link) {
    auto again = [&] { link.ClearEmulatorLinkError(); };
    (void)u.ReadIdentity(), again();
    u.ReadEmulatorBlock(), again();
    u.ReadPodBlock(), again();
    u.ReadPodType(), again();
    u.ReadControlWords(), again();
    // (the answers say whether the exchanges went through; the replies are what is fuzzed)
    (void)u.ReadEmulatorRegisters(), again();
    for (uint8_t a : {0x00, 0x05, 0x81, 0xE0, 0xF0, 0x90}) (void)u.ReadSfrFromEmulator(a), again();
    (void)u.EmulatorReadXdata(0xFC00, 0x400), again();
    (void)u.ReadDataBlock(0xF8, 8), again();
    (void)u.ReadSfrBlock(0xC0, 64), again();
    (void)u.ReadCodeBlock(0xFFC0, 64), again();
    u.EnsureMonitorImage("MST51", 22, 0x23), again();
    u.ReadIdentityRecord(), again();
    u.SetRunFlag(), again();
    uint8_t options[7] = {1, 1, 9, 9, 9, 9, 0x3F};
    u.ApplyPodOptions(options), again();
    (void)u.JtagShiftDR(32, 0), again();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The low three bits of the first input byte pick a catalogue row, stored as a 0-based pod
    // index; bit 7 picks the Cypress path over the pipe path.
    static const int kRows[] = {1, 2, 3, 5, 9, 10, 56, 11};
    Input in(data, size);
    uint8_t choice = in.Byte();
    FuzzPipes pipes(in);
    platform::FakeClock clock;
    platform::RecursiveLock lock;
    platform::FixedCodePage codePage(1252);
    tslink::Messages messages(rq::RqMessageTable(), codePage);
    Entries entries;
    NoProgress progress;
    tslink::EmulatorPipeLink link(pipes, clock, lock, tslink::kRqPipeParams);
    rq::UUSB uusb(link, entries, messages, progress, clock);
    rq::RqProject project;
    project.podIndex = kRows[choice & 7] - 1;
    uusb.SetProject(project);
    FuzzPort port(in);
    tslink::USBCypress usb(port, clock, [](const std::string&) {}, tslink::kEmulatorCyUsb);
    rq::USBU2 usbu2(uusb, usb, entries);
    // The Cypress path opens with a pod naming MTR51, so the open draws on the fixed 8113-byte
    // entry, then runs each JTAG primitive with the link error cleared in between.
    if (choice & 0x80) {
        rq::TPodType pod;
        pod.MonitorKey = "MTR51";
        pod.MonitorVersion = 0x30;
        usbu2.OpenCypressEmulator(pod);
        link.ClearEmulatorLinkError();
        (void)usbu2.CypressShiftIR(8, 0x16), link.ClearEmulatorLinkError();
        (void)usbu2.CypressShiftDR(32), link.ClearEmulatorLinkError();
        (void)usbu2.CypressShiftDRCapture(638), link.ClearEmulatorLinkError();
        (void)usbu2.CypressIdleClocks(20), link.ClearEmulatorLinkError();
    } else {
        // The pipe path just opens the link, and every reply then comes from the fuzzed reads.
        link.OpenEmulatorLink();
    }
    Commands(uusb, link);
    return 0;
}

// The simulated probe at the EZ-USB seam: what it accepts, its identity before and after the
// firmware download, the re-enumeration.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/mcs51-probe/Mcs51ProbeImages.h"
#include "link/common/LittleEndian.h"
#include "link/probe/USBEzusb.h"
#include "sim/EzusbProbeSim.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a vendor-request record whose fields, going by the cases below and the offsets checked in
// ProbeTablesTest, are the request, a pad byte, the value, the index, the length, the direction
// and one data byte. The data byte is the CPU control value: Download writes 1 before the image
// and 0 after it, and a record with 1 holds the FX2 CPU again.
Bytes VendorRecord(uint8_t data) { return {0xA0, 0x00, 0x00, 0xE6, 0x00, 0x00, 0x01, 0x00, 0x00, data}; }

struct Device {
    sim::EzusbProbeSimulator probe;
    platform::DeviceHandle h = probe.Open("\\\\.\\Ezusb-0");

    // Passes a null output pointer when out is empty, so vendor requests send no output buffer at
    // all; the count the simulator reports is handed back through returned only when the caller
    // asks for it.
    bool Call(uint32_t code, Bytes in, Bytes& out, uint32_t* returned = nullptr) {
        uint32_t n = 0;
        bool ok = probe.IoControl(h, code, in.data(), uint32_t(in.size()), out.empty() ? nullptr : out.data(),
                                  uint32_t(out.size()), n);
        if (returned) *returned = n;
        return ok;
    }
    bool Vendor(Bytes record) {
        Bytes none;
        return Call(tslink::kEzusbVendorRequest, std::move(record), none);
    }
    // Reads into an 18-byte buffer and shrinks it to the count returned. A failed read gives
    // nullopt, which Identity turns into 0.
    std::optional<Bytes> Descriptor() {
        Bytes d(18);
        uint32_t n = 0;
        if (!Call(tslink::kEzusbGetDeviceDescriptor, {}, d, &n)) return std::nullopt;
        d.resize(n);
        return d;
    }
    // Product and release of the descriptor; 0 when the read fails.
    uint32_t Identity() {
        auto d = Descriptor();
        // Packs the product into the high half and the release into the low half, read from
        // offsets 10 and 12. For example, product 0x0867 and release 0x0004 give 0x08670004.
        return d ? uint32_t(tslink::GetLe16(d->data() + 10)) << 16 | tslink::GetLe16(d->data() + 12) : 0;
    }
    // Holding the CPU, downloading the image at address 0 and releasing the CPU must all succeed,
    // in that order. The && stops at the first call that fails.
    bool Download(const Bytes& image) {
        Bytes data = image;
        return Vendor(VendorRecord(1)) && Call(tslink::kEzusbAnchorDownload, {0, 0}, data) &&
               Vendor(VendorRecord(0));
    }
    // One probe transaction: the version command.
    bool Version() {
        Bytes request{0}, reply(256);
        uint32_t n = 0;
        // The request goes out on pipe 0 and the reply is read from pipe 2, each pipe number given
        // as four bytes. The transaction counts only when exactly 3 bytes come back.
        return Call(tslink::kEzusbBulkWrite, {0, 0, 0, 0}, request) &&
               Call(tslink::kEzusbBulkRead, {2, 0, 0, 0}, reply, &n) && n == 3;
    }
};

Bytes Lpc950Firmware() {
    return Bytes(data::lpc950_probe_firmware, data::lpc950_probe_firmware + data::lpc950_probe_firmware_size);
}

}  // namespace

TEST(EzusbProbeSim, RejectsAnythingButTheDriversControlCodes) {
    struct Case {
        const char* name;
        uint32_t code;
        Bytes in;
        size_t outLength;
    } cases[] = {
        {"other control code", 0x222000, {}, 18},
        {"packed vendor record", tslink::kEzusbVendorRequest, {0xA0, 0x00, 0xE6, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00}, 0},
        {"vendor record with a pad byte set", tslink::kEzusbVendorRequest, {0xA0, 0x01, 0x00, 0xE6, 0, 0, 1, 0, 0, 1}, 0},
        {"other request", tslink::kEzusbVendorRequest, {0xA1, 0x00, 0x00, 0xE6, 0, 0, 1, 0, 0, 1}, 0},
        {"other register", tslink::kEzusbVendorRequest, {0xA0, 0x00, 0x01, 0xE6, 0, 0, 1, 0, 0, 1}, 0},
        {"index set", tslink::kEzusbVendorRequest, {0xA0, 0x00, 0x00, 0xE6, 1, 0, 1, 0, 0, 1}, 0},
        {"two bytes", tslink::kEzusbVendorRequest, {0xA0, 0x00, 0x00, 0xE6, 0, 0, 2, 0, 0, 1}, 0},
        {"device to host", tslink::kEzusbVendorRequest, {0xA0, 0x00, 0x00, 0xE6, 0, 0, 1, 0, 1, 1}, 0},
        {"CPU control value 2", tslink::kEzusbVendorRequest, {0xA0, 0x00, 0x00, 0xE6, 0, 0, 1, 0, 0, 2}, 0},
        {"record one byte short", tslink::kEzusbVendorRequest, {0xA0, 0x00, 0x00, 0xE6, 0, 0, 1, 0, 0}, 0},
        {"descriptor room 17", tslink::kEzusbGetDeviceDescriptor, {}, 17},
        {"anchor download past the RAM", tslink::kEzusbAnchorDownload, {0xFF, 0x3F}, 2},
        {"anchor address of one byte", tslink::kEzusbAnchorDownload, {0}, 2},
        {"bulk write to pipe 2", tslink::kEzusbBulkWrite, {2, 0, 0, 0}, 1},
        {"bulk read from pipe 0", tslink::kEzusbBulkRead, {0, 0, 0, 0}, 256},
        {"pipe number of two bytes", tslink::kEzusbBulkWrite, {0, 0}, 1},
    };
    // Each case gets a new device whose CPU is released first, so the one bad call is the only
    // fault. The checks show that a rejected call leaves the CPU free and ends the trace with a
    // Rejected entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device device;
        ASSERT_TRUE(device.Vendor(VendorRecord(0)));
        Bytes out(c.outLength, 0);
        EXPECT_FALSE(device.Call(c.code, c.in, out));
        EXPECT_EQ(device.probe.Faults().size(), 1u);
        EXPECT_FALSE(device.probe.CpuHeld());
        ASSERT_FALSE(device.probe.Trace().empty());
        EXPECT_EQ(device.probe.Trace().back().kind, sim::ProbeTraceEntry::Kind::Rejected);
    }
}

TEST(EzusbProbeSim, ShowsTheProbeAfterTheDownloadAndTheSetNumberOfPolls) {
    const uint32_t loader = uint32_t(sim::EzusbProbeSimulator::kLoaderProduct) << 16 |
                            sim::EzusbProbeSimulator::kLoaderRelease;
    const uint32_t probe = 0x0867u << 16 | 0x0004u;
    Device device;
    device.probe.SetReturnPolls(2);
    // Before any download the FX2 answers with the loader's own identity, and no probe transaction
    // gets through.
    EXPECT_EQ(device.Identity(), loader);
    EXPECT_FALSE(device.Version());

    ASSERT_TRUE(device.Download(Lpc950Firmware()));
    EXPECT_TRUE(device.probe.FirmwareRunning());
    // Right after the download the firmware runs, but the device is still re-enumerating. With two
    // return polls set, the next two descriptor reads fail and read as 0, and only the third shows
    // the probe.
    EXPECT_FALSE(device.Version());  // re-enumerating
    EXPECT_EQ(device.Identity(), 0u);
    EXPECT_EQ(device.Identity(), 0u);
    EXPECT_EQ(device.Identity(), probe);
    EXPECT_TRUE(device.Version());

    // Held again, the probe's firmware stops and the FX2 shows its own identity.
    ASSERT_TRUE(device.Vendor(VendorRecord(1)));
    EXPECT_EQ(device.Identity(), loader);
    EXPECT_FALSE(device.Version());
    // Failed descriptor reads and failed Version calls during re-enumeration are not faults; up to
    // this point every call in the cycle was accepted.
    EXPECT_TRUE(device.probe.Faults().empty());

    // An image the probe does not know leaves it on the FX2's identity.
    Bytes unknown = Lpc950Firmware();
    // Flipping a single bit is enough to make the image unknown. The download itself still
    // succeeds, but three reads, more than the two polls set, all show the loader, so no
    // re-enumeration follows.
    unknown[100] ^= 1;
    ASSERT_TRUE(device.Download(unknown));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(device.Identity(), loader);

    // A second Open, of another device name, gives no handle.
    EXPECT_EQ(device.probe.Open("\\\\.\\Ezusb-1"), platform::kInvalidDeviceHandle);
}

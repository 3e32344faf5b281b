// The RQ emulators built around the Cypress EZ-USB FX2: the emulator link over CyUSB bulk
// transfers (the link's second packet path), bringing the monitor firmware into the FX2 when it
// is not already running, and the four JTAG primitives that shift the FPGA's bits directly.
//
// The link state (open, error, the path flag) is the one emulator link's; this unit only moves
// the packets. While the link error is set nothing goes out.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/emulator/EmulatorCommands.h"
#include "link/probe/USBCypress.h"
#include "mcs51-emulator-uvision/PodCatalogue.h"
#include "mcs51-emulator-uvision/UUSB.h"

namespace rq {

// The ids of an FX2 whose monitor firmware runs (from its hardware id).
constexpr uint16_t kMonitorProductId = 0x0867;
constexpr uint16_t kMonitorRelease = 0x0004;
// At most this many bytes of the monitor firmware entry are downloaded.
constexpr uint32_t kCypressFirmwareLimit = 8176;
// The firmware entry taken when the POD's own is not in the container.
constexpr const char* kFallbackMonitorKey = "MON5KPOD51";

constexpr size_t kCypressBufferSize = 512;
constexpr uint32_t kCypressReplyLength = 256;
constexpr size_t kJtagDataSize = 2052;

// The JTAG primitives of the monitor firmware; each is acknowledged with 0x81.
enum TCypressPrimitive : uint8_t {
    kCyShiftIR = 0x20,         // IR length in bits, instruction
    kCyShiftDR = 0x21,         // bit count (16 bits), then the data bytes
    kCyIdleClocks = 0x23,      // clock count (16 bits)
    kCyShiftDRCapture = 0x24,  // as 0x21; the captured bits come back in the reply
};

class USBU2 : public tslink::EmulatorPacketPath {
public:
    // Registers itself as the link's packet path. entries: where the monitor firmware is loaded.
    USBU2(tslink::EmulatorCommands& commands, tslink::USBCypress& usb, FmdEntrySource& entries);
    ~USBU2() override;

    // Brings the Cypress path up: a monitor of the POD's monitor version already running needs
    // one identify; otherwise the POD's monitor firmware (or MON5KPOD51) is downloaded into the
    // FX2, at most 8176 bytes of it. The path stays selected when the link came up.
    void OpenCypressEmulator(const TPodType& pod);
    // When the link is open: frees the event, clears the open flag and latches the link error.
    void CloseCypressEmulator();
    // One request of requestLength bytes from the request buffer, its reply into the reply
    // buffer (up to 256 bytes asked for). A failed transfer or a reply of another length than
    // expected latches the link error and keeps the USB status.
    void CypressTransact(uint32_t requestLength, uint32_t expectedReplyLength);
    // The link error is clear and reply byte 0 is 0x81.
    bool CypressAcked() const;

    // The JTAG primitives (false and nothing sent while the link is lost, or for more data bits
    // than the buffers hold). The shifts take their bits from the JTAG data buffer; each reply
    // is copied into the link's reply packet. IR and idle answer CypressAcked; the DR shifts
    // answer whether the link is still good.
    [[nodiscard]] bool CypressShiftIR(uint8_t length, uint8_t instruction);
    [[nodiscard]] bool CypressShiftDR(uint32_t bits);
    [[nodiscard]] bool CypressIdleClocks(uint16_t count);
    [[nodiscard]] bool CypressShiftDRCapture(uint32_t bits);

    uint8_t* JtagData() { return jtag_.data(); }
    const uint8_t* CypressReply() const { return reply_.data(); }
    int32_t LastCypressError() const { return lastError_; }
    tslink::USBCypress& Usb() { return usb_; }

    [[nodiscard]] bool ExchangePacket(const uint8_t* request, uint8_t* reply) override;

private:
    [[nodiscard]] bool ShiftData(uint8_t code, uint32_t bits);
    [[nodiscard]] bool Primitive(uint32_t requestLength);

    tslink::EmulatorCommands& commands_;
    tslink::EmulatorPipeLink& link_;
    tslink::USBCypress& usb_;
    FmdEntrySource& entries_;
    std::array<uint8_t, kCypressBufferSize> request_{};
    std::array<uint8_t, kCypressBufferSize> reply_{};
    std::array<uint8_t, kJtagDataSize> jtag_{};
    int32_t lastError_ = 0;
};

}  // namespace rq

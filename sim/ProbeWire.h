// What the probe's hardware and the kernel drivers in front of it fix on the wire, as the
// simulated probe serves it: the CyUSB kernel driver's interface class, control codes and
// single-transfer header; the FX2's built-in firmware-load request and its CPU control register;
// the EZ-USB general-purpose kernel driver's control codes, bulk pipes and vendor-request record;
// and the command codes the probe firmware answers. The drivers keep their own copies of these
// numbers; a table test beside the simulator's tests holds the two side by side.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/CyUsbPort.h"

namespace sim {

namespace cyusb {

// The CyUSB device-interface class: {AE18AA60-7F6A-11D4-97DD-00010229B959}.
constexpr platform::Guid kInterfaceClass = {
    0xAE18AA60, 0x7F6A, 0x11D4, {0x97, 0xDD, 0x00, 0x01, 0x02, 0x29, 0xB9, 0x59}};

// Control codes: the direct transfer on a bulk endpoint, and the endpoint-0 control transfer.
constexpr uint32_t kBulkTransfer = 0x22004B;
constexpr uint32_t kControlTransfer = 0x220020;

// The single-transfer header that heads every control call (packed, little-endian).
constexpr size_t kHeaderSize = 38;
constexpr size_t kRequestTypeAt = 0;    // 1 byte
constexpr size_t kRequestCodeAt = 1;    // 1 byte
constexpr size_t kValueAt = 2;          // 2 bytes
constexpr size_t kIndexAt = 4;          // 2 bytes
constexpr size_t kLengthAt = 6;         // 2 bytes
constexpr size_t kTimeoutAt = 8;        // 4 bytes, seconds
constexpr size_t kReservedAt = 12;      // 1 byte
constexpr size_t kEndpointAt = 13;      // 1 byte
constexpr size_t kNtStatusAt = 14;      // 4 bytes, the driver's output
constexpr size_t kUsbdStatusAt = 18;    // 4 bytes, the driver's output
constexpr size_t kIsoOffsetAt = 22;     // 4 bytes
constexpr size_t kIsoLengthAt = 26;     // 4 bytes
constexpr size_t kBufferOffsetAt = 30;  // 4 bytes
constexpr size_t kBufferLengthAt = 34;  // 4 bytes

// The probe's bulk endpoints: requests out on 0x02, replies in on 0x86.
constexpr uint8_t kWriteEndpoint = 0x02;
constexpr uint8_t kReadEndpoint = 0x86;
// Request type and code of the probe's bulk headers (a write, a read), and their time-out.
constexpr uint8_t kWriteRequestType = 0x00;
constexpr uint8_t kWriteRequestCode = 0x00;
constexpr uint8_t kReadRequestType = 0xC0;
constexpr uint8_t kReadRequestCode = 0xBD;
constexpr uint32_t kBulkTimeoutSeconds = 1;

}  // namespace cyusb

namespace fx2 {

// The FX2's built-in firmware-load vendor request, and its CPU control register (bit 0 set holds
// the 8051, clear lets it run).
constexpr uint8_t kLoadRequestType = 0x40;
constexpr uint8_t kLoadRequest = 0xA0;
constexpr uint16_t kCpucs = 0xE600;

}  // namespace fx2

namespace ezusb {

// Control codes of the EZ-USB general-purpose kernel driver.
constexpr uint32_t kGetDeviceDescriptor = 0x222004;
constexpr uint32_t kVendorRequest = 0x222014;
constexpr uint32_t kAnchorDownload = 0x22206D;
constexpr uint32_t kBulkWrite = 0x222051;
constexpr uint32_t kBulkRead = 0x22204E;

// The probe's bulk pipes: requests out on 0, replies in on 2.
constexpr uint32_t kRequestPipe = 0;
constexpr uint32_t kReplyPipe = 2;

// The device descriptor the driver hands back.
constexpr size_t kDescriptorSize = 18;

// The vendor-request record the kernel driver takes: the driver's C structure, whose 16-bit
// fields sit on even offsets (a pad byte follows the request byte).
constexpr size_t kVendorRecordSize = 10;
constexpr size_t kVendorRequestAt = 0;    // 1 byte
constexpr size_t kVendorPadAt = 1;        // 1 byte
constexpr size_t kVendorValueAt = 2;      // 2 bytes
constexpr size_t kVendorIndexAt = 4;      // 2 bytes
constexpr size_t kVendorLengthAt = 6;     // 2 bytes
constexpr size_t kVendorDirectionAt = 8;  // 1 byte, 0 host to device
constexpr size_t kVendorDataAt = 9;       // 1 byte

}  // namespace ezusb

namespace probe {

// The commands the probe firmware answers itself; every code from kFirstTarget up goes to the
// target behind the probe.
constexpr uint8_t kReadVersion = 0;
constexpr uint8_t kStart = 1;
constexpr uint8_t kReadInfo = 2;
constexpr uint8_t kWriteRegister = 3;
constexpr uint8_t kReadRegister = 5;
constexpr uint8_t kShiftIR = 6;
constexpr uint8_t kShiftDRCapture = 7;
constexpr uint8_t kIdleClocks = 9;
constexpr uint8_t kShiftDR = 11;
constexpr uint8_t kReadIdcode = 16;
constexpr uint8_t kFirstTarget = 32;

// The probe's acknowledge.
constexpr uint8_t kAck = 0x81;

// The probe logic takes its configuration image in blocks of this many bytes, one DR shift each
// while instruction 0x21 is in the IR.
constexpr size_t kLogicBlockBytes = 24;

}  // namespace probe

}  // namespace sim

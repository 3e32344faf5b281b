// The logic configurations both emulators share: the IDCODE read of the FPGA's JTAG port with its
// second path, the configuration of the second FPGA through the chain selector, and the
// configuration of the FPGAs that take three configuration packets before the image. Each runs
// over the shared emulator commands and takes its image from the staging buffer; the driver
// supplies how it reads the IDCODE the form requires and what it does per slice sent.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "link/emulator/EmulatorCommands.h"

namespace tslink {

// FPGA IDCODEs as read most significant byte first.
constexpr uint32_t kLogicIdcodeSecond = 0xDD200802;  // the second FPGA
constexpr uint32_t kLogicIdcodePackets1 = 0x93C06120;
constexpr uint32_t kLogicIdcodePackets2 = 0x93006180;

// A configuration-command write of the packet form.
struct LogicSequence {
    uint32_t bits;
    uint8_t bytes[36];
    size_t Bytes() const { return (bits + 7) / 8; }
};
extern const LogicSequence kLogicConfigurePackets[3];

struct LogicFormHooks {
    // The IDCODE as the driver reads it (the form checks it before it sends anything).
    std::function<uint32_t()> readIdcode;
    // Called once per slice of the image sent.
    std::function<void()> step;
};

// IR 5, 9 and a 32-bit capture. A value other than 0x93C06120 with trySecondPath: parameter 5's
// high nibble 0 means the second FPGA (0xDD200802, nothing more is read); otherwise the chain
// selector's IDCODE path (127 with 10, 6) and a second capture.
uint32_t ReadLogicIdcode(EmulatorCommands& commands, bool trySecondPath);

// The start sequence of the packet form: IR 5, 0x0C and two zero bytes as DR 13.
void LogicStartup(EmulatorCommands& commands);

// The second FPGA: chain reset must ack and the IDCODE must be 0xDD200802; selector 2, the length
// staging bytes as slices, selector 4, 101 cleared bytes as a first slice of 448 bits and a last of
// 134, selector 3, and two chain resets. True when it ran to its end.
[[nodiscard]] bool ConfigureSecondLogic(EmulatorCommands& commands, uint32_t length, const LogicFormHooks& hooks);

// The packet form: the first 50 staging bytes kept aside; chain reset and IR 5, 0xFF must ack and
// the IDCODE must be 0x93C06120 or 0x93006180; each configuration packet after IR 5, 0x05 with the
// start sequence; the kept bytes back, IR 5, 0x05 must ack, the image as slices, the start
// sequence, four IR 5, 0xFF that must ack, DR 1 of a zero byte. True when it ran to its end.
[[nodiscard]] bool ConfigureLogicPackets(EmulatorCommands& commands, uint32_t length, const LogicFormHooks& hooks);

}  // namespace tslink

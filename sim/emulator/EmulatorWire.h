// What both simulated emulators (the Y6 and the RQ) share on their side of the wire: the
// acknowledge of the acknowledged commands, the marker that heads the monitor record in the
// parameter store and the identity record, and the FPGAs both carry: their IDCODEs and the three
// configuration packets the packet-form FPGAs take before their image. The drivers keep their own
// copies of these numbers; table tests beside the emulators' tests hold the two side by side.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

constexpr uint8_t kEmulatorAck = 0x81;
constexpr uint8_t kRecordMarker[4] = {0xA5, 0x5A, 0x00, 0xFF};

// FPGA IDCODEs (as read most significant byte first): the second FPGA, and the two packet-form
// FPGAs.
constexpr uint32_t kLogicIdcodeSecond = 0xDD200802;
constexpr uint32_t kLogicIdcodePackets1 = 0x93C06120;
constexpr uint32_t kLogicIdcodePackets2 = 0x93006180;

// The three configuration packets of the packet-form FPGAs, in the order they must come (each a
// DR shift of 8 bits per byte).
const std::vector<std::vector<uint8_t>>& LogicConfigurePackets();

}  // namespace sim

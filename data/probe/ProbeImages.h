// The probe's own images, embedded at build time (see README.md beside).
#pragma once

namespace data {
// The probe's USB firmware (8113 bytes) and its programmable-logic image (7080 bytes).
extern const unsigned char probe_firmware[];
extern const unsigned probe_firmware_size;
extern const unsigned char probe_logic[];
extern const unsigned probe_logic_size;
}  // namespace data
